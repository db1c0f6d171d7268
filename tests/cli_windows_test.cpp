// The Windows layers against the real system calls (run under Wine on the build machines).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "app/cli/interrupt.h"
#include "app/cli/interrupt_windows.h"
#include "app/cli/lines_windows.h"
#include "app/cli/process.h"
#include "base/signal.h"
#include "base/utf16.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// An anonymous pipe whose ends close with the test.
struct pipePair {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  pipePair() { EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 0)); }
  ~pipePair() {
    closeWrite();
    ::CloseHandle(read);
  }
  pipePair(const pipePair&) = delete;
  pipePair& operator=(const pipePair&) = delete;
  void put(std::string_view text) const {
    DWORD n = 0;
    EXPECT_TRUE(::WriteFile(write, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
  }
  // Swapping the handle for null makes a second call do nothing, so a test may close the write end
  // early although the destructor calls this again. Once the only write handle is closed, a reader
  // that has drained the pipe sees its end.
  void closeWrite() {
    if (write != nullptr) ::CloseHandle(std::exchange(write, nullptr));
  }
};

TEST(windowsLines, readLinesUntilThePipeEnds) {
  pipePair pipe;
  auto lines = cli::handleLines(pipe.read);
  ASSERT_TRUE(lines.has_value());
  // The input mixes CRLF with bare LF and cuts one line across two writes: "报告" has to wait for "
  // 2" before it counts as a line. The doubled LF gives an empty line, and "last" is delivered
  // although no line feed follows it.
  pipe.put("SL1.key\r\ny\n报告");
  pipe.put(" 2\n\nlast");
  pipe.closeWrite();
  for (const char* expected : {"SL1.key", "y", "报告 2", "", "last"}) {
    EXPECT_EQ((*lines)->next({}), std::optional<std::string>(expected));
  }
  EXPECT_EQ((*lines)->next({}), std::nullopt);
}

TEST(windowsLines, aStopReleasesTheReaderAndKeepsAPartLine) {
  pipePair pipe;
  auto lines = cli::handleLines(pipe.read);
  ASSERT_TRUE(lines.has_value());
  signal stop;
  std::atomic<bool> released = false;
  // Starts as something other than nullopt, so the check after the join proves that next returned
  // nullopt.
  std::optional<std::string> got = "unset";
  std::jthread waiter([&] {
    got = (*lines)->next({&stop});
    released = true;
  });
  pipe.put("ye");
  // The stop may fire before or after the waiter enters next. Both orders must end in nullopt,
  // since "ye" without a line feed is not a line yet.
  stop.fire();
  ASSERT_TRUE(eventually([&] { return released.load(); }));
  waiter.join();
  EXPECT_EQ(got, std::nullopt);
  pipe.put("s\n");
  EXPECT_EQ((*lines)->next({}), std::optional<std::string>("yes"));
}

// The pipe stays open, so the reader thread is blocked in a read when the source is destroyed.
TEST(windowsLines, endWhileTheReaderIsBlocked) {
  pipePair pipe;
  std::atomic<bool> ended = false;
  std::jthread owner([&] {
    auto lines = cli::handleLines(pipe.read);
    // A failure here leaves only the lambda; ended then stays false and the check on the test's
    // thread fails too.
    ASSERT_TRUE(lines.has_value());
    pipe.put("a\n");
    EXPECT_EQ((*lines)->next({}), std::optional<std::string>("a"));  // the reader reads again
    lines->reset();
    ended = true;
  });
  EXPECT_TRUE(eventually([&] { return ended.load(); }));
}

TEST(windowsConsoleOutput, aPipeReceivesTheUtf8Bytes) {
  pipePair pipe;
  const HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
  ASSERT_TRUE(::SetStdHandle(STD_ERROR_HANDLE, pipe.write));
  cli::writeErr("报告 2.dat · 3.0 MiB\n");
  EXPECT_FALSE(cli::enableErrRewriting());
  ::SetStdHandle(STD_ERROR_HANDLE, saved);
  // The read loop below ends once no write handle is left; with this one open, ReadFile would
  // block after the last byte.
  pipe.closeWrite();
  std::string got;
  char chunk[256];
  DWORD n = 0;
  while (::ReadFile(pipe.read, chunk, sizeof chunk, &n, nullptr) && n > 0) got.append(chunk, n);
  EXPECT_EQ(got, "报告 2.dat · 3.0 MiB\n");
}

// Ctrl-C and Ctrl-Break cancel; so does closing the console window, whose handler then holds
// the process until the watcher is gone.
TEST(windowsInterrupt, controlEventsCancelTheToken) {
  for (const DWORD type : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    const canceller stop = canceller::derive(token{});
    auto watcher = cli::interruptWatcher::make(stop);
    ASSERT_TRUE(watcher.has_value()) << watcher.error().text();
    std::atomic<bool> returned = false;
    // For the close event consoleControl does not return until the watcher is gone, so a call on
    // the test's own thread would never reach the reset below.
    std::jthread system([&] {
      EXPECT_TRUE(cli::consoleControl(type));
      returned = true;
    });
    EXPECT_TRUE(stop.tok().wait(clock::now() + 10s)) << type;
    watcher->reset();
    EXPECT_TRUE(eventually([&] { return returned.load(); }, 2s)) << type;
  }
  EXPECT_FALSE(cli::consoleControl(99)) << "an event it does not know is left to the system";
}

}  // namespace
}  // namespace sail::testing
