// A one-shot signal: fired at most once, waited for by any number of threads.
#pragma once

#include <atomic>

#include "base/waitable.h"

namespace sail {

class signal final : public waitable {
 public:
  // Fires the signal; returns false when it had already fired.
  bool fire() {
    if (fired_.exchange(true)) return false;
    wakers_.notifyAll();
    return true;
  }
  bool fired() const { return fired_.load(); }
  void wait() const { (void)waitAny({this}); }

  bool ready() const override { return fired(); }
  std::uint64_t subscribe(std::function<void()> wake) const override {
    return wakers_.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) const override { wakers_.remove(id); }

 private:
  std::atomic<bool> fired_{false};
  mutable notifier wakers_;
};

}  // namespace sail
