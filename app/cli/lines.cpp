/*
 * Cuts complete lines off the front of the buffered bytes and keeps the unfinished rest for later
 * reads.
 */
#include "app/cli/lines.h"

#include <utility>

namespace sail::cli {

std::optional<std::string> lineBuffer::take(bool ended) {
  const auto end = pending_.find('\n');
  if (end == std::string::npos) {
    if (!ended || pending_.empty()) return std::nullopt;
    return std::exchange(pending_, {});
  }
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace sail::cli
