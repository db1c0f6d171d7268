// The host side: one listener per key, an accept loop that drops strangers, up to twelve
// handshakes at once, and the first guest that passes gets the confirm byte.
//
// One source address holds at most three of the twelve slots, so that a stranger on the network
// who opens connections and sends nothing cannot keep a guest out for as long as it keeps trying.
// Strangers on several addresses can still take every slot: a newcomer then gets the slot of the
// handshake whose peer has been silent the longest, once it has been silent for a moment
// (handshake_slots.h). While a newcomer waits for that, later connections wait in the listener's
// queue in the order they came, so a guest behind strangers is taken in its turn.
//
// Thread ownership: acceptPair owns the accept loop and every handshake task (handshakeSlots).
// On return it raises the finished signal, closes the listener and the raw connections of
// handshakes still running, and joins all of them, so no task outlives the call. A handshake cut
// short this way could only have lost: the attempt is already over.
#include "pairing/host.h"

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "base/channel.h"
#include "base/scope_exit.h"
#include "base/signal.h"
#include "bluetooth/bluetooth.h"
#include "net/tcp.h"
#include "pairing/handshake.h"
#include "pairing/handshake_slots.h"

namespace sail {
namespace {

constexpr std::size_t handshakeSlotCount = 12;
constexpr std::size_t slotsPerSource = 3;
constexpr std::string_view ethernetAddressText = "请选择一个可用的以太网 IPv4 地址";

// The IPv4 address of a TCP peer (the IPv4-mapped IPv6 form counts as IPv4); none otherwise.
std::optional<ipv4> peerIPv4(const endpoint& peer) {
  static constexpr std::uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  const std::span<const std::uint8_t> ip(peer.ip);
  if (ip.size() == 16 && std::ranges::equal(ip.first(12), mappedPrefix)) {
    return ipv4::fromSlice(ip.subspan(12));
  }
  return ipv4::fromSlice(ip);
}

// Peers that are not TCP (RFCOMM) are not checked.
bool admitted(const endpoint& peer) {
  if (peer.network != "tcp") return true;
  const auto ip = peerIPv4(peer);
  return ip && ip->lan();
}

// The IPv4 address a peer's slots are counted against; none for peers that are not TCP (RFCOMM
// links need the computers paired in the system settings, so strangers cannot reach them).
std::optional<ipv4> sourceOf(const endpoint& peer) {
  if (peer.network != "tcp") return std::nullopt;
  return peerIPv4(peer);
}

// Handshake slots held per source address, at most `limit` each.
class sourceSlots {
 public:
  explicit sourceSlots(std::size_t limit) : limit_(limit) {}

  // False, taking nothing, when `source` already holds all its slots.
  bool take(std::optional<ipv4> source) {
    if (!source) return true;
    std::lock_guard lock(mu_);
    std::size_t& held = held_[*source];
    if (held >= limit_) return false;
    ++held;
    return true;
  }

  void give(std::optional<ipv4> source) {
    if (!source) return;
    std::lock_guard lock(mu_);
    auto it = held_.find(*source);
    if (it != held_.end() && --it->second == 0) held_.erase(it);
  }

 private:
  const std::size_t limit_;
  std::mutex mu_;
  std::map<ipv4, std::size_t> held_;
};

// The key carries the listener's radio and channel in place of addresses.
result<hostOffer> listenOverBluetooth(invitation inv,
                                      std::shared_ptr<const serverSettings> settings,
                                      const pairingOptions& options) {
  auto opened = listenBluetooth(options.bluetooth ? *options.bluetooth : systemBluetooth());
  if (!opened) return fail(opened.error());
  inv.radio = (*opened)->address().radio;
  inv.port = static_cast<std::uint16_t>((*opened)->address().port);
  return hostOffer{*opened, std::move(settings), std::move(inv)};
}

}  // namespace

result<hostOffer> listen(const token& tok, const std::vector<ipv4>& addresses, connectionMode mode,
                         const pairingOptions& options) {
  invitation inv{.mode = mode, .ips = addresses};
  auto settings = pairIdentity(inv);
  if (!settings) return fail(settings.error());
  if (mode == connectionMode::modeBluetooth) {
    return listenOverBluetooth(std::move(inv), *settings, options);
  }
  ipv4 host = options.listenHost;
  if (mode == connectionMode::modeEthernet) {
    if (addresses.size() != 1) return fail(std::string(ethernetAddressText));
    host = addresses.front();
  }
  if (tok.done()) return fail(tok.reason());
  auto opened = listenTCP(host, 0);
  if (!opened) return fail(opened.error());
  inv.port = (*opened)->Addr().port;
  return hostOffer{*opened, *settings, std::move(inv)};
}

result<connPtr> acceptPair(const token& tok, hostOffer offer, const pairingOptions& options) {
  channel<tlsPtr> handover(0);
  channel<error> acceptFailure(1);
  signal finished;
  sourceSlots perSource(slotsPerSource);  // outlives the handshake tasks that give slots back
  handshakeSlots handshakes(handshakeSlotCount, options.handshakeStall);
  const listenerPtr listener = offer.listener;
  hook closeOnCancel = tok.onDone([listener] { (void)listener->Close(); });

  auto handshake = [&](const connPtr& raw, const std::function<bool()>& handshakeDone) {
    auto tls = checkGuest(raw, *offer.settings, offer.inv.secret, options.handshake);
    // A guest whose connection was closed to make room cannot be confirmed any more.
    if (!handshakeDone() || !tls) {
      (void)raw->Close();
      return;
    }
    if (auto back = handover.give(*tls, {&finished})) (void)(*back)->Close();
  };
  // Starts a handshake for `raw` when its source has a slot free, once the group has one.
  auto admit = [&](const connPtr& raw) {
    const auto peer = raw->RemoteAddr();
    if (!admitted(peer)) return false;
    const auto source = sourceOf(peer);
    if (!perSource.take(source)) return false;
    const bool started = handshakes.start(
        raw,
        [&, source](const connPtr& c, const std::function<bool()>& done) {
          atExit giveBack([&] { perSource.give(source); });
          handshake(c, done);
        },
        finished);
    if (!started) perSource.give(source);
    return started;
  };
  std::jthread acceptLoop([&] {
    for (;;) {
      auto raw = listener->Accept();
      if (!raw) {
        (void)acceptFailure.tryPut(raw.error());
        return;
      }
      if (!admit(*raw)) (void)(*raw)->Close();
    }
  });
  atExit cleanup([&] {
    finished.fire();
    (void)closeOnCancel.remove();
    (void)listener->Close();
  });

  auto paired = handover.take({&tok, &acceptFailure});
  if (!paired) {
    if (tok.done()) return fail(tok.reason());
    if (auto failure = acceptFailure.tryTake()) return fail(*failure);
    return fail(tok.reason());
  }
  const std::byte confirm[] = {confirmByte};
  if (auto sent = (*paired)->Write(confirm); !sent) {
    (void)(*paired)->Close();
    return fail(sent.error());
  }
  (void)(*paired)->SetDeadline(noDeadline);
  return connPtr(*paired);
}

}  // namespace sail
