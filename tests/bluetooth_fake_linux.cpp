#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "tests/bluetooth_fake.h"

namespace sail::testing {
namespace {

// Abstract local names "sail-bt-<pid>-<radio>-<channel>", private to this process.
std::pair<sockaddr_un, socklen_t> nameOf(btAddress a) {
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  const int n =
      std::snprintf(un.sun_path + 1, sizeof un.sun_path - 1, "sail-bt-%d-%012" PRIX64 "-%" PRIu32,
                    static_cast<int>(::getpid()), a.radio, a.port);
  return {un, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n)};
}

result<btAddress> addressOfName(const sockaddr_un& un, socklen_t length) {
  const std::string name(un.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1);
  int pid = 0;
  std::uint64_t radio = 0;
  std::uint32_t port = 0;
  if (std::sscanf(name.c_str(), "sail-bt-%d-%" SCNx64 "-%" SCNu32, &pid, &radio, &port) != 3) {
    return fail(std::string("无法识别蓝牙设备地址"));
  }
  return btAddress{radio, port};
}

template <class Query>
result<btAddress> addressBy(Query query, nativeSocket s) {
  sockaddr_un un{};
  socklen_t length = sizeof un;
  if (query(static_cast<int>(s), reinterpret_cast<sockaddr*>(&un), &length) != 0) {
    return fail(osError(errno, "address"));
  }
  return addressOfName(un, length);
}

status bindTo(nativeSocket s, btAddress a) {
  const auto [un, length] = nameOf(a);
  if (::bind(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&un), length) != 0) {
    return fail(osError(errno, "bind"));
  }
  return {};
}

}  // namespace

fakeBluetooth::~fakeBluetooth() {
  if (silentPeer_ >= 0) ::close(static_cast<int>(silentPeer_));
}

result<std::uint64_t> fakeBluetooth::localRadio() {
  if (failing == step::radio) return fail(osError(ENODEV, "radio"));
  return radio;
}

result<nativeSocket> fakeBluetooth::openRFCOMM() {
  if (failing == step::open) return fail(osError(EAFNOSUPPORT, "socket"));
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(osError(errno, "socket"));
  std::lock_guard l(mu_);
  opened_.push_back(s);
  return s;
}

status fakeBluetooth::bind(nativeSocket s, btAddress at) {
  if (failing == step::bind) return fail(osError(EADDRNOTAVAIL, "bind"));
  if (at.port == anyChannel) {
    std::lock_guard l(mu_);
    at.port = assigned ? *assigned : nextChannel_++ % maxRfcommChannel + 1;
  }
  return bindTo(s, at);
}

status fakeBluetooth::listen(nativeSocket s, int backlog) {
  if (failing == step::listen || ::listen(static_cast<int>(s), backlog) != 0) {
    return fail(osError(EOPNOTSUPP, "listen"));
  }
  return {};
}

result<btAddress> fakeBluetooth::localAddress(nativeSocket s) {
  if (failing == step::localAddress) return fail(osError(ENOTCONN, "getsockname"));
  return addressBy(::getsockname, s);
}

result<btAddress> fakeBluetooth::peerAddress(nativeSocket s) {
  return addressBy(::getpeername, s);
}

result<bool> fakeBluetooth::connect(nativeSocket s, btAddress to) {
  if (to.radio == silentRadio) {
    // The dialling descriptor becomes one end of a pair whose buffer is full: never writable.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
      return fail(osError(errno, "socketpair"));
    }
    const char block[4096] = {};
    while (::send(pair[0], block, sizeof block, MSG_NOSIGNAL) > 0) {
    }
    ::dup3(pair[0], static_cast<int>(s), O_CLOEXEC);
    ::close(pair[0]);
    std::lock_guard l(mu_);
    silentPeer_ = pair[1];
    return false;
  }
  {
    std::lock_guard l(mu_);
    if (auto bound = bindTo(s, {0xAB0000000000ull + ++nextGuest_, 1}); !bound) {
      return fail(bound.error());
    }
  }
  const auto [un, length] = nameOf(to);
  if (::connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&un), length) == 0) {
    return true;
  }
  if (errno == EAGAIN || errno == EINPROGRESS) return false;
  return fail(osError(errno, "connect"));
}

status fakeBluetooth::advertise(btAddress at, bool publish) {
  std::lock_guard l(mu_);
  adverts_.push_back((publish ? "+" : "-") + at.text());
  if (publish && failing == step::advertise) return fail(osError(EACCES, "RegisterProfile"));
  return {};
}

std::vector<nativeSocket> fakeBluetooth::opened() const {
  std::lock_guard l(mu_);
  return opened_;
}

std::vector<std::string> fakeBluetooth::adverts() const {
  std::lock_guard l(mu_);
  return adverts_;
}

nativeSocket fakeBluetooth::silentPeer() const {
  std::lock_guard l(mu_);
  return silentPeer_;
}

bool descriptorClosed(nativeSocket s) {
  return ::fcntl(static_cast<int>(s), F_GETFD) == -1 && errno == EBADF;
}

bool peerGone(nativeSocket s) {
  pollfd p{static_cast<int>(s), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace sail::testing
