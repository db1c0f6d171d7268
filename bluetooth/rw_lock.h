// A reader/writer lock in which a waiting writer keeps new readers out, so a stream of
// overlapping readers cannot hold a writer off for ever.
#pragma once

#include <condition_variable>
#include <mutex>

namespace sail {

class writerPreferringLock {
 public:
  void lock_shared() {
    std::unique_lock l(mu_);
    changed_.wait(l, [this] { return !writing_ && writersWaiting_ == 0; });
    ++readers_;
  }
  void unlock_shared() {
    std::lock_guard l(mu_);
    if (--readers_ == 0) changed_.notify_all();
  }
  void lock() {
    std::unique_lock l(mu_);
    ++writersWaiting_;
    changed_.wait(l, [this] { return !writing_ && readers_ == 0; });
    --writersWaiting_;
    writing_ = true;
  }
  void unlock() {
    std::lock_guard l(mu_);
    writing_ = false;
    changed_.notify_all();
  }
  bool writerWaiting() {
    std::lock_guard l(mu_);
    return writersWaiting_ > 0;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int readers_ = 0;
  int writersWaiting_ = 0;
  bool writing_ = false;
};

}  // namespace sail
