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

socketAddress ipv4SocketAddress(const ipv4Bytes& ip, std::uint16_t port) {
  socketAddress a;
  std::memcpy(a.bytes.data(), &familyIPv4, sizeof familyIPv4);
  a.bytes[2] = static_cast<std::byte>(port >> 8);
  a.bytes[3] = static_cast<std::byte>(port & 0xFF);
  std::memcpy(a.bytes.data() + 4, ip.data(), ip.size());
  a.length = sockaddrInSize;
  return a;
}

std::optional<std::pair<ipv4Bytes, std::uint16_t>> ipv4Of(const socketAddress& a) {
  std::uint16_t family = 0;
  std::memcpy(&family, a.bytes.data(), sizeof family);
  if (a.length < sockaddrInSize || family != familyIPv4) return std::nullopt;
  ipv4Bytes ip{};
  std::memcpy(ip.data(), a.bytes.data() + 4, ip.size());
  const auto port = static_cast<std::uint16_t>(std::to_integer<unsigned>(a.bytes[2]) << 8 |
                                               std::to_integer<unsigned>(a.bytes[3]));
  return std::pair{ip, port};
}

endpoint tcpEndpoint(const result<socketAddress>& name) {
  endpoint e{"tcp", {}, 0, {}};
  const auto in = name ? ipv4Of(*name) : std::nullopt;
  if (!in) return e;
  e.ip.assign(in->first.begin(), in->first.end());
  e.port = in->second;
  e.text = formatIPv4(in->first) + ":" + std::to_string(e.port);
  return e;
}

namespace {

// "host:port", for the texts of failures.
std::string hostPort(const std::string& host, std::uint16_t port) {
  return (host.empty() ? "0.0.0.0" : host) + ":" + std::to_string(port);
}

result<socketAddress> ipv4Address(const std::string& host, std::uint16_t port) {
  if (host.empty()) return ipv4SocketAddress({0, 0, 0, 0}, port);
  const auto ip = parseIPv4(host);
  if (!ip) return fail(host + ": not an IPv4 address");
  return ipv4SocketAddress(*ip, port);
}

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

result<listenerPtr> listenTCP(const std::string& host, std::uint16_t port) {
  auto addr = ipv4Address(host, port);
  if (!addr) return fail(addr.error());
  auto opened = openTcpSocket();
  if (!opened) return fail(opened.error());
  ownedSocket s(*opened);
  prepareListening(s.get());
  status ready = bindSocket(s.get(), *addr);
  if (ready) ready = listenSocket(s.get(), maxBacklog);
  if (!ready) return fail(osError(ready.error().code(), "listen", hostPort(host, port)));
  return std::make_shared<tcpListener>(s.release());
}

result<connPtr> dialTCP(const token& tok, const std::string& host, std::uint16_t port,
                        const dialOptions& options) {
  if (tok.done()) return fail(tok.reason());
  auto target = ipv4Address(host, port);
  if (!target) return fail(target.error());
  auto opened = openTcpSocket();
  if (!opened) return fail(opened.error());
  // Owns the socket from here on: every way out but the connection closes it.
  auto gate = std::make_unique<socketGate>(*opened);
  if (!options.localAddress.empty()) {
    auto local = ipv4Address(options.localAddress, 0);
    if (!local) return fail(local.error());
    if (auto bound = bindSocket(gate->handle(), *local); !bound) {
      return fail(osError(bound.error().code(), "bind", options.localAddress));
    }
  }
  auto started = startConnect(gate->handle(), *target);
  if (!started) return fail(osError(started.error().code(), "connect", hostPort(host, port)));
  if (!*started) {
    const timePoint deadline =
        options.limit > clock::duration::zero() ? clock::now() + options.limit : noDeadline;
    if (auto done = awaitConnect(*gate, tok, deadline, hostPort(host, port)); !done) {
      return fail(done.error());
    }
  }
  return wrapConnected(std::move(gate));
}

}  // namespace sail
