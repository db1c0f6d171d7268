// What the system shows of a transfer outside the window (on Windows, the taskbar button): the
// progress of the file in flight while a batch moves, an error state while a failed batch is on
// show, and nothing otherwise.
#pragma once

#include <cstdint>
#include <variant>

#include "session/transfer_ui.h"

namespace sail {

enum class taskbarMode {
  none,           // no progress shown
  indeterminate,  // a batch waits: for the peer's answer, or for a file's check
  normal,         // a batch moves
  error,          // a batch failed
};

struct taskbarState {
  taskbarMode mode = taskbarMode::none;
  int thousandths = 0;  // how full the button's bar is, 0 to 1000
  bool operator==(const taskbarState&) const = default;
};

// The moments of a batch that change the button.
struct noBatch {};
struct batchProgress {
  std::int64_t size = 0;  // of the file in flight; 0 while the batch waits
  int thousandths = 0;    // the window's bar
};
struct batchEnded {
  batchEnd kind = batchEnd::sent;
};
using batchMoment = std::variant<noBatch, batchProgress, batchEnded>;

[[nodiscard]] taskbarState taskbarFor(const batchMoment& moment);

}  // namespace sail
