// The guest side: dial every address of a key at once and keep the first connection that pairs.
//
// A host whose handshake slots are all taken closes a new connection before it sends a byte. That
// says nothing about the key, only that the host is busy for now (possibly with strangers), so
// such an attempt is dialled again, within the attempt's overall limit. A host that answered
// with TLS and then failed the pin or the secret is never dialled again.
#include "pairing/guest.h"

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "base/joined.h"
#include "base/scope_exit.h"
#include "base/system_words.h"
#include "bluetooth/bluetooth.h"
#include "net/tcp.h"
#include "pairing/addresses.h"
#include "pairing/handshake.h"
#include "pairing/heard_conn.h"

namespace sail {
namespace {

constexpr std::string_view addressSeparator = " / ";

// The pause before dialling a host again that turned us away unanswered.
constexpr auto redialPause = std::chrono::milliseconds(200);

// Dials `host` and runs the handshake, again after a pause while the host closes the connection
// unanswered. Fails with the dial's failure, or with the handshake's on the host's address, once
// a dial fails, the host answered and the handshake failed, or the token is done.
result<paired> pairWith(const token& tok, ipv4 host, const invitation& inv,
                        const pairingOptions& options, const dialOptions& from = {}) {
  for (;;) {
    auto dialled = dialTCP(tok, host, inv.port, from);
    if (!dialled) return fail(dialled.error());
    const auto watched = std::make_shared<heardConn>(*dialled);
    auto tls = authenticateHost(tok, watched, inv, options.protocols);
    if (tls) return pairedOver(*tls);
    if (watched->heard() || tok.wait(clock::now() + redialPause)) {
      return fail(error::at("handshake", hostPortText(host, inv.port), std::move(tls.error())));
    }
  }
}

// The tries at one host address: the paired connection, or else (no connection) the last try's
// failure (none when no local address may dial it).
struct hostTries {
  paired pair;
  std::optional<error> last;
};

hostTries tryHost(const token& tok, ipv4 host, const std::vector<ipv4Prefix>& wired,
                  const invitation& inv, const pairingOptions& options) {
  if (inv.mode != connectionMode::modeEthernet) {
    auto pair = pairWith(tok, host, inv, options);
    if (pair) return {std::move(*pair), std::nullopt};
    return {{}, std::move(pair.error())};
  }
  hostTries tries;
  for (const ipv4Prefix& local : wired) {
    if (tok.done()) break;
    if (local.addr() == host || !local.holds(host)) continue;
    const dialOptions from{.localAddress = local.addr(), .limit = options.ethernetDial};
    auto pair = pairWith(tok, host, inv, options, from);
    if (pair) return {std::move(*pair), std::nullopt};
    tries.last = std::move(pair.error());
  }
  return tries;
}

error failedJoin(const invitation& inv, const std::optional<error>& last) {
  return last ? connectError(inv, *last) : connectError(inv);
}

// The failure that a dialling task reported last, kept for the message once all have ended.
class lastFailure {
 public:
  void put(error e) {
    std::lock_guard hold(mu_);
    last_ = std::move(e);
  }
  std::optional<error> get() const {
    std::lock_guard hold(mu_);
    return last_;
  }

 private:
  mutable std::mutex mu_;
  std::optional<error> last_;
};

// Dials every address of the key at once; the first paired connection, or none once every task
// has failed or `attempt` is done. Every task has ended when it returns.
std::optional<paired> dialEveryAddress(const canceller& attempt,
                                       const std::vector<ipv4Prefix>& wired, const invitation& inv,
                                       const pairingOptions& options, lastFailure& last) {
  channel<paired> results(0);
  std::vector<std::jthread> dialling;
  // Cancelling the attempt on every way out stops the dialling tasks before they are joined.
  const atExit stop([&attempt] { attempt.cancel(); });
  for (const ipv4 host : inv.ips) {
    dialling.emplace_back([&, host] {
      hostTries tries = tryHost(attempt.tok(), host, wired, inv, options);
      if (tries.last) last.put(std::move(*tries.last));
      if (auto back = results.give(std::move(tries.pair), {&attempt.tok()}); back && back->conn) {
        (void)back->conn->Close();
      }
    });
  }
  for (std::size_t outstanding = inv.ips.size(); outstanding > 0; --outstanding) {
    auto got = results.take({&attempt.tok()});
    if (!got) break;
    if (got->conn) return std::move(*got);
  }
  return std::nullopt;
}

result<paired> joinNetwork(const token& tok, const invitation& inv, const pairingOptions& options) {
  const canceller attempt = canceller::withTimeout(tok, options.join);
  std::vector<ipv4Prefix> wired;
  if (inv.mode == connectionMode::modeEthernet) {
    wired = wiredAddresses(options.interfaces());
    if (wired.empty()) return fail(connectError(inv));
  }
  lastFailure last;
  if (auto pair = dialEveryAddress(attempt, wired, inv, options, last)) {
    (void)pair->conn->SetDeadline(noDeadline);
    return std::move(*pair);
  }
  return fail(failedJoin(inv, last.get()));
}

// One dial of the key's radio and channel; every failure is the one Bluetooth text, over the
// dial's or the handshake's failure.
result<paired> joinBluetooth(const token& tok, const invitation& inv,
                             const pairingOptions& options) {
  const canceller attempt = canceller::withTimeout(tok, options.joinBluetooth);
  const atExit stop([&attempt] { attempt.cancel(); });
  bluetoothPlatform& bluetooth = options.bluetooth ? *options.bluetooth : systemBluetooth();
  const std::string failed(words::bluetoothJoinFailed);
  auto dialled = dialBluetooth(attempt.tok(), inv.radio, inv.port, bluetooth);
  if (!dialled) return fail(error::over(failed, std::move(dialled.error())));
  auto tls = authenticateHost(attempt.tok(), *dialled, inv, options.protocols);
  if (!tls) {
    const std::string host = btAddress{inv.radio, inv.port}.text();
    return fail(error::over(failed, error::at("handshake", host, std::move(tls.error()))));
  }
  (void)(*tls)->SetDeadline(noDeadline);
  return pairedOver(*tls);
}

}  // namespace

error connectError(const invitation& inv) {
  std::string text(inv.mode == connectionMode::modeEthernet ? words::ethernetJoinFailed
                                                            : words::networkJoinFailed);
  return error::plain(text + joined(ipv4Texts(inv.ips), addressSeparator));
}

error connectError(const invitation& inv, const error& cause) {
  return error::over(connectError(inv).text(), cause);
}

result<paired> joinPair(const token& tok, const invitation& inv, const pairingOptions& options) {
  if (inv.mode == connectionMode::modeBluetooth) return joinBluetooth(tok, inv, options);
  return joinNetwork(tok, inv, options);
}

}  // namespace sail
