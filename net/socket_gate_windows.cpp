#include <algorithm>
#include <climits>
#include <mutex>

#include "net/socket_gate.h"
#include "net/winsock_windows.h"

namespace sail {
namespace {

// The longest a wait on a listening socket lasts before its caller asks the socket again.
constexpr auto acceptSlice = std::chrono::milliseconds(200);

constexpr long readEvents = FD_READ | FD_ACCEPT | FD_CLOSE;
constexpr long writeEvents = FD_WRITE | FD_CONNECT | FD_CLOSE;
constexpr long directionEvents[2] = {readEvents, writeEvents};

// Milliseconds to wait for `deadline`; a far deadline is waited for in slices (the caller loops).
DWORD waitLimit(timePoint deadline) {
  if (deadline == noDeadline) return WSA_INFINITE;
  const auto left = deadline - clock::now();
  if (left <= clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<decltype(ms)>(ms, WSA_INFINITE - 1));
}

ioResult outcome(int n) {
  if (n > 0) return {ioState::moved, static_cast<std::size_t>(n)};
  if (n == 0) return {ioState::ended};
  const int code = ::WSAGetLastError();
  if (code == WSAEINTR) return {ioState::interrupted};
  if (code == WSAEWOULDBLOCK) return {ioState::wouldBlock};
  return {ioState::failed, 0, code};
}

int chunk(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

// A socket has a single event association, so both directions share one network event. Whoever
// collects the recorded events keeps them per direction and wakes the other direction when some
// are for it, so an event is never lost to the wrong waiter.
struct socketWaiter::state {
  SOCKET socket;
  WSAEVENT network;
  HANDLE kicks[2];  // auto-reset
  std::mutex mu;
  long pending[2] = {0, 0};
  int closeError = 0;  // FD_CLOSE's error code, kept once seen
  bool listening = false;

  // Adds the events recorded since the last look to `pending` and wakes every direction but
  // `mine` (-1 for none) that has some; false when the socket cannot report events.
  bool record(int mine) {
    WSANETWORKEVENTS recorded{};
    if (::WSAEnumNetworkEvents(socket, network, &recorded) != 0) return false;
    // The close event is recorded once; its code is the only news of a reset where a
    // non-blocking recv then reports a plain end.
    if ((recorded.lNetworkEvents & FD_CLOSE) != 0 && closeError == 0) {
      closeError = recorded.iErrorCode[FD_CLOSE_BIT];
    }
    for (int i = 0; i < 2; ++i) {
      const long fresh = recorded.lNetworkEvents & directionEvents[i];
      if (fresh == 0) continue;
      pending[i] |= fresh;
      if (i != mine) ::SetEvent(kicks[i]);
    }
    return true;
  }

  // True when events for `d` were recorded since its last wait.
  bool collect(direction d) {
    const int mine = static_cast<int>(d);
    std::lock_guard lock(mu);
    // A socket that cannot report events lets the caller's own call tell what is wrong.
    if (!record(mine)) return true;
    const bool ready = pending[mine] != 0;
    pending[mine] = 0;
    return ready;
  }
};

socketWaiter::socketWaiter(nativeSocket s) : state_(std::make_unique<state>()) {
  state_->socket = native(s);
  state_->network = ::WSACreateEvent();
  for (HANDLE& k : state_->kicks) k = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ::WSAEventSelect(state_->socket, state_->network, readEvents | writeEvents);
  BOOL accepting = FALSE;
  int length = sizeof accepting;
  state_->listening = ::getsockopt(state_->socket, SOL_SOCKET, SO_ACCEPTCONN,
                                   reinterpret_cast<char*>(&accepting), &length) == 0 &&
                      accepting != FALSE;
}

socketWaiter::~socketWaiter() {
  for (HANDLE k : state_->kicks) {
    if (k != nullptr) ::CloseHandle(k);
  }
  if (state_->network != WSA_INVALID_EVENT) ::WSACloseEvent(state_->network);
}

void socketWaiter::kick(direction d) {
  ::SetEvent(state_->kicks[static_cast<int>(d)]);
}

int socketWaiter::closeError() {
  std::lock_guard lock(state_->mu);
  // A recv can see the end before anyone has waited for the close event: look at it now.
  (void)state_->record(-1);
  return state_->closeError;
}

void socketWaiter::wait(direction d, timePoint deadline) {
  // FD_ACCEPT is recorded once until accept is called again; a lost one would leave an Accept
  // hanging with connections queued (Wine loses one now and then when connections from several
  // addresses come in a burst). Looking again every slice bounds what a lost event costs. No
  // deadline is the zero time, which is earlier than any slice's end.
  if (state_->listening) {
    const timePoint slice = clock::now() + acceptSlice;
    deadline = deadline == noDeadline ? slice : std::min(deadline, slice);
  }
  HANDLE events[2] = {state_->network, state_->kicks[static_cast<int>(d)]};
  for (;;) {
    if (state_->collect(d)) return;
    const DWORD limit = waitLimit(deadline);
    if (limit == 0) return;
    // Only the socket's own event sends us round again, to collect what it recorded.
    if (::WSAWaitForMultipleEvents(2, events, FALSE, limit, FALSE) != WSA_WAIT_EVENT_0) return;
  }
}

ioResult receiveSome(nativeSocket s, std::span<std::byte> buffer) {
  return outcome(
      ::recv(native(s), reinterpret_cast<char*>(buffer.data()), chunk(buffer.size()), 0));
}

ioResult sendSome(nativeSocket s, std::span<const std::byte> data) {
  return outcome(
      ::send(native(s), reinterpret_cast<const char*>(data.data()), chunk(data.size()), 0));
}

void makeNonBlocking(nativeSocket s) {
  u_long on = 1;
  ::ioctlsocket(native(s), FIONBIO, &on);
}

void shutdownSocket(nativeSocket s) {
  ::shutdown(native(s), SD_BOTH);
}

void closeSocket(nativeSocket s) {
  ::closesocket(native(s));
}

const int maxBacklog = SOMAXCONN;

status bindSocket(nativeSocket s, const socketAddress& at) {
  if (::bind(native(s), reinterpret_cast<const sockaddr*>(at.bytes.data()),
             static_cast<int>(at.length)) == SOCKET_ERROR) {
    return fail(osError(::WSAGetLastError(), "bind"));
  }
  return {};
}

status listenSocket(nativeSocket s, int backlog) {
  if (::listen(native(s), backlog) == SOCKET_ERROR) {
    return fail(osError(::WSAGetLastError(), "listen"));
  }
  return {};
}

namespace {

template <class Query>
result<socketAddress> nameBy(Query query, nativeSocket s, const char* operation) {
  socketAddress a;
  int length = static_cast<int>(a.bytes.size());
  if (query(native(s), reinterpret_cast<sockaddr*>(a.bytes.data()), &length) == SOCKET_ERROR) {
    return fail(osError(::WSAGetLastError(), operation));
  }
  a.length = static_cast<std::uint32_t>(std::clamp(length, 0, static_cast<int>(a.bytes.size())));
  return a;
}

}  // namespace

result<socketAddress> localName(nativeSocket s) {
  return nameBy(::getsockname, s, "getsockname");
}

result<socketAddress> peerName(nativeSocket s) {
  return nameBy(::getpeername, s, "getpeername");
}

result<bool> startConnect(nativeSocket s, const socketAddress& to) {
  if (::connect(native(s), reinterpret_cast<const sockaddr*>(to.bytes.data()),
                static_cast<int>(to.length)) == 0) {
    return true;
  }
  const int code = ::WSAGetLastError();
  if (code == WSAEWOULDBLOCK) return false;
  return fail(osError(code, "connect"));
}

// A failed connect shows in the exception set; its code is the socket's pending error.
std::optional<int> connectOutcome(nativeSocket s) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(native(s), &writable);
  FD_SET(native(s), &failed);
  timeval now{};
  if (::select(0, nullptr, &writable, &failed, &now) <= 0) return std::nullopt;
  if (!FD_ISSET(native(s), &failed)) return 0;
  int code = 0;
  int length = sizeof code;
  ::getsockopt(native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length);
  return code != 0 ? code : WSAECONNREFUSED;
}

// The accepted socket inherits the listener's properties (non-blocking, not inherited by child
// processes); a connection reset while it
// waited in the queue is worth another try.
acceptResult acceptOne(nativeSocket s) {
  const SOCKET c = ::accept(native(s), nullptr, nullptr);
  if (c != INVALID_SOCKET) return {ioState::moved, static_cast<nativeSocket>(c)};
  const int code = ::WSAGetLastError();
  if (code == WSAEINTR || code == WSAECONNRESET) return {ioState::interrupted};
  if (code == WSAEWOULDBLOCK) return {ioState::wouldBlock};
  return {ioState::failed, invalidSocket, code};
}

}  // namespace sail
