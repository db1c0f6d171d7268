// The real pairing and session layers behind the front ends.
#include "app/layers.h"

namespace sail {

namespace {

// Forwards each step to the free function of the same name, adding the options stored at
// construction, so every attempt and session of one object runs with the same settings.
class standard final : public layers {
 public:
  standard(const environment& env, desktopOptions options) : options_(std::move(options)) {
    options_.pairing = offeringSpokenProtocols(std::move(options_.pairing));
    // Holds `env` by reference, so the environment must outlive this object. The table is asked
    // for at each call, not captured once.
    options_.pairing.interfaces = [&env] { return env.interfaces(); };
  }

  result<hostOffer> listen(const token& tok, const std::vector<ipv4>& addresses,
                           connectionMode mode) override {
    // The `sail::` is needed: inside the class the plain name finds the member, not the free
    // function.
    return sail::listen(tok, addresses, mode, options_.pairing);
  }
  result<pairedLink> acceptPair(const token& tok, hostOffer offer) override {
    return speaking(sail::acceptPair(tok, std::move(offer), options_.pairing));
  }
  result<pairedLink> joinPair(const token& tok, const invitation& inv) override {
    return speaking(sail::joinPair(tok, inv, options_.pairing));
  }
  std::shared_ptr<session> makeSession(pairedLink link, std::shared_ptr<transferUI> ui) override {
    // `link.spoken` is dereferenced unchecked, so a link must arrive with it set; both pairing
    // routes above pass their result through `speaking` first.
    return sail::makeSession(std::move(link.conn), *link.spoken, std::move(ui), options_.limits,
                             options_.awake);
  }

 private:
  desktopOptions options_;
};

}  // namespace

std::unique_ptr<layers> standardLayers(const environment& env, desktopOptions options) {
  return std::make_unique<standard>(env, std::move(options));
}

}  // namespace sail
