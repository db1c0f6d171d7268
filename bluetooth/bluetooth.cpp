// RFCOMM over the shared listener and dial (net/socket_transport.h), with the platform as the
// socket family.
#include "bluetooth/bluetooth.h"

#include <optional>
#include <string>
#include <utility>

#include "base/system_words.h"
#include "net/socket_transport.h"

namespace sail {
namespace {

error wrapped(std::string_view lead, error cause) {
  return error::wrap(std::string(lead), std::move(cause));
}

// Opening and binding the socket fail with the user's texts over the system's error; the later
// steps with the system's error alone.
error explained(listenFailure failure) {
  switch (failure.step) {
    case listenStep::open:
      return wrapped(cannotEnableText, std::move(failure.cause));
    case listenStep::bind:
      return wrapped(cannotBindText, std::move(failure.cause));
    case listenStep::listen:
    case listenStep::name:
      break;
  }
  return std::move(failure.cause);
}

}  // namespace

result<std::uint64_t> localRadioAddress(bluetoothPlatform& p) {
  auto radio = p.localRadio();
  if (!radio || *radio == 0) return fail(std::string(words::noBluetoothAdapter));
  return *radio;
}

result<listenerPtr> listenBluetooth(bluetoothPlatform& p) {
  auto radio = localRadioAddress(p);
  if (!radio) return fail(radio.error());
  auto opened = openListening(p, btAddress{*radio, anyChannel}, 4);
  if (!opened) return fail(explained(std::move(opened.error())));
  const btAddress* local = opened->addr.bluetooth();
  if (local == nullptr || local->port == 0 || local->port > maxRfcommChannel) {
    return fail(std::string(noChannelText));
  }
  const btAddress at{*radio, local->port};
  if (auto published = p.advertise(at, true); !published) {
    return fail(wrapped(cannotRegisterText, published.error()));
  }
  opened->addr = at;
  // Only the first Close withdraws the service.
  return socketListener(p, std::move(*opened), [&p, at] { (void)p.advertise(at, false); });
}

result<connPtr> dialBluetooth(const token& tok, std::uint64_t radio, std::uint32_t channel,
                              bluetoothPlatform& p) {
  return dialSocket(p, tok, btAddress{radio, channel}, std::nullopt, tok.deadline());
}

}  // namespace sail
