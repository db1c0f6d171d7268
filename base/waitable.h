// Events that a thread can wait for, alone or together: the first of several ready events wins.
// Signals, queues and cancellation tokens are waitables.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <span>

#include "base/clock.h"

namespace sail {

class waitable {
 public:
  virtual ~waitable() = default;
  // True when a wait on this event would return at once.
  virtual bool ready() const = 0;
  // Registers `wake`, called (under the event's own lock, so it must only notify) whenever the
  // event may have become ready. After `unsubscribe` returns, `wake` is never running or called.
  virtual std::uint64_t subscribe(std::function<void()> wake) const = 0;
  virtual void unsubscribe(std::uint64_t id) const = 0;
};

// The subscriber list shared by the waitables of this folder.
class notifier {
 public:
  std::uint64_t add(std::function<void()> wake);
  void remove(std::uint64_t id);
  // Wakes every subscriber. The caller may hold its own state lock.
  void notifyAll();

 private:
  mutable std::mutex mu_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::function<void()>> wakers_;
};

// Waits until one of `events` is ready and returns its index, or -1 once `until` has passed
// (noDeadline waits without limit). When several are ready, the lowest index is returned.
[[nodiscard]] int waitAny(std::span<const waitable* const> events, timePoint until = noDeadline);
[[nodiscard]] inline int waitAny(std::initializer_list<const waitable*> events,
                                 timePoint until = noDeadline) {
  return waitAny(std::span<const waitable* const>(events.begin(), events.size()), until);
}

}  // namespace sail
