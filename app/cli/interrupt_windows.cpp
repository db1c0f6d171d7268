#include "app/cli/interrupt_windows.h"

#include <windows.h>

#include <thread>

#include "app/cli/interrupt.h"

namespace sail::cli {
namespace {

// How long a closing console window waits for the program to clean up; Windows ends the
// process itself about five seconds after the close.
constexpr DWORD closeGraceMs = 4500;

// The process-wide events the control handler sets. They live as long as the process: the
// handler runs on a thread of the system's and may still be waiting on `ended` at exit.
struct controlEvents {
  HANDLE interrupted = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool valid() const { return interrupted != nullptr && ended != nullptr; }
};

const controlEvents& events() {
  static const controlEvents instance;
  return instance;
}

class consoleWatcher final : public interruptWatcher {
 public:
  explicit consoleWatcher(canceller onInterrupt, HANDLE quit)
      : quit_(quit), thread_([this, onInterrupt] { watch(onInterrupt); }) {}
  ~consoleWatcher() override {
    ::SetConsoleCtrlHandler(consoleControl, FALSE);
    ::SetEvent(quit_);
    thread_.join();
    ::CloseHandle(quit_);
    ::SetEvent(events().ended);
  }
  consoleWatcher(const consoleWatcher&) = delete;
  consoleWatcher& operator=(const consoleWatcher&) = delete;

 private:
  void watch(const canceller& onInterrupt) const {
    const HANDLE waits[2] = {quit_, events().interrupted};
    while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      onInterrupt.cancel();
    }
  }

  HANDLE quit_;
  std::jthread thread_;
};

}  // namespace

// Runs on a thread the system starts for the event and only wakes the watcher. A closing
// window, logoff or shutdown ends the process once the handler returns, so for those it also
// waits, bounded, until the program has finished cleaning up.
BOOL WINAPI consoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ::SetEvent(events().interrupted);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::SetEvent(events().interrupted);
      ::WaitForSingleObject(events().ended, closeGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

result<std::unique_ptr<interruptWatcher>> interruptWatcher::make(canceller onInterrupt) {
  if (!events().valid()) return fail(osError(static_cast<int>(::GetLastError()), "CreateEvent"));
  const HANDLE quit = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (quit == nullptr) return fail(osError(static_cast<int>(::GetLastError()), "CreateEvent"));
  ::ResetEvent(events().interrupted);
  ::ResetEvent(events().ended);
  auto watcher = std::make_unique<consoleWatcher>(std::move(onInterrupt), quit);
  if (!::SetConsoleCtrlHandler(consoleControl, TRUE)) {
    return fail(osError(static_cast<int>(::GetLastError()), "SetConsoleCtrlHandler"));
  }
  return watcher;
}

}  // namespace sail::cli
