// Turns Ctrl-C (and a termination request) into cancelling a token. The signal is taken by a
// thread of its own, so no work happens in a signal handler.
#pragma once

#include <memory>

#include "base/cancel.h"
#include "base/error.h"

namespace sail::cli {

class interruptWatcher {
 public:
  // Must be made before any other thread starts, so that every thread inherits the blocked
  // signals and only the watcher receives them.
  [[nodiscard]] static result<std::unique_ptr<interruptWatcher>> make(canceller onInterrupt);
  virtual ~interruptWatcher() = default;
};

}  // namespace sail::cli
