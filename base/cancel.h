// Cancellation tokens. A token fires when its owner cancels it, when its deadline passes or when
// the token it was derived from fires; work bound to it then ends with the token's error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/error.h"
#include "base/waitable.h"

namespace sail {

namespace detail {
struct tokenState;
}

class token;

// A registered hook; `remove` keeps it from running.
class hook {
 public:
  hook() = default;
  // Removes the hook. True when it was removed before it started; false when it has already
  // run or was removed before. When the hook is running on another thread right now, waits until
  // it has finished, so whatever it uses may be released after remove returns.
  bool remove();

 private:
  friend class token;
  hook(std::weak_ptr<detail::tokenState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  std::weak_ptr<detail::tokenState> state_;
  std::uint64_t id_ = 0;
};

class token final : public waitable {
 public:
  // A token that never fires.
  token();

  bool done() const;
  // The reason the token fired: "context canceled" or "context deadline exceeded";
  // nullopt while it has not fired.
  std::optional<error> err() const;
  // The error to return for work that this token ended (cancelled when not yet fired).
  error reason() const;
  // The token's deadline, or noDeadline.
  timePoint deadline() const;
  // Runs `fn` once, when the token fires, on the thread that fires it (or at once, on this
  // thread, if it has already fired). Waiters may wake before the hooks have run. Hooks must be
  // short and must not wait.
  hook onDone(std::function<void()> fn) const;
  // Waits until the token fires or `until` passes; true when it fired.
  bool wait(timePoint until = noDeadline) const;

  bool ready() const override { return done(); }
  std::uint64_t subscribe(std::function<void()> wake) const override;
  void unsubscribe(std::uint64_t id) const override;

 private:
  friend class canceller;
  explicit token(std::shared_ptr<detail::tokenState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::tokenState> state_;
};

// The owner's side of a token: cancels it. Destroying the canceller does not cancel.
class canceller {
 public:
  // A new token that fires when `parent` fires or when `cancel` is called.
  static canceller derive(const token& parent);
  // As derive, and fires with the deadline error once `deadline` has passed.
  static canceller withDeadline(const token& parent, timePoint deadline);
  static canceller withTimeout(const token& parent, clock::duration limit) {
    return withDeadline(parent, clock::now() + limit);
  }

  const token& tok() const { return token_; }
  void cancel() const;

 private:
  explicit canceller(token t) : token_(std::move(t)) {}
  token token_;
};

}  // namespace sail
