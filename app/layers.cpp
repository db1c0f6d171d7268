// The real pairing and session layers behind the front ends.
#include "app/layers.h"

#include "pairing/handshake.h"

namespace sail {

namespace {

class standard final : public layers {
 public:
  standard(const environment& env, desktopOptions options) : options_(std::move(options)) {
    options_.pairing.interfaces = [&env] { return env.interfaces(); };
  }

  result<hostOffer> listen(const token& tok, const std::vector<ipv4>& addresses,
                           connectionMode mode) override {
    return sail::listen(tok, addresses, mode, options_.pairing);
  }
  result<connPtr> acceptPair(const token& tok, hostOffer offer) override {
    return sail::acceptPair(tok, std::move(offer), options_.pairing);
  }
  result<connPtr> joinPair(const token& tok, const invitation& inv) override {
    return sail::joinPair(tok, inv, options_.pairing);
  }
  std::shared_ptr<session> makeSession(connPtr conn, std::shared_ptr<transferUI> ui) override {
    const protocol spoken = negotiatedProtocol(*conn);
    return sail::makeSession(std::move(conn), std::move(ui), options_.limits, options_.awake,
                             spoken);
  }

 private:
  desktopOptions options_;
};

}  // namespace

std::unique_ptr<layers> standardLayers(const environment& env, desktopOptions options) {
  return std::make_unique<standard>(env, std::move(options));
}

}  // namespace sail
