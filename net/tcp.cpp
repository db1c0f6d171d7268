// TCP over IPv4 written once over the platform's socket layer (socket_gate.h, tcp_socket.h).
#include "net/tcp.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "net/socket_gate.h"
#include "net/socket_stream.h"
#include "net/tcp_socket.h"

namespace sail {

// sockaddr_in, which every system we build for lays out alike: the family in the machine's byte
// order, the port and the address in network order, then eight zero bytes.
constexpr std::uint16_t familyIPv4 = 2;  // AF_INET
constexpr std::size_t sockaddrInSize = 16;

socketAddress ipv4SocketAddress(ipv4 ip, std::uint16_t port) {
  socketAddress a;
  std::memcpy(a.bytes.data(), &familyIPv4, sizeof familyIPv4);
  a.bytes[2] = static_cast<std::byte>(port >> 8);
  a.bytes[3] = static_cast<std::byte>(port & 0xFF);
  std::memcpy(a.bytes.data() + 4, ip.octets().data(), ip.octets().size());
  a.length = sockaddrInSize;
  return a;
}

std::optional<std::pair<ipv4, std::uint16_t>> ipv4Of(const socketAddress& a) {
  std::uint16_t family = 0;
  std::memcpy(&family, a.bytes.data(), sizeof family);
  if (a.length < sockaddrInSize || family != familyIPv4) return std::nullopt;
  std::array<std::uint8_t, 4> octets{};
  std::memcpy(octets.data(), a.bytes.data() + 4, octets.size());
  const auto port = static_cast<std::uint16_t>(std::to_integer<unsigned>(a.bytes[2]) << 8 |
                                               std::to_integer<unsigned>(a.bytes[3]));
  return std::pair{ipv4(octets), port};
}

endpoint tcpEndpoint(const result<socketAddress>& name) {
  endpoint e{"tcp", {}, 0, {}};
  const auto in = name ? ipv4Of(*name) : std::nullopt;
  if (!in) return e;
  e.ip.assign(in->first.octets().begin(), in->first.octets().end());
  e.port = in->second;
  e.text = hostPortText(in->first, e.port);
  return e;
}

namespace {

result<connPtr> wrapConnected(std::unique_ptr<socketGate> gate) {
  const nativeSocket s = gate->handle();
  tuneTcp(s);
  return socketStream(std::move(gate), tcpEndpoint(localName(s)), tcpEndpoint(peerName(s)));
}

class tcpListener final : public listener {
 public:
  explicit tcpListener(nativeSocket s) : gate_(s), addr_(tcpEndpoint(localName(s))) {}

  result<connPtr> Accept() override {
    std::lock_guard serial(acceptMu_);
    auto accepted = acceptNext(gate_);
    if (!accepted) return fail(accepted.error());
    return wrapConnected(std::make_unique<socketGate>(*accepted));
  }

  status Close() override {
    gate_.close();
    return {};
  }

  endpoint Addr() const override { return addr_; }

 private:
  socketGate gate_;
  std::mutex acceptMu_;
  const endpoint addr_;
};

}  // namespace

result<listenerPtr> listenTCP(ipv4 host, std::uint16_t port) {
  auto opened = openTcpSocket();
  if (!opened) return fail(opened.error());
  ownedSocket s(*opened);
  prepareListening(s.get());
  status ready = bindSocket(s.get(), ipv4SocketAddress(host, port));
  if (ready) ready = listenSocket(s.get(), maxBacklog);
  if (!ready) return fail(osError(ready.error().code(), "listen", hostPortText(host, port)));
  return std::make_shared<tcpListener>(s.release());
}

namespace {

// The dial itself; its failures name no address but the local one a failed bind was about.
result<connPtr> connectTo(const token& tok, ipv4 host, std::uint16_t port,
                          const dialOptions& options) {
  if (tok.done()) return fail(tok.reason());
  auto opened = openTcpSocket();
  if (!opened) return fail(opened.error());
  // Owns the socket from here on: every way out but the connection closes it.
  auto gate = std::make_unique<socketGate>(*opened);
  if (const auto from = options.localAddress) {
    if (auto bound = bindSocket(gate->handle(), ipv4SocketAddress(*from, 0)); !bound) {
      return fail(osError(bound.error().code(), "bind", from->text()));
    }
  }
  auto started = startConnect(gate->handle(), ipv4SocketAddress(host, port));
  if (!started) return fail(started.error());
  if (!*started) {
    const timePoint deadline =
        options.limit > clock::duration::zero() ? clock::now() + options.limit : noDeadline;
    if (auto done = awaitConnect(*gate, tok, deadline); !done) return fail(done.error());
  }
  return wrapConnected(std::move(gate));
}

}  // namespace

result<connPtr> dialTCP(const token& tok, ipv4 host, std::uint16_t port,
                        const dialOptions& options) {
  auto dialled = connectTo(tok, host, port, options);
  // A failed bind already names the local address it was about.
  if (dialled || !dialled.error().subject().empty()) return dialled;
  return fail(error::at("dial", hostPortText(host, port), std::move(dialled.error())));
}

}  // namespace sail
