// Small hand-over queues between threads. Capacity 1 holds one value that is put without
// waiting; capacity 0 hands a value over only when a taker takes it (the giver waits for that).
#pragma once

#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/signal.h"
#include "base/waitable.h"

namespace sail {

template <class T>
class channel final : public waitable {
 public:
  explicit channel(std::size_t capacity) : capacity_(capacity) {}

  // Puts `value` without waiting; false (and the value dropped) when there is no room.
  bool tryPut(T value) {
    std::lock_guard lock(mu_);
    if (buffer_.size() >= capacity_) return false;
    buffer_.push_back(std::move(value));
    wakers_.notifyAll();
    return true;
  }

  // Offers `value` and waits until a taker has it (or, with room in the buffer, until it is
  // buffered). If one of `stops` becomes ready first, the offer is withdrawn and the value is
  // given back to the caller.
  std::optional<T> give(T value, std::initializer_list<const waitable*> stops) {
    auto slot = std::make_shared<offer>();
    {
      std::lock_guard lock(mu_);
      if (buffer_.size() < capacity_) {
        buffer_.push_back(std::move(value));
        wakers_.notifyAll();
        return std::nullopt;
      }
      slot->value = std::move(value);
      offers_.push_back(slot);
      wakers_.notifyAll();
    }
    std::vector<const waitable*> events{&slot->taken};
    events.insert(events.end(), stops.begin(), stops.end());
    (void)waitAny(events);
    std::lock_guard lock(mu_);
    if (slot->taken.fired()) return std::nullopt;
    offers_.remove(slot);
    return std::move(slot->value);
  }

  std::optional<T> tryTake() {
    std::lock_guard lock(mu_);
    if (!buffer_.empty()) {
      T value = std::move(buffer_.front());
      buffer_.pop_front();
      return value;
    }
    if (!offers_.empty()) {
      auto slot = offers_.front();
      offers_.pop_front();
      T value = std::move(*slot->value);
      slot->taken.fire();
      return value;
    }
    return std::nullopt;
  }

  // Waits for a value; nullopt when one of `stops` became ready first.
  std::optional<T> take(std::initializer_list<const waitable*> stops) {
    std::vector<const waitable*> events{this};
    events.insert(events.end(), stops.begin(), stops.end());
    for (;;) {
      if (auto v = tryTake()) return v;
      if (waitAny(events) != 0) return std::nullopt;
    }
  }

  bool ready() const override {
    std::lock_guard lock(mu_);
    return !buffer_.empty() || !offers_.empty();
  }
  std::uint64_t subscribe(std::function<void()> wake) const override {
    return wakers_.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) const override { wakers_.remove(id); }

 private:
  struct offer {
    std::optional<T> value;
    signal taken;
  };

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::deque<T> buffer_;
  std::list<std::shared_ptr<offer>> offers_;
  mutable notifier wakers_;
};

}  // namespace sail
