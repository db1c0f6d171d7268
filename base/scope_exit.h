// Runs a clean-up step on every way out of a scope.
#pragma once

#include <utility>

namespace sail {

template <class F>
class atExit {
 public:
  explicit atExit(F step) : step_(std::move(step)) {}
  ~atExit() { step_(); }
  atExit(const atExit&) = delete;
  atExit& operator=(const atExit&) = delete;

 private:
  F step_;
};

}  // namespace sail
