/*
 * Carries the fake radio over Linux local sockets: a radio and channel become an abstract socket
 * name, bind and connect use that name, and decode parses it back. Setting `failing` makes the
 * matching step return an error. The mutex guards the records, the counters and the silent peer,
 * while `failing`, `assigned` and `radio` are plain fields to be set before another thread uses
 * the fake.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "tests/bluetooth_fake.h"

namespace sail::testing {
namespace {

// Abstract local names "sail-bt-<pid>-<radio>-<channel>", private to this process.
socketAddress nameOf(btAddress a) {
  // Zeroing leaves the first path byte NUL, which makes the name abstract, so no file is created.
  // Two live fakes cannot bind the same radio and channel, since the name does not tell them
  // apart.
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  const int n =
      std::snprintf(un.sun_path + 1, sizeof un.sun_path - 1, "sail-bt-%d-%012" PRIX64 "-%" PRIu32,
                    static_cast<int>(::getpid()), a.radio, a.port);
  socketAddress out;
  std::memcpy(out.bytes.data(), &un, sizeof un);
  // Every byte within the length belongs to an abstract name, so it must end at the last
  // character. For pid 1234, radio 0011223344AA and channel 7 that is 2 + 1 + 27 = 30.
  out.length = static_cast<std::uint32_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return out;
}

status bindTo(nativeSocket s, btAddress a) {
  const socketAddress name = nameOf(a);
  if (::bind(static_cast<int>(s), reinterpret_cast<const sockaddr*>(name.bytes.data()),
             name.length) != 0) {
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

result<nativeSocket> fakeBluetooth::open() {
  if (failing == step::open) return fail(osError(EAFNOSUPPORT, "socket"));
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(osError(errno, "socket"));
  std::lock_guard l(mu_);
  opened_.push_back(s);
  return s;
}

socketAddress fakeBluetooth::encode(const endpoint& at) const {
  const btAddress* a = at.bluetooth();
  return a == nullptr ? socketAddress{} : nameOf(*a);
}

result<endpoint> fakeBluetooth::decode(const socketAddress& a) const {
  sockaddr_un un{};
  std::memcpy(&un, a.bytes.data(), std::min<std::size_t>(a.length, sizeof un));
  const std::size_t start = offsetof(sockaddr_un, sun_path) + 1;
  // An unbound socket reports only its two-byte family, so the name is empty, sscanf matches
  // nothing and decoding fails.
  const std::string name(un.sun_path + 1, a.length > start ? a.length - start : 0);
  int pid = 0;
  btAddress named;
  if (un.sun_family != AF_UNIX || std::sscanf(name.c_str(), "sail-bt-%d-%" SCNx64 "-%" SCNu32, &pid,
                                              &named.radio, &named.port) != 3) {
    return fail(std::string("无法识别蓝牙设备地址"));
  }
  return named;
}

status fakeBluetooth::bind(nativeSocket s, const endpoint& at) {
  if (failing == step::bind) return fail(osError(EADDRNOTAVAIL, "bind"));
  if (at.bluetooth() == nullptr) return fail(osError(EINVAL, "bind"));
  btAddress a = *at.bluetooth();
  if (a.port == anyChannel) {
    std::lock_guard l(mu_);
    // With 30 channels, counts 0 to 29 give channels 1 to 30 and count 30 gives 1 again. An
    // `assigned` value is used as it stands, even outside that range.
    a.port = assigned ? *assigned : nextChannel_++ % maxRfcommChannel + 1;
  }
  return bindTo(s, a);
}

status fakeBluetooth::listen(nativeSocket s, int backlog) {
  if (failing == step::listen || ::listen(static_cast<int>(s), backlog) != 0) {
    return fail(osError(EOPNOTSUPP, "listen"));
  }
  return {};
}

result<endpoint> fakeBluetooth::localAddress(nativeSocket s) {
  if (failing == step::localAddress) return fail(osError(ENOTCONN, "getsockname"));
  return socketFamily::localAddress(s);
}

result<endpoint> fakeBluetooth::peerAddress(nativeSocket s) {
  // fetch_sub returns the old count: set to 1, the first call fails, and the next sees 0 and asks
  // the socket.
  if (peerFailures.fetch_sub(1) > 0) return fail(osError(ENOTCONN, "getpeername"));
  return socketFamily::peerAddress(s);
}

result<bool> fakeBluetooth::connect(nativeSocket s, const endpoint& to) {
  if (to.bluetooth() != nullptr && to.bluetooth()->radio == silentRadio) {
    // The dialling descriptor becomes one end of a pair whose buffer is full: never writable.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
      return fail(osError(errno, "socketpair"));
    }
    const char block[4096] = {};
    // Non-blocking sends run until the buffer is full and one fails. dup3 then replaces the socket
    // behind `s` with this end, and closing pair[0] leaves `s` its only descriptor, so closing `s`
    // hangs up the far end.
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
    // A local socket that connects unbound has no name, so each dial first binds a fresh guest
    // address, AB0000000001/1 for the first, which the accepting side can decode.
    if (auto bound = bindTo(s, {0xAB0000000000ull + ++nextGuest_, 1}); !bound) {
      return fail(bound.error());
    }
  }
  return socketFamily::connect(s, to);
}

status fakeBluetooth::advertise(btAddress at, bool publish) {
  std::lock_guard l(mu_);
  // Recorded before the failure check, so a publication that fails still leaves its "+" entry.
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
  // The far end of a silent dial holds unread filler and is readable from the start, so only the
  // hang-up and error bits count; poll reports those unasked.
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace sail::testing
