/*
 * Blocks the watched signals in the calling thread, then starts a thread that collects them with
 * sigwait and cancels the token on SIGINT or SIGTERM. The destructor ends that thread with a stop
 * request followed by the wake signal.
 */
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "app/cli/interrupt.h"

namespace sail::cli {
namespace {

// SIGUSR1 is how the owner wakes the watcher to end it.
constexpr int wakeSignal = SIGUSR1;

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, wakeSignal);
  return set;
}

class sigwaitWatcher final : public interruptWatcher {
 public:
  explicit sigwaitWatcher(canceller onInterrupt)
      : thread_([this, onInterrupt](std::stop_token stopping) { watch(stopping, onInterrupt); }) {}
  ~sigwaitWatcher() override {
    // The stop request must come before the signal: when sigwait returns, the loop condition then
    // already sees it and join can finish.
    thread_.request_stop();
    ::pthread_kill(thread_.native_handle(), wakeSignal);
    thread_.join();
  }
  sigwaitWatcher(const sigwaitWatcher&) = delete;
  sigwaitWatcher& operator=(const sigwaitWatcher&) = delete;

 private:
  static void watch(const std::stop_token& stopping, const canceller& onInterrupt) {
    const sigset_t set = watchedSignals();
    while (!stopping.stop_requested()) {
      int received = 0;
      if (::sigwait(&set, &received) != 0) continue;
      // The loop goes on after a cancel, so a repeated Ctrl-C is also taken here.
      if (received == SIGINT || received == SIGTERM) onInterrupt.cancel();
    }
  }

  std::jthread thread_;
};

}  // namespace

result<std::unique_ptr<interruptWatcher>> interruptWatcher::make(canceller onInterrupt) {
  const sigset_t set = watchedSignals();
  // pthread_sigmask returns the error number itself and does not set errno.
  if (const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0) {
    return fail(osError(rc, "pthread_sigmask"));
  }
  return std::make_unique<sigwaitWatcher>(std::move(onInterrupt));
}

}  // namespace sail::cli
