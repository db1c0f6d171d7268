/*
 * Opens an RFCOMM socket on the local radio, binds it to a channel the system picks, listens, and
 * only then advertises the service, because the channel is unknown before the bind. The listener
 * then holds the socket in its gate: Accept turns an incoming socket into a stream, and Close
 * shuts the gate and withdraws the advertisement.
 */
#include <memory>
#include <mutex>

#include "base/system_words.h"
#include "bluetooth/bluetooth.h"
#include "net/socket_stream.h"

namespace sail {
namespace {

class bluetoothListener final : public rfcommListener {
 public:
  bluetoothListener(bluetoothPlatform& p, nativeSocket s, btAddress addr)
      : platform_(p), gate_(s), addr_(addr) {}
  ~bluetoothListener() override { (void)Close(); }

  result<connPtr> Accept() override {
    // Lets one Accept run at a time; Close does not take this lock, so it need not wait for a
    // pending Accept.
    std::lock_guard serial(acceptMu_);
    auto accepted = acceptNext(gate_);
    if (!accepted) return fail(accepted.error());
    // Closes the accepted socket if the peer lookup fails; release() hands it on to the stream.
    ownedSocket s(*accepted);
    auto peer = platform_.peerAddress(s.get());
    if (!peer) return fail(peer.error());
    return socketStream(s.release(), addr_.toEndpoint(), peer->toEndpoint(), closedCalls::succeed);
  }

  // Only the first Close withdraws the service; none waits for a call in progress.
  status Close() override {
    if (gate_.close()) (void)platform_.advertise(addr_, false);
    return {};
  }

  endpoint Addr() const override { return addr_.toEndpoint(); }
  btAddress address() const override { return addr_; }

 private:
  // Held by reference and used even by the destructor through Close, so the platform must outlive
  // the listener.
  bluetoothPlatform& platform_;
  socketGate gate_;
  std::mutex acceptMu_;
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
  // The radio is the one asked for; only the channel comes from the bound socket.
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
  // No listener owns the socket yet, so each failure from here on has to close it by hand.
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
