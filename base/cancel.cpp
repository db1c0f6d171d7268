/*
 * Keeps the shared state behind tokens and fires it at most once. A firing records its error under
 * the lock, wakes the waiters, then runs the hooks one by one on the firing thread. A derived
 * token hangs on its parent through a hook, and a single timer thread fires tokens whose deadline
 * has passed. Hooks and timer entries hold weak pointers, so neither keeps a token's state alive.
 */
#include "base/cancel.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace sail {
namespace detail {

struct tokenState {
  std::mutex mu;
  std::condition_variable hookDone;
  std::optional<error> err;
  timePoint deadline = noDeadline;
  std::uint64_t nextHook = 1;
  std::map<std::uint64_t, std::function<void()>> hooks;  // registered, not yet started
  std::uint64_t running = 0;                             // the hook running now, 0 when none
  std::thread::id runner;                                // the thread running it
  notifier wakers;
  hook parentLink;  // the hook on the parent that fires this token

  // Fires with `e` unless already fired, then runs the hooks one by one, outside the lock, in
  // registration order. A hook stays removable until it starts.
  void fire(error e) {
    hook link;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = std::move(e);
      // Taken out under the lock but removed only after it is released, because remove locks the
      // parent's state and may wait for a hook there. When the parent itself caused this firing,
      // its hook is running on this very thread, so remove returns without waiting.
      link = std::move(parentLink);
    }
    wakers.notifyAll();
    while (runNextHook()) {
    }
    (void)link.remove();
  }

  bool runNextHook() {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu);
      if (hooks.empty()) return false;
      auto first = hooks.begin();
      fn = std::move(first->second);
      // Set in the same locked step that erases the entry, so removeHook finds the hook either
      // still queued or marked as running, never in between.
      running = first->first;
      runner = std::this_thread::get_id();
      hooks.erase(first);
    }
    fn();
    {
      std::lock_guard lock(mu);
      running = 0;
    }
    hookDone.notify_all();
    return true;
  }

  // See hook::remove.
  bool removeHook(std::uint64_t id) {
    std::unique_lock lock(mu);
    if (hooks.erase(id) == 1) return true;
    // A hook that removes itself would otherwise wait for its own end forever.
    if (runner != std::this_thread::get_id()) {
      hookDone.wait(lock, [&] { return running != id; });
    }
    return false;
  }
};

namespace {

// One thread fires every token deadline of the process.
class deadlineTimer {
 public:
  static deadlineTimer& instance() {
    static deadlineTimer timer;
    return timer;
  }

  void add(timePoint when, std::weak_ptr<tokenState> state) {
    std::lock_guard lock(mu_);
    due_.emplace(when, std::move(state));
    cv_.notify_one();
  }

  ~deadlineTimer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  deadlineTimer() : thread_([this] { loop(); }) {}

  void loop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      if (due_.empty()) {
        cv_.wait(lock);
        continue;
      }
      const auto first = due_.begin();
      if (clock::now() < first->first) {
        cv_.wait_until(lock, first->first);
        continue;
      }
      std::weak_ptr<tokenState> weak = std::move(first->second);
      // The entry goes before the lock is released, since add may change the map meanwhile. Firing
      // runs without the lock because a hook may derive a token with a deadline, which calls add.
      due_.erase(first);
      lock.unlock();
      if (auto state = weak.lock()) state->fire(deadlineError());
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<timePoint, std::weak_ptr<tokenState>> due_;
  bool stopping_ = false;
  // Declared last: the thread enters loop at once and needs the members above to be constructed.
  std::thread thread_;
};

}  // namespace
}  // namespace detail

bool hook::remove() {
  auto state = state_.lock();
  state_.reset();
  if (!state) return false;
  return state->removeHook(id_);
}

token::token() : state_(std::make_shared<detail::tokenState>()) {}

bool token::done() const {
  std::lock_guard lock(state_->mu);
  return state_->err.has_value();
}

std::optional<error> token::err() const {
  std::lock_guard lock(state_->mu);
  return state_->err;
}

error token::reason() const {
  return err().value_or(cancelledError());
}

timePoint token::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

hook token::onDone(std::function<void()> fn) const {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->err) {
      id = state_->nextHook++;
      state_->hooks.emplace(id, std::move(fn));
    }
  }
  // Ids start at 1, so 0 means the token had already fired and nothing was queued. The call is
  // made after unlocking, so `fn` may query the token.
  if (id == 0) {
    fn();
    return {};
  }
  return hook(state_, id);
}

bool token::wait(timePoint until) const {
  return waitAny({this}, until) == 0;
}

std::uint64_t token::subscribe(std::function<void()> wake) const {
  return state_->wakers.add(std::move(wake));
}

void token::unsubscribe(std::uint64_t id) const {
  state_->wakers.remove(id);
}

canceller canceller::derive(const token& parent) {
  return withDeadline(parent, noDeadline);
}

canceller canceller::withDeadline(const token& parent, timePoint deadline) {
  auto state = std::make_shared<detail::tokenState>();
  const timePoint inherited = parent.deadline();
  // The earlier deadline wins, but noDeadline is the zero time point and would compare as
  // earliest, so it is tested apart. With a parent due in 10 s, a request for 30 s becomes 10 s;
  // with no parent deadline it stays 30 s.
  if (inherited != noDeadline && (deadline == noDeadline || inherited < deadline)) {
    deadline = inherited;
  }
  state->deadline = deadline;
  std::weak_ptr<detail::tokenState> weak = state;
  std::weak_ptr<detail::tokenState> weakParent = parent.state_;
  hook link = parent.onDone([weak, weakParent] {
    auto child = weak.lock();
    auto from = weakParent.lock();
    if (!child || !from) return;
    std::optional<error> why;
    {
      std::lock_guard lock(from->mu);
      why = from->err;
    }
    child->fire(why.value_or(cancelledError()));
  });
  {
    std::lock_guard lock(state->mu);
    state->parentLink = std::move(link);
  }
  if (deadline != noDeadline) {
    if (clock::now() >= deadline) {
      state->fire(deadlineError());
    } else {
      detail::deadlineTimer::instance().add(deadline, weak);
    }
  }
  return canceller(token(std::move(state)));
}

void canceller::cancel() const {
  token_.state_->fire(cancelledError());
}

}  // namespace sail
