// The command line of sail-courier-cli: what the user asked for, read from the arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pairing/invitation.h"

namespace sail::cli {

enum class command { host, join };

struct options {
  command cmd = command::host;
  connectionMode mode = connectionMode::modeLAN;  // host only
  std::string key;                                // join: the key, or "-" for standard input
  std::string dir;                                // empty: the user's download folder
  bool accept = false;                            // accept incoming batches without asking
  bool once = false;                              // end after one exchange
  bool help = false;
  std::vector<std::string> files;  // sent as one batch once paired
  // Not in the usage text: binds the host to this one address and offers only it in the key,
  // so that tests never listen on the machine's real interfaces.
  std::string listen;
};

// Usage text in Simplified Chinese.
extern const std::string_view usageText;

// Reads the arguments after the program name. The error's text says what is wrong; the caller
// shows it with the usage text.
[[nodiscard]] result<options> parseArguments(std::span<const std::string> args);

}  // namespace sail::cli
