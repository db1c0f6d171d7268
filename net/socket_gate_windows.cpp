#include <algorithm>
#include <climits>
#include <mutex>

#include "net/socket_gate.h"
#include "net/winsock_windows.h"

namespace sail {
namespace {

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

}  // namespace sail
