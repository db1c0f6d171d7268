#include <memory>

#include "bluetooth/bluetooth.h"
#include "net/socket_stream.h"

namespace sail {
namespace {

result<connPtr> connectTo(const token& tok, btAddress remote, bluetoothPlatform& p) {
  auto opened = p.openRFCOMM();
  if (!opened) return fail(opened.error());
  // Owns the socket until a connection takes it over: every other way out closes it.
  auto gate = std::make_unique<socketGate>(*opened);
  auto started = p.connect(gate->handle(), remote);
  if (!started) return fail(started.error());
  if (!*started) {
    if (auto done = awaitConnect(*gate, tok, tok.deadline()); !done) return fail(done.error());
  }
  auto local = p.localAddress(gate->handle());
  if (!local) return fail(local.error());
  // A token that fired meanwhile wins over a connection that completed.
  if (tok.done()) return fail(tok.reason());
  return socketStream(std::move(gate), local->toEndpoint(), remote.toEndpoint(),
                      closedCalls::succeed);
}

}  // namespace

result<connPtr> dialBluetooth(const token& tok, std::uint64_t radio, std::uint32_t channel,
                              bluetoothPlatform& p) {
  const btAddress remote{radio, channel};
  auto dialled = connectTo(tok, remote, p);
  if (dialled) return dialled;
  return fail(error::at("dial", remote.text(), std::move(dialled.error())));
}

}  // namespace sail
