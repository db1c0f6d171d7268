// The host side: one listener per key, an accept loop that drops strangers, up to twelve
// handshakes at once, and the first guest that passes gets the confirm byte.
//
// The accept loop takes every connection off the listener as it comes and lets it wait in the
// waiting room (waiting_room.h), which also keeps one address to three connections with the
// host. A second task gives each free handshake slot to the connection the room puts first: a
// guest that comes while strangers hold every slot and many more wait is next, whatever their
// number. When every slot is taken, a waiting connection gets the slot of the handshake whose
// peer has been silent the longest, once it has been silent for a moment (handshake_slots.h).
//
// Thread ownership: acceptPair owns the accept loop, the admitting task and every handshake task
// (handshakeSlots). On return it raises the finished signal, closes the listener, the raw
// connections of handshakes still running and those still waiting, and joins all of them, so no
// task outlives the call. A handshake cut short this way could only have lost: the attempt is
// already over.
#include "pairing/host.h"

#include <optional>
#include <thread>
#include <utility>

#include "base/channel.h"
#include "base/scope_exit.h"
#include "base/signal.h"
#include "bluetooth/bluetooth.h"
#include "net/tcp.h"
#include "pairing/handshake.h"
#include "pairing/handshake_slots.h"
#include "pairing/waiting_room.h"

namespace sail {
namespace {

constexpr std::size_t handshakeSlotCount = 12;
constexpr std::size_t connectionsPerAddress = 3;
// Connections that wait for a slot at most: strangers on over eighty addresses at three
// connections each, one descriptor each, well within the 1024 a process may open by default.
constexpr std::size_t waitingCapacity = 256;
constexpr std::string_view ethernetAddressText = "请选择一个可用的以太网 IPv4 地址";

// Peers that are not TCP (RFCOMM) are not checked.
bool fromLocalNetwork(const endpoint& peer) {
  const tcpAddress* tcp = peer.tcp();
  return tcp == nullptr || tcp->host.lan();
}

// The IPv4 address a peer's connections are counted against; none for peers that are not TCP
// (RFCOMM links need the computers paired in the system settings, so strangers cannot reach them).
std::optional<ipv4> addressOf(const endpoint& peer) {
  if (const tcpAddress* tcp = peer.tcp()) return tcp->host;
  return std::nullopt;
}

// The key carries the listener's radio and channel in place of addresses.
result<hostOffer> listenOverBluetooth(invitation inv,
                                      std::shared_ptr<const serverSettings> settings,
                                      const pairingOptions& options) {
  auto opened = listenBluetooth(options.bluetooth ? *options.bluetooth : systemBluetooth());
  if (!opened) return fail(opened.error());
  const btAddress at = *(*opened)->Addr().bluetooth();
  inv.radio = at.radio;
  inv.port = static_cast<std::uint16_t>(at.port);
  return hostOffer{*opened, std::move(settings), std::move(inv)};
}

}  // namespace

result<hostOffer> listen(const token& tok, const std::vector<ipv4>& addresses, connectionMode mode,
                         const pairingOptions& options) {
  invitation inv{.mode = mode, .ips = addresses};
  auto settings = pairIdentity(inv, options.protocols);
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
  inv.port = (*opened)->Addr().tcp()->port;
  return hostOffer{*opened, *settings, std::move(inv)};
}

result<paired> acceptPair(const token& tok, hostOffer offer, const pairingOptions& options) {
  channel<tlsPtr> handover(0);
  channel<error> acceptFailure(1);
  signal finished;
  waitingRoom room(connectionsPerAddress, waitingCapacity);
  const listenerPtr listener = offer.listener;
  hook closeOnCancel = tok.onDone([listener] { (void)listener->Close(); });

  // Whether the guest passed. One whose connection was closed to make room cannot be confirmed
  // any more.
  auto handshake = [&](const connPtr& raw, const std::function<bool()>& handshakeDone) {
    auto tls = checkGuest(raw, *offer.settings, offer.inv.secret, options.handshake);
    if (!handshakeDone() || !tls) {
      (void)raw->Close();
      return false;
    }
    if (auto back = handover.give(*tls, {&finished})) (void)(*back)->Close();
    return true;
  };
  // The next guest in the room's order, with the work of its handshake.
  auto pick = [&]() -> std::optional<handshakeSlots::job> {
    auto next = room.next();
    if (!next) return std::nullopt;
    return handshakeSlots::job{next->conn,
                               [&, address = next->address](const connPtr& c, const auto& done) {
                                 room.ended(address, handshake(c, done));
                               }};
  };
  // Its tasks use everything above; it joins them before any of it goes.
  handshakeSlots handshakes(handshakeSlotCount, options.handshakeStall);
  std::jthread admitting([&] {
    while (waitAny({&finished, &room}) == 1) (void)handshakes.start(pick, finished);
  });
  std::jthread acceptLoop([&] {
    for (;;) {
      auto raw = listener->Accept();
      if (!raw) {
        (void)acceptFailure.tryPut(raw.error());
        return;
      }
      const endpoint peer = (*raw)->RemoteAddr();
      connPtr away = fromLocalNetwork(peer) ? room.enter({*raw, addressOf(peer)}) : *raw;
      if (away) (void)away->Close();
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
  return pairedOver(*paired);
}

}  // namespace sail
