/*
 * Waits in poll on the input and on a pipe, and hands out lines from a lineBuffer. Each call to
 * next subscribes to its stops, waits, then unsubscribes and empties the pipe. Buffered bytes and
 * the end-of-input flag outlive the call.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/lines.h"

namespace sail::cli {
namespace {

// Reads a descriptor with poll, together with a pipe that the stop events write to when they
// become ready, so a reader blocked on the terminal wakes for Ctrl-C or the end of a session.
class fdLines final : public lineSource {
 public:
  fdLines(int fd, int wakeRead, int wakeWrite)
      : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}
  ~fdLines() override {
    ::close(wakeRead_);
    ::close(wakeWrite_);
  }
  fdLines(const fdLines&) = delete;
  fdLines& operator=(const fdLines&) = delete;

  std::optional<std::string> next(std::initializer_list<const waitable*> stops) override {
    std::vector<std::pair<const waitable*, std::uint64_t>> subscribed;
    for (const waitable* w : stops) {
      subscribed.emplace_back(w, w->subscribe([this] {
        const char byte = 1;
        (void)!::write(wakeWrite_, &byte, 1);
      }));
    }
    auto line = wait(stops);
    for (const auto& [w, id] : subscribed) w->unsubscribe(id);
    drainWake();
    return line;
  }

 private:
  std::optional<std::string> wait(std::initializer_list<const waitable*> stops) {
    for (;;) {
      // Taken before the stops are checked, so a line that is already complete is returned even
      // when a stop is ready.
      if (auto line = buffer_.take(eof_)) return line;
      if (eof_) return std::nullopt;
      // A stop that was ready before the subscription is seen here; one that comes later makes
      // poll return through the pipe.
      for (const waitable* w : stops) {
        if (w->ready()) return std::nullopt;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        // The next pass hands out what is still buffered as the last line, then reports the end.
        eof_ = true;
        continue;
      }
      if (fds[1].revents != 0) drainWake();
      // Tests for any event, not just POLLIN, since a hang-up can arrive alone and only the read
      // tells that the input has ended.
      if (fds[0].revents != 0) readSome();
    }
  }

  void readSome() {
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(std::string_view(chunk, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      eof_ = true;
    }
  }

  void drainWake() {
    char sink[64];
    // Relies on the pipe being non-blocking: once it is empty, read fails and the loop ends.
    while (::read(wakeRead_, sink, sizeof sink) > 0) {
    }
  }

  int fd_;
  int wakeRead_;
  int wakeWrite_;
  lineBuffer buffer_;
  bool eof_ = false;
};

}  // namespace

result<std::unique_ptr<lineSource>> standardInput() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return fail(osError(errno, "pipe"));
  return std::make_unique<fdLines>(STDIN_FILENO, pipe[0], pipe[1]);
}

}  // namespace sail::cli
