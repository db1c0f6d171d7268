// Lines typed or piped on standard input, read so that a waiting reader can be released.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/waitable.h"

namespace sail::cli {

class lineSource {
 public:
  virtual ~lineSource() = default;
  // The next line without its line break; nullopt at the end of the input or once one of
  // `stops` is ready. A line cut short by a stop stays buffered for the next call.
  [[nodiscard]] virtual std::optional<std::string> next(
      std::initializer_list<const waitable*> stops) = 0;
};

// The bytes read so far, cut into lines; each platform's source fills it from its own reads.
class lineBuffer {
 public:
  void append(std::string_view bytes) { pending_ += bytes; }
  // The next whole line without its line break ("\n", or "\r\n"); once the input has `ended`,
  // what is left is the last line. nullopt when no line is complete yet, or nothing is left.
  [[nodiscard]] std::optional<std::string> take(bool ended);

 private:
  std::string pending_;
};

// Lines of the process's standard input.
[[nodiscard]] result<std::unique_ptr<lineSource>> standardInput();

}  // namespace sail::cli
