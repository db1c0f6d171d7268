#include "app/taskbar.h"

#include <algorithm>

namespace sail {
namespace {

constexpr int full = 1000;

struct decide {
  taskbarState operator()(const noBatch&) const { return {}; }
  taskbarState operator()(const batchProgress& p) const {
    if (p.size == 0) return {taskbarMode::indeterminate, 0};
    return {taskbarMode::normal, std::clamp(p.thousandths, 0, full)};
  }
  // A finished, declined or refused batch leaves nothing behind; a failed one shows a full red
  // bar, which an empty one would not.
  taskbarState operator()(const batchEnded& e) const {
    if (e.kind == batchEnd::failed) return {taskbarMode::error, full};
    return {};
  }
};

}  // namespace

taskbarState taskbarFor(const batchMoment& moment) {
  return std::visit(decide{}, moment);
}

}  // namespace sail
