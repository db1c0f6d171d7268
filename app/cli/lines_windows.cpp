#include "app/cli/lines_windows.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf16.h"

namespace sail::cli {
namespace {

constexpr DWORD chunkSize = 4096;
// While the reader is blocked in a read, its owner cancels that read this often until the
// reader has ended.
constexpr auto cancelRetry = std::chrono::milliseconds(20);

// What the reader thread has read and not yet handed over; a waitable that is ready while
// there is something to take or the input has ended.
class inbox final : public waitable {
 public:
  void put(std::string bytes) {
    std::lock_guard lock(mu_);
    pending_ += bytes;
    wakers_.notifyAll();
  }
  void end() {
    std::lock_guard lock(mu_);
    ended_ = true;
    wakers_.notifyAll();
  }
  // Moves what has arrived to `out`; true once the input has ended and all of it was taken.
  bool take(lineBuffer& out) {
    std::lock_guard lock(mu_);
    out.append(pending_);
    pending_.clear();
    return ended_;
  }

  bool ready() const override {
    std::lock_guard lock(mu_);
    return !pending_.empty() || ended_;
  }
  std::uint64_t subscribe(std::function<void()> wake) const override {
    return wakers_.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) const override { wakers_.remove(id); }

 private:
  mutable std::mutex mu_;
  std::string pending_;
  bool ended_ = false;
  mutable notifier wakers_;
};

// Reads the handle on a thread of its own, since no read of a console or an anonymous pipe can
// be waited for together with other events; a stop releases the waiting caller, and the owner
// ends a reader blocked in a read with CancelSynchronousIo.
class handleSource final : public lineSource {
 public:
  explicit handleSource(HANDLE handle)
      : handle_(handle),
        console_(isConsole(handle)),
        reader_([this](const std::stop_token& stopping) { read(stopping); }) {}
  ~handleSource() override { stopReader(); }
  handleSource(const handleSource&) = delete;
  handleSource& operator=(const handleSource&) = delete;

  std::optional<std::string> next(std::initializer_list<const waitable*> stops) override {
    std::vector<const waitable*> events{&inbox_};
    events.insert(events.end(), stops.begin(), stops.end());
    for (;;) {
      const bool ended = inbox_.take(buffer_);
      if (auto line = buffer_.take(ended)) return line;
      if (ended) return std::nullopt;
      for (const waitable* w : stops) {
        if (w->ready()) return std::nullopt;
      }
      if (waitAny(events) != 0) return std::nullopt;
    }
  }

 private:
  static bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return ::GetConsoleMode(h, &mode) != 0;
  }

  void read(const std::stop_token& stopping) {
    publishThreadHandle();
    while (!stopping.stop_requested() && readChunk()) {
    }
    inbox_.end();
    std::lock_guard lock(mu_);
    readerDone_ = true;
    doneCv_.notify_all();
  }

  // False once the input has ended or failed.
  bool readChunk() {
    if (console_) return readConsoleChunk();
    char chunk[chunkSize];
    DWORD n = 0;
    if (!::ReadFile(handle_, chunk, chunkSize, &n, nullptr) || n == 0) return false;
    inbox_.put(std::string(chunk, n));
    return true;
  }

  // A console is read as UTF-16, so typed text arrives whatever the console's code page. Ctrl-C
  // ends a console read early with nothing read; that is not the end of the input, but Ctrl-Z
  // at the start of a line is.
  bool readConsoleChunk() {
    char16_t chunk[chunkSize];
    DWORD n = 0;
    if (!::ReadConsoleW(handle_, chunk, chunkSize, &n, nullptr)) {
      return ::GetLastError() == ERROR_OPERATION_ABORTED;
    }
    constexpr char16_t ctrlZ = 0x1A;
    if (n > 0 && chunk[0] == ctrlZ && lineStart_) return false;
    std::u16string_view text(chunk, n);
    if (n > 0) lineStart_ = text.back() == u'\n';
    if (pendingHigh_) {
      units_.assign(1, *pendingHigh_);
      pendingHigh_.reset();
    } else {
      units_.clear();
    }
    units_ += text;
    if (!units_.empty() && units_.back() >= 0xD800 && units_.back() < 0xDC00) {
      pendingHigh_ = units_.back();  // the other half of the pair comes with the next read
      units_.pop_back();
    }
    if (!units_.empty()) inbox_.put(utf8FromUtf16(units_));
    return true;
  }

  void publishThreadHandle() {
    HANDLE self = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
    std::lock_guard lock(mu_);
    readerThread_ = self;
    doneCv_.notify_all();
  }

  void stopReader() {
    reader_.request_stop();
    std::unique_lock lock(mu_);
    while (!readerDone_) {
      if (readerThread_ != nullptr) ::CancelSynchronousIo(readerThread_);
      doneCv_.wait_for(lock, cancelRetry);
    }
    lock.unlock();
    reader_.join();
    if (readerThread_ != nullptr) ::CloseHandle(readerThread_);
  }

  HANDLE handle_;
  const bool console_;
  inbox inbox_;
  lineBuffer buffer_;     // only next() touches it
  std::u16string units_;  // only the reader touches these three
  std::optional<char16_t> pendingHigh_;
  bool lineStart_ = true;
  std::mutex mu_;
  std::condition_variable doneCv_;
  HANDLE readerThread_ = nullptr;
  bool readerDone_ = false;
  std::jthread reader_;  // last: it starts reading once everything above exists
};

}  // namespace

result<std::unique_ptr<lineSource>> handleLines(void* handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return fail(osError(ERROR_INVALID_HANDLE, "GetStdHandle"));
  }
  return std::make_unique<handleSource>(handle);
}

result<std::unique_ptr<lineSource>> standardInput() {
  return handleLines(::GetStdHandle(STD_INPUT_HANDLE));
}

}  // namespace sail::cli
