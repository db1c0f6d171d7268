#include <signal.h>
#include <unistd.h>

#include "app/cli/process.h"

namespace sail::cli {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void prepareProcess() {
  ::signal(SIGPIPE, SIG_IGN);  // a closed pipe or socket is an error value, not a kill
}

void writeOut(std::string_view text) {
  writeAll(STDOUT_FILENO, text);
}

void writeErr(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

bool enableErrRewriting() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace sail::cli
