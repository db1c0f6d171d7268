#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/socket_gate.h"
#include "net/socket_stream.h"
#include "net/tcp.h"

namespace sail {
namespace {

endpoint toEndpoint(const sockaddr_storage& ss) {
  endpoint e{"tcp", {}, 0, {}};
  if (ss.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(ss);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in.sin_addr);
    e.ip.assign(b, b + 4);
    e.port = ntohs(in.sin_port);
    e.text = formatIPv4({b[0], b[1], b[2], b[3]}) + ":" + std::to_string(e.port);
  } else if (ss.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(ss);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in6.sin6_addr);
    e.ip.assign(b, b + 16);
    e.port = ntohs(in6.sin6_port);
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    e.text = "[" + std::string(text) + "]:" + std::to_string(e.port);
  }
  return e;
}

endpoint localOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  return toEndpoint(ss);
}

endpoint remoteOf(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  return toEndpoint(ss);
}

void tune(int fd) {
  const int on = 1;
  const int idle = static_cast<int>(keepAlive.idle.count());
  const int interval = static_cast<int>(keepAlive.interval.count());
  const int count = keepAlive.count;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// "host:port", for the texts of failures.
std::string hostPort(const std::string& host, std::uint16_t port) {
  return (host.empty() ? "0.0.0.0" : host) + ":" + std::to_string(port);
}

result<sockaddr_in> ipv4Address(const std::string& host, std::uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  if (host.empty()) {
    in.sin_addr.s_addr = htonl(INADDR_ANY);
    return in;
  }
  const auto ip = parseIPv4(host);
  if (!ip) return fail(osError(EINVAL, "parse address", host));
  std::memcpy(&in.sin_addr, ip->data(), 4);
  return in;
}

result<connPtr> wrapConnected(int fd) {
  tune(fd);
  return socketStream(fd, localOf(fd), remoteOf(fd));
}

class tcpListener final : public listener {
 public:
  explicit tcpListener(int fd) : gate_(fd), addr_(localOf(fd)) {}

  result<connPtr> Accept() override {
    std::lock_guard serial(acceptMu_);
    gatePass p(gate_);
    if (!p.admitted()) return fail(p.admitted().error());
    for (;;) {
      if (gate_.closed()) return fail(closedError());
      const int fd = ::accept4(static_cast<int>(gate_.handle()), nullptr, nullptr,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) return wrapConnected(fd);
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(gate_.failure(errno, "accept"));
      gate_.wait(direction::read, noDeadline);
    }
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

// Waits for a non-blocking connect to finish, for the token or for the dial deadline.
status awaitConnect(int fd, const token& tok, timePoint deadline, const std::string& address) {
  socketWaiter waiter(fd);
  hook wake = tok.onDone([&waiter] { waiter.kick(direction::write); });
  status outcome;
  for (;;) {
    if (tok.done()) {
      outcome = fail(tok.reason());
      break;
    }
    if (deadline != noDeadline && clock::now() >= deadline) {
      outcome = fail(timeoutError());
      break;
    }
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) > 0) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) outcome = fail(osError(err, "connect", address));
      break;
    }
    waiter.wait(direction::write, deadline);
  }
  (void)wake.remove();
  return outcome;
}

}  // namespace

result<listenerPtr> listenTCP(const std::string& host, std::uint16_t port) {
  auto addr = ipv4Address(host, port);
  if (!addr) return fail(addr.error());
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(osError(errno, "socket"));
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(osError(code, "listen", hostPort(host, port)));
  }
  return std::make_shared<tcpListener>(fd);
}

result<connPtr> dialTCP(const token& tok, const std::string& host, std::uint16_t port,
                        const dialOptions& options) {
  if (tok.done()) return fail(tok.reason());
  auto target = ipv4Address(host, port);
  if (!target) return fail(target.error());
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(osError(errno, "socket"));
  auto closeAndFail = [fd](error e) -> result<connPtr> {
    ::close(fd);
    return fail(std::move(e));
  };
  if (!options.localAddress.empty()) {
    auto local = ipv4Address(options.localAddress, 0);
    if (!local) return closeAndFail(local.error());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0) {
      return closeAndFail(osError(errno, "bind", options.localAddress));
    }
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*target), sizeof *target) != 0) {
    if (errno != EINPROGRESS) return closeAndFail(osError(errno, "connect", hostPort(host, port)));
    const timePoint deadline =
        options.limit > clock::duration::zero() ? clock::now() + options.limit : noDeadline;
    if (auto r = awaitConnect(fd, tok, deadline, hostPort(host, port)); !r)
      return closeAndFail(r.error());
  }
  return wrapConnected(fd);
}

}  // namespace sail
