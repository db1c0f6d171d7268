#include <memory>

#include "bluetooth/bluetooth.h"
#include "bluetooth/rfcomm_conn.h"

namespace sail {
namespace {

status connectWithin(bluetoothPlatform& p, rfcommSocket& sock, const token& tok, btAddress to) {
  auto started = sock.call([&](nativeSocket s) { return p.connect(s, to); });
  if (!started) return fail(started.error());
  if (*started) return {};
  const deadlineCell deadline{encodeDeadline(tok.deadline())};
  if (auto ready = sock.wait(direction::write, deadline); !ready) return ready;
  return sock.call([&](nativeSocket s) { return p.connectOutcome(s); });
}

}  // namespace

result<connPtr> dialBluetooth(const token& tok, std::uint64_t radio, std::uint32_t channel,
                              bluetoothPlatform& p) {
  auto opened = p.openRFCOMM();
  if (!opened) return fail(opened.error());
  // Owns the socket until a connection takes it over; closing it is what ends a hanging dial.
  rfcommSocket sock(*opened);
  hook closeOnFire = tok.onDone([&sock] { (void)sock.Close(); });
  const btAddress remote{radio, channel};
  auto connected = connectWithin(p, sock, tok, remote);
  auto local = connected ? sock.call([&](nativeSocket s) { return p.localAddress(s); })
                         : result<btAddress>(fail(connected.error()));
  const bool fired = !closeOnFire.remove();
  if (!local) return fail(local.error());
  if (fired) return fail(tok.reason());
  return std::make_shared<rfcommConn>(sock.release(), *local, remote);
}

}  // namespace sail
