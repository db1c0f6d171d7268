// Lines typed or piped on standard input, read so that a waiting reader can be released.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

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

// Lines of the process's standard input.
[[nodiscard]] result<std::unique_ptr<lineSource>> standardInput();

}  // namespace sail::cli
