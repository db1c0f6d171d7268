#include "pairing/handshake_slots.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "base/signal.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// A peer whose bytes arrive when the test feeds them, one at a time.
class fedConn final : public connection {
 public:
  result<std::size_t> Read(std::span<std::byte> buffer) override {
    std::unique_lock lock(mu_);
    ++readsStarted_;
    changed_.wait(lock, [&] { return fed_ > 0 || closed_; });
    if (closed_) return fail(closedError());
    --fed_;
    buffer[0] = std::byte{1};
    return 1;
  }
  status Write(std::span<const std::byte>) override { return {}; }
  status Close() override {
    std::lock_guard lock(mu_);
    closed_ = true;
    changed_.notify_all();
    return {};
  }
  endpoint LocalAddr() const override { return {}; }
  endpoint RemoteAddr() const override { return {}; }
  status SetReadDeadline(timePoint) override { return {}; }
  status SetWriteDeadline(timePoint) override { return {}; }

  // Sends one byte and waits until the handshake has read it and asks for more, so that the
  // slots have noted it.
  void speak() {
    std::unique_lock lock(mu_);
    const int given = ++given_;
    ++fed_;
    changed_.notify_all();
    lock.unlock();
    // Each read takes one byte: the read after the one that took this byte has started.
    EXPECT_TRUE(eventually([&] {
      std::lock_guard hold(mu_);
      return readsStarted_ > given;
    }));
  }
  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  int fed_ = 0;    // bytes fed and not yet read
  int given_ = 0;  // bytes fed in all
  int readsStarted_ = 0;
  bool closed_ = false;
};

// A handshake that reads until its connection fails.
handshakeSlots::job readingUntilClosed(const std::shared_ptr<fedConn>& peer) {
  return {peer, [](const connPtr& c, const std::function<bool()>&) {
            std::byte one[1];
            while (c->Read(one)) {
            }
          }};
}

// With every slot taken, a newcomer gets the slot of the handshake whose peer has been silent the
// longest; a peer that has spoken since is spared.
TEST(handshakeSlots, aNewcomerTakesTheSlotOfTheHandshakeSilentTheLongest) {
  handshakeSlots slots(2, 1ms);
  signal stop;
  auto first = std::make_shared<fedConn>();
  auto second = std::make_shared<fedConn>();
  auto newcomer = std::make_shared<fedConn>();
  ASSERT_TRUE(slots.start([&] { return std::optional(readingUntilClosed(first)); }, stop));
  ASSERT_TRUE(slots.start([&] { return std::optional(readingUntilClosed(second)); }, stop));
  first->speak();
  second->speak();
  first->speak();  // now the second one has been silent the longest

  auto starting = std::async(std::launch::async, [&] {
    return slots.start([&] { return std::optional(readingUntilClosed(newcomer)); }, stop);
  });
  ASSERT_EQ(starting.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(starting.get());
  EXPECT_TRUE(second->closed());
  EXPECT_FALSE(first->closed());
  EXPECT_FALSE(newcomer->closed());
}

// A slot nobody is chosen for goes back; a stop ends the wait for one.
TEST(handshakeSlots, startsNothingWhenNoneIsChosenOrTheWaitIsStopped) {
  handshakeSlots slots(1, 1h);
  signal stop;
  EXPECT_FALSE(slots.start([] { return std::optional<handshakeSlots::job>(); }, stop));
  auto peer = std::make_shared<fedConn>();
  ASSERT_TRUE(slots.start([&] { return std::optional(readingUntilClosed(peer)); }, stop));
  stop.fire();
  bool picked = false;
  EXPECT_FALSE(slots.start(
      [&] {
        picked = true;
        return std::optional(readingUntilClosed(std::make_shared<fedConn>()));
      },
      stop));
  EXPECT_FALSE(picked);
}

}  // namespace
}  // namespace sail::testing
