#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "net/fd_gate_linux.h"
#include "net/socket_stream.h"

namespace sail {
namespace {

class socketConn final : public connection {
 public:
  socketConn(int fd, endpoint local, endpoint remote)
      : gate_(fd), local_(std::move(local)), remote_(std::move(remote)) {}

  result<std::size_t> Read(std::span<std::byte> buffer) override {
    std::lock_guard serial(readMu_);
    linuxfd::pass p(gate_);
    if (!p.admitted()) return fail(p.admitted().error());
    if (buffer.empty()) return 0;
    for (;;) {
      const timePoint deadline = readDeadline();
      if (auto bad = check(deadline); !bad) return fail(bad.error());
      const ssize_t n = ::recv(gate_.fd(), buffer.data(), buffer.size(), 0);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) return fail(gate_.closed() ? closedError() : eofError());
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(gate_.failure(errno, "read"));
      gate_.wait(POLLIN, 0, deadline);
    }
  }

  status Write(std::span<const std::byte> data) override {
    std::lock_guard serial(writeMu_);
    linuxfd::pass p(gate_);
    if (!p.admitted()) return p.admitted();
    while (!data.empty()) {
      const timePoint deadline = writeDeadline();
      if (auto bad = check(deadline); !bad) return bad;
      const ssize_t n = ::send(gate_.fd(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data = data.subspan(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return fail(gate_.failure(errno, "write"));
      }
      gate_.wait(POLLOUT, 1, deadline);
    }
    return {};
  }

  status Close() override {
    if (!gate_.close()) return fail(closedError());
    return {};
  }

  endpoint LocalAddr() const override { return local_; }
  endpoint RemoteAddr() const override { return remote_; }

  status SetReadDeadline(timePoint t) override {
    {
      std::lock_guard lock(mu_);
      readDeadline_ = t;
    }
    gate_.kick(0);
    return {};
  }

  status SetWriteDeadline(timePoint t) override {
    {
      std::lock_guard lock(mu_);
      writeDeadline_ = t;
    }
    gate_.kick(1);
    return {};
  }

 private:
  timePoint readDeadline() const {
    std::lock_guard lock(mu_);
    return readDeadline_;
  }
  timePoint writeDeadline() const {
    std::lock_guard lock(mu_);
    return writeDeadline_;
  }
  status check(timePoint deadline) const {
    if (gate_.closed()) return fail(closedError());
    if (deadline != noDeadline && clock::now() >= deadline) return fail(timeoutError());
    return {};
  }

  linuxfd::gate gate_;
  const endpoint local_;
  const endpoint remote_;
  std::mutex readMu_;
  std::mutex writeMu_;
  mutable std::mutex mu_;
  timePoint readDeadline_ = noDeadline;
  timePoint writeDeadline_ = noDeadline;
};

}  // namespace

result<connPtr> socketStream(nativeSocket s, endpoint local, endpoint remote) {
  const int fd = static_cast<int>(s);
  linuxfd::setNonBlocking(fd);
  return std::make_shared<socketConn>(fd, std::move(local), std::move(remote));
}

result<std::pair<connPtr, connPtr>> socketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return fail(osError(errno, "socketpair"));
  }
  const endpoint a{"pipe", {}, 0, "pipe:a"};
  const endpoint b{"pipe", {}, 0, "pipe:b"};
  auto first = socketStream(fds[0], a, b);
  auto second = socketStream(fds[1], b, a);
  return std::pair{*first, *second};
}

}  // namespace sail
