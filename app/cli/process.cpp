/*
 * Converts a UTF-16 argument vector to UTF-8 from index 1 on; an empty vector gives no arguments.
 */
#include "app/cli/process.h"

#include "base/utf16.h"

namespace sail::cli {

std::vector<std::string> argumentsFromUtf16(std::span<const std::u16string_view> argv) {
  std::vector<std::string> args;
  for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(utf8FromUtf16(argv[i]));
  return args;
}

}  // namespace sail::cli
