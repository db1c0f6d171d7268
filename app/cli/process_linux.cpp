/*
 * Supplies the command line's arguments, standard streams and default save directory from POSIX
 * calls and environment variables.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/cli/choices.h"
#include "app/cli/process.h"

namespace sail::cli {
namespace {

// write may take only part of the text: with 4 of 10 bytes taken, the loop offers the other 6. An
// error drops the rest silently.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string(value);
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  // With argc 0 the range starts at argv itself, so it is empty rather than reversed.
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

bool errIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string defaultSaveDirectory() {
  const std::string home = environmentValue("HOME");
  std::string config = environmentValue("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  // A file that could not be opened reads as empty text.
  const std::string userDirs{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  return downloadDirectory(home, userDirs, [](const std::string& path) {
    // With an error_code, a failed lookup counts as no directory instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
  });
}

}  // namespace sail::cli
