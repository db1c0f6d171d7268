/*
 * Waits on several events at once by subscribing a callback that raises a counter to each of them,
 * then alternating between polling the events and sleeping until the counter moves. The subscriber
 * list runs its callbacks under its own mutex, so a removal waits for a round of callbacks in
 * progress.
 */
#include "base/waitable.h"

#include <vector>

namespace sail {

std::uint64_t notifier::add(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  const std::uint64_t id = next_++;
  wakers_.emplace(id, std::move(wake));
  return id;
}

void notifier::remove(std::uint64_t id) {
  std::lock_guard lock(mu_);
  wakers_.erase(id);
}

void notifier::notifyAll() {
  std::lock_guard lock(mu_);
  for (auto& [id, wake] : wakers_) wake();
}

namespace {

int firstReady(std::span<const waitable* const> events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i]->ready()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int waitAny(std::span<const waitable* const> events, timePoint until) {
  if (const int i = firstReady(events); i >= 0) return i;
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t wakes = 0;
  std::vector<std::uint64_t> ids;
  ids.reserve(events.size());
  for (const waitable* e : events) {
    ids.push_back(e->subscribe([&] {
      std::lock_guard lock(mu);
      ++wakes;
      cv.notify_one();
    }));
  }
  int found = -1;
  for (;;) {
    // Read before polling: an event that turns ready just after its poll moves `wakes` past
    // `seen`, so the wait below returns at once.
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mu);
      seen = wakes;
    }
    found = firstReady(events);
    if (found >= 0) break;
    std::unique_lock lock(mu);
    if (until == noDeadline) {
      cv.wait(lock, [&] { return wakes != seen; });
    } else if (!cv.wait_until(lock, until, [&] { return wakes != seen; })) {
      // A callback takes `mu` under the event's lock, so polling with `mu` held could deadlock.
      lock.unlock();
      found = firstReady(events);
      break;
    }
  }
  // The callbacks refer to locals of this function and must be gone before it returns.
  for (std::size_t i = 0; i < events.size(); ++i) events[i]->unsubscribe(ids[i]);
  return found;
}

}  // namespace sail
