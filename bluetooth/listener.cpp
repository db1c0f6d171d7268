#include <memory>

#include "base/system_words.h"
#include "bluetooth/bluetooth.h"
#include "bluetooth/rfcomm_conn.h"

namespace sail {
namespace {

class bluetoothListener final : public rfcommListener {
 public:
  bluetoothListener(bluetoothPlatform& p, nativeSocket s, btAddress addr)
      : platform_(p), socket_(s), addr_(addr) {}
  ~bluetoothListener() override { (void)Close(); }

  result<connPtr> Accept() override {
    const deadlineCell never{0};
    for (;;) {
      if (auto ready = socket_.wait(direction::read, never); !ready) return fail(ready.error());
      auto taken = socket_.call([&](nativeSocket s) { return platform_.accept(s); });
      if (!taken) return fail(taken.error());
      if (*taken) return adopt(**taken);
    }
  }

  // Withdraws the service under the exclusive lock, so no poll or accept is using the socket.
  status Close() override {
    (void)socket_.closeOnce([this](nativeSocket) { (void)platform_.advertise(addr_, false); });
    return {};
  }

  endpoint Addr() const override { return addr_.toEndpoint(); }
  btAddress address() const override { return addr_; }

 private:
  result<connPtr> adopt(nativeSocket s) {
    auto peer = platform_.peerAddress(s);
    status made = peer ? platform_.nonblocking(s) : status(fail(peer.error()));
    if (!made) {
      closeSocket(s);
      return fail(made.error());
    }
    return std::make_shared<rfcommConn>(s, addr_, *peer);
  }

  bluetoothPlatform& platform_;
  rfcommSocket socket_;
  const btAddress addr_;
};

error wrapped(std::string_view lead, error cause) {
  return error::wrap(std::string(lead), std::move(cause));
}

// The steps on the fresh socket, before any other thread can see it.
result<btAddress> bindAndListen(bluetoothPlatform& p, nativeSocket s, std::uint64_t radio) {
  if (auto bound = p.bind(s, {radio, anyChannel}); !bound) {
    return fail(wrapped(cannotBindText, bound.error()));
  }
  if (auto listening = p.listen(s, 4); !listening) return fail(listening.error());
  auto local = p.localAddress(s);
  if (!local) return fail(local.error());
  if (local->port == 0 || local->port > maxRfcommChannel) return fail(std::string(noChannelText));
  return btAddress{radio, local->port};
}

}  // namespace

result<std::uint64_t> localRadioAddress(bluetoothPlatform& p) {
  auto radio = p.localRadio();
  if (!radio || *radio == 0) return fail(std::string(words::noBluetoothAdapter));
  return *radio;
}

result<std::shared_ptr<rfcommListener>> listenBluetooth(bluetoothPlatform& p) {
  auto radio = localRadioAddress(p);
  if (!radio) return fail(radio.error());
  auto opened = p.openRFCOMM();
  if (!opened) return fail(wrapped(cannotEnableText, opened.error()));
  const nativeSocket s = *opened;
  auto addr = bindAndListen(p, s, *radio);
  if (!addr) {
    closeSocket(s);
    return fail(addr.error());
  }
  if (auto published = p.advertise(*addr, true); !published) {
    closeSocket(s);
    return fail(wrapped(cannotRegisterText, published.error()));
  }
  return std::make_shared<bluetoothListener>(p, s, *addr);
}

}  // namespace sail
