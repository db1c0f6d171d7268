#include <cstring>
#include <mutex>
#include <optional>

#include "net/socket_gate.h"
#include "net/tcp.h"
#include "net/winsock_windows.h"

namespace sail {
namespace {

// The longest an Accept waits before it asks the socket again.
constexpr auto acceptSlice = std::chrono::milliseconds(200);

// The keep-alive probe count option of newer Windows versions; older ones refuse it and keep
// their fixed count.
#ifdef TCP_KEEPCNT
constexpr int keepAliveCountOption = TCP_KEEPCNT;
#else
constexpr int keepAliveCountOption = 16;
#endif

endpoint toEndpoint(const sockaddr_in& in) {
  endpoint e{"tcp", {}, 0, {}};
  const auto* b = reinterpret_cast<const std::uint8_t*>(&in.sin_addr);
  e.ip.assign(b, b + 4);
  e.port = ntohs(in.sin_port);
  e.text = formatIPv4({b[0], b[1], b[2], b[3]}) + ":" + std::to_string(e.port);
  return e;
}

endpoint localOf(SOCKET s) {
  sockaddr_in in{};
  int len = sizeof in;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&in), &len);
  return toEndpoint(in);
}

endpoint remoteOf(SOCKET s) {
  sockaddr_in in{};
  int len = sizeof in;
  ::getpeername(s, reinterpret_cast<sockaddr*>(&in), &len);
  return toEndpoint(in);
}

template <class T>
void setOption(SOCKET s, int level, int name, T value) {
  ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

void tune(SOCKET s) {
  setOption<BOOL>(s, SOL_SOCKET, SO_KEEPALIVE, TRUE);
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(keepAlive.idle).count());
  values.keepaliveinterval = static_cast<ULONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(keepAlive.interval).count());
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
             nullptr);
  setOption<DWORD>(s, IPPROTO_TCP, keepAliveCountOption, static_cast<DWORD>(keepAlive.count));
  setOption<BOOL>(s, IPPROTO_TCP, TCP_NODELAY, TRUE);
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
  if (!ip) return fail(osError(WSAEINVAL, "parse address", host));
  std::memcpy(&in.sin_addr, ip->data(), 4);
  return in;
}

// A TCP socket that child processes do not inherit.
SOCKET newSocket() {
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

result<connPtr> wrapConnected(SOCKET s) {
  tune(s);
  return socketStream(static_cast<nativeSocket>(s), localOf(s), remoteOf(s));
}

class tcpListener final : public listener {
 public:
  explicit tcpListener(SOCKET s) : gate_(static_cast<nativeSocket>(s)), addr_(localOf(s)) {}

  result<connPtr> Accept() override {
    std::lock_guard serial(acceptMu_);
    gatePass p(gate_);
    if (!p.admitted()) return fail(p.admitted().error());
    for (;;) {
      if (gate_.closed()) return fail(closedError());
      const SOCKET s = ::accept(native(gate_.handle()), nullptr, nullptr);
      if (s != INVALID_SOCKET) return wrapConnected(s);
      const int code = ::WSAGetLastError();
      if (code == WSAEINTR || code == WSAECONNRESET) continue;
      if (code != WSAEWOULDBLOCK) return fail(gate_.failure(code, "accept"));
      // FD_ACCEPT is recorded once until accept is called again; a lost one would leave this wait
      // hanging with connections queued (a listener that stopped accepting was seen once under
      // Wine, under load). Looking again every slice bounds what a lost event costs.
      gate_.wait(direction::read, clock::now() + acceptSlice);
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

// Whether a connect in progress has finished: nullopt while it goes on, else its outcome.
std::optional<status> connectOutcome(SOCKET s, const std::string& address) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval now{};
  if (::select(0, nullptr, &writable, &failed, &now) <= 0) return std::nullopt;
  if (!FD_ISSET(s, &failed)) return status{};
  int code = 0;
  int len = sizeof code;
  ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &len);
  return fail(osError(code != 0 ? code : WSAECONNREFUSED, "connect", address));
}

// Waits for a non-blocking connect to finish, for the token or for the dial deadline.
status awaitConnect(SOCKET s, const token& tok, timePoint deadline, const std::string& address) {
  socketWaiter waiter(static_cast<nativeSocket>(s));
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
    if (auto done = connectOutcome(s, address)) {
      outcome = *done;
      break;
    }
    waiter.wait(direction::write, deadline);
  }
  (void)wake.remove();
  // The connection's own waiter takes the socket's events from here on.
  ::WSAEventSelect(s, nullptr, 0);
  return outcome;
}

}  // namespace

result<listenerPtr> listenTCP(const std::string& host, std::uint16_t port) {
  if (auto started = startWinsock(); !started) return fail(started.error());
  auto addr = ipv4Address(host, port);
  if (!addr) return fail(addr.error());
  const SOCKET s = newSocket();
  if (s == INVALID_SOCKET) return fail(osError(::WSAGetLastError(), "socket"));
  // Windows lets another socket take over a port bound without this.
  setOption<BOOL>(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, TRUE);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
      ::listen(s, SOMAXCONN) != 0) {
    const int code = ::WSAGetLastError();
    ::closesocket(s);
    return fail(osError(code, "listen", hostPort(host, port)));
  }
  makeNonBlocking(static_cast<nativeSocket>(s));
  return std::make_shared<tcpListener>(s);
}

result<connPtr> dialTCP(const token& tok, const std::string& host, std::uint16_t port,
                        const dialOptions& options) {
  if (tok.done()) return fail(tok.reason());
  if (auto started = startWinsock(); !started) return fail(started.error());
  auto target = ipv4Address(host, port);
  if (!target) return fail(target.error());
  const SOCKET s = newSocket();
  if (s == INVALID_SOCKET) return fail(osError(::WSAGetLastError(), "socket"));
  auto closeAndFail = [s](error e) -> result<connPtr> {
    ::closesocket(s);
    return fail(std::move(e));
  };
  if (!options.localAddress.empty()) {
    auto local = ipv4Address(options.localAddress, 0);
    if (!local) return closeAndFail(local.error());
    if (::bind(s, reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0) {
      return closeAndFail(osError(::WSAGetLastError(), "bind", options.localAddress));
    }
  }
  makeNonBlocking(static_cast<nativeSocket>(s));
  if (::connect(s, reinterpret_cast<const sockaddr*>(&*target), sizeof *target) != 0) {
    const int code = ::WSAGetLastError();
    if (code != WSAEWOULDBLOCK) return closeAndFail(osError(code, "connect", hostPort(host, port)));
    const timePoint deadline =
        options.limit > clock::duration::zero() ? clock::now() + options.limit : noDeadline;
    if (auto r = awaitConnect(s, tok, deadline, hostPort(host, port)); !r)
      return closeAndFail(r.error());
  }
  return wrapConnected(s);
}

}  // namespace sail
