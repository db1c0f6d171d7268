// The guest side: dial every address of a key at once and keep the first connection that pairs.
//
// A host whose handshake slots are all taken closes a new connection before it sends a byte. That
// says nothing about the key, only that the host is busy for now (possibly with strangers), so
// such an attempt is dialled again, within the attempt's overall limit. A host that answered
// with TLS and then failed the pin or the secret is never dialled again.
#include "pairing/guest.h"

#include <thread>

#include "base/channel.h"
#include "base/joined.h"
#include "base/scope_exit.h"
#include "base/system_words.h"
#include "bluetooth/bluetooth.h"
#include "net/tcp.h"
#include "pairing/handshake.h"
#include "pairing/heard_conn.h"

namespace sail {
namespace {

constexpr std::string_view addressSeparator = " / ";

// The pause before dialling a host again that turned us away unanswered.
constexpr auto redialPause = std::chrono::milliseconds(200);

// Dials `host` and runs the handshake, again after a pause while the host closes the connection
// unanswered; null once a dial fails, the host answered and the handshake failed, or the token
// is done.
connPtr pairWith(const token& tok, ipv4 host, const invitation& inv, const dialOptions& from = {}) {
  for (;;) {
    auto dialled = dialTCP(tok, host, inv.port, from);
    if (!dialled) return nullptr;
    const auto watched = std::make_shared<heardConn>(*dialled);
    auto tls = authenticateHost(tok, watched, inv);
    if (tls) return *tls;
    if (watched->heard() || tok.wait(clock::now() + redialPause)) return nullptr;
  }
}

result<connPtr> joinNetwork(const token& tok, const invitation& inv,
                            const pairingOptions& options) {
  const canceller attempt = canceller::withTimeout(tok, options.join);
  std::vector<ipv4Prefix> wired;
  if (inv.mode == connectionMode::modeEthernet) {
    wired = wiredAddresses(options.interfaces());
    if (wired.empty()) return fail(connectError(inv));
  }
  channel<connPtr> results(0);
  std::vector<std::jthread> dialling;
  // Cancelling the attempt on every way out stops the dialling tasks before they are joined.
  const atExit stop([&attempt] { attempt.cancel(); });
  for (const ipv4 host : inv.ips) {
    dialling.emplace_back([&, host] {
      connPtr paired = joinTCP(attempt.tok(), host, wired, inv, options);
      if (auto back = results.give(std::move(paired), {&attempt.tok()}); back && *back) {
        (void)(*back)->Close();
      }
    });
  }
  for (std::size_t outstanding = inv.ips.size(); outstanding > 0; --outstanding) {
    auto got = results.take({&attempt.tok()});
    if (!got) break;
    if (*got) {
      (void)(*got)->SetDeadline(noDeadline);
      return *got;
    }
  }
  return fail(connectError(inv));
}

// One dial of the key's radio and channel; every failure is the one Bluetooth text.
result<connPtr> joinBluetooth(const token& tok, const invitation& inv,
                              const pairingOptions& options) {
  const canceller attempt = canceller::withTimeout(tok, options.joinBluetooth);
  const atExit stop([&attempt] { attempt.cancel(); });
  bluetoothPlatform& bluetooth = options.bluetooth ? *options.bluetooth : systemBluetooth();
  auto dialled = dialBluetooth(attempt.tok(), inv.radio, inv.port, bluetooth);
  if (!dialled) return fail(std::string(words::bluetoothJoinFailed));
  auto paired = authenticateHost(attempt.tok(), *dialled, inv);
  if (!paired) return fail(std::string(words::bluetoothJoinFailed));
  (void)(*paired)->SetDeadline(noDeadline);
  return connPtr(*paired);
}

}  // namespace

connPtr joinTCP(const token& tok, ipv4 host, const std::vector<ipv4Prefix>& wired,
                const invitation& inv, const pairingOptions& options) {
  if (inv.mode != connectionMode::modeEthernet) {
    return pairWith(tok, host, inv);
  }
  for (const ipv4Prefix& local : wired) {
    if (tok.done()) return nullptr;
    if (local.addr() == host || !local.holds(host)) continue;
    const dialOptions from{.localAddress = local.addr(), .limit = options.ethernetDial};
    if (connPtr paired = pairWith(tok, host, inv, from)) return paired;
  }
  return nullptr;
}

error connectError(const invitation& inv) {
  std::string text(inv.mode == connectionMode::modeEthernet ? words::ethernetJoinFailed
                                                            : words::networkJoinFailed);
  return error::plain(text + joined(ipv4Texts(inv.ips), addressSeparator));
}

result<connPtr> joinPair(const token& tok, const invitation& inv, const pairingOptions& options) {
  if (inv.mode == connectionMode::modeBluetooth) return joinBluetooth(tok, inv, options);
  return joinNetwork(tok, inv, options);
}

}  // namespace sail
