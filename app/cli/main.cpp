// sail-courier-cli: pairs with another computer and exchanges files from a terminal.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/interrupt.h"
#include "app/cli/run.h"
#include "app/known_folders.h"

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sail::cli;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto opts = parseArguments(args);
  if (!opts) {
    writeAll(STDERR_FILENO, opts.error().text() + "\n\n" + std::string(usageText));
    return exitUsage;
  }
  if (opts->help) {
    writeAll(STDOUT_FILENO, usageText);
    return exitSuccess;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a closed pipe or socket is an error value, not a kill

  const sail::canceller stop = sail::canceller::derive(sail::token{});
  auto watcher = interruptWatcher::make(stop);
  if (!watcher) {
    writeAll(STDERR_FILENO, watcher.error().text() + "\n");
    return exitFailure;
  }
  console err([](std::string_view text) { writeAll(STDERR_FILENO, text); },
              ::isatty(STDERR_FILENO) == 1);
  auto input = standardInput();
  environment env;
  env.interfaces = sail::systemInterfaces;
  env.out = [](std::string_view text) { writeAll(STDOUT_FILENO, text); };
  env.err = &err;
  env.input = input ? input->get() : nullptr;
  env.downloadDir = sail::downloadsFolder();
  return run(*opts, env, stop.tok());
}
