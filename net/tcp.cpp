// TCP over IPv4: the family of its sockets over the platform's socket layer (tcp_socket.h), and
// the shared listener and dial over it.
#include "net/tcp.h"

#include <cstring>
#include <string>

#include "net/socket_transport.h"
#include "net/tcp_socket.h"

namespace sail {
namespace {

// sockaddr_in, which every system we build for lays out alike: the family in the machine's byte
// order, the port and the address in network order, then eight zero bytes.
constexpr std::uint16_t familyIPv4 = 2;  // AF_INET
constexpr std::size_t sockaddrInSize = 16;

class tcpFamily final : public socketFamily {
 public:
  result<nativeSocket> open() override { return openTcpSocket(); }

  socketAddress encode(const endpoint& at) const override {
    socketAddress a;
    const tcpAddress* in = at.tcp();
    if (in == nullptr) return a;
    std::memcpy(a.bytes.data(), &familyIPv4, sizeof familyIPv4);
    a.bytes[2] = static_cast<std::byte>(in->port >> 8);
    a.bytes[3] = static_cast<std::byte>(in->port & 0xFF);
    std::memcpy(a.bytes.data() + 4, in->host.octets().data(), in->host.octets().size());
    a.length = sockaddrInSize;
    return a;
  }

  result<endpoint> decode(const socketAddress& a) const override {
    std::uint16_t family = 0;
    std::memcpy(&family, a.bytes.data(), sizeof family);
    if (a.length < sockaddrInSize || family != familyIPv4) {
      return fail(std::string("无法识别 IPv4 地址"));
    }
    std::array<std::uint8_t, 4> octets{};
    std::memcpy(octets.data(), a.bytes.data() + 4, octets.size());
    const auto port = static_cast<std::uint16_t>(std::to_integer<unsigned>(a.bytes[2]) << 8 |
                                                 std::to_integer<unsigned>(a.bytes[3]));
    return tcpAddress{ipv4(octets), port};
  }

  void prepareListening(nativeSocket s) override { sail::prepareListening(s); }
  void tune(nativeSocket s) override { tuneTcp(s); }
};

}  // namespace

socketFamily& tcpSockets() {
  static tcpFamily family;
  return family;
}

endpoint tcpEndpoint(const result<socketAddress>& name) {
  auto at = name ? tcpSockets().decode(*name) : result<endpoint>(endpoint{});
  return at ? *at : endpoint{};
}

result<listenerPtr> listenTCP(ipv4 host, std::uint16_t port) {
  const tcpAddress at{host, port};
  auto opened = openListening(tcpSockets(), at, maxBacklog);
  if (opened) return socketListener(tcpSockets(), std::move(*opened));
  const error& cause = opened.error().cause;
  // Binding and listening fail as the listen on the address; the others as they are.
  if (opened.error().step == listenStep::bind || opened.error().step == listenStep::listen) {
    return fail(osError(cause.code(), "listen", at.text()));
  }
  return fail(cause);
}

result<connPtr> dialTCP(const token& tok, ipv4 host, std::uint16_t port,
                        const dialOptions& options) {
  const tcpAddress to{host, port};
  // A token that already fired sends nothing to the host.
  if (tok.done()) return fail(error::at("dial", to.text(), tok.reason()));
  std::optional<endpoint> from;
  if (options.localAddress) from = tcpAddress{*options.localAddress, 0};
  const timePoint deadline =
      options.limit > clock::duration::zero() ? clock::now() + options.limit : noDeadline;
  return dialSocket(tcpSockets(), tok, to, from, deadline);
}

}  // namespace sail
