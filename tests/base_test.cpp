#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "base/cancel.h"
#include "base/channel.h"
#include "base/error.h"
#include "base/signal.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

TEST(error, kindsHaveTheirTexts) {
  EXPECT_EQ(closedError().text(), "use of closed network connection");
  EXPECT_EQ(timeoutError().text(), "i/o timeout");
  EXPECT_EQ(eofError().text(), "EOF");
  EXPECT_EQ(unexpectedEofError().text(), "unexpected EOF");
  EXPECT_EQ(cancelledError().text(), "context canceled");
  EXPECT_EQ(deadlineError().text(), "context deadline exceeded");
  EXPECT_TRUE(timeoutError().timeout());
  EXPECT_TRUE(deadlineError().timeout());
  EXPECT_FALSE(eofError().timeout());
  const error os = osError(2, "open");
  EXPECT_EQ(os.kind(), errorKind::os);
  EXPECT_EQ(os.code(), 2);
  EXPECT_NE(os.text().find("No such file"), std::string::npos) << os.text();
}

TEST(error, bothWrappingFormsKeepTheCause) {
  const error sentence = error::wrap("连接已结束。\n", eofError());
  EXPECT_EQ(sentence.text(), "连接已结束。\nEOF");
  EXPECT_TRUE(is(sentence, errorKind::eof));
  const error lead = error::wrap("接收 a.txt 失败：", error::wrap("x：", timeoutError()));
  EXPECT_EQ(lead.text(), "接收 a.txt 失败：x：i/o timeout");
  EXPECT_TRUE(lead.timeout());
  EXPECT_FALSE(is(lead, errorKind::eof));
  EXPECT_EQ(lead.root().kind(), errorKind::timeout);
  const error sentinel = error::wrap("发送 b 失败：", error::plain("源文件已变化，请重新选择。"));
  EXPECT_TRUE(hasText(sentinel, "源文件已变化，请重新选择。"));
  EXPECT_FALSE(hasText(sentinel, "源文件在发送期间已变化。"));
}

TEST(signal, firesOnceAndWakesEveryWaiter) {
  signal s;
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < 4; ++i) waiters.push_back(std::async(std::launch::async, [&] { s.wait(); }));
  EXPECT_EQ(waiters[0].wait_for(20ms), std::future_status::timeout);
  EXPECT_TRUE(s.fire());
  EXPECT_FALSE(s.fire());
  for (auto& w : waiters) EXPECT_EQ(w.wait_for(5s), std::future_status::ready);
}

TEST(waitAny, returnsTheReadyEventOrMinusOneAtTheLimit) {
  signal a;
  signal b;
  EXPECT_EQ(waitAny({&a, &b}, clock::now() + 10ms), -1);
  auto waiting = std::async(std::launch::async, [&] { return waitAny({&a, &b}); });
  b.fire();
  EXPECT_EQ(waiting.get(), 1);
  a.fire();
  EXPECT_EQ(waitAny({&a, &b}), 0);
}

TEST(channel, capacityOneRefusesASecondValue) {
  channel<std::string> q(1);
  EXPECT_TRUE(q.tryPut("yes"));
  EXPECT_FALSE(q.tryPut("no"));
  EXPECT_EQ(q.tryTake(), "yes");
  EXPECT_EQ(q.tryTake(), std::nullopt);
}

TEST(channel, capacityZeroHandsOverOnlyToATaker) {
  channel<int> q(0);
  EXPECT_FALSE(q.tryPut(1));
  signal stop;
  auto giver = std::async(std::launch::async, [&] { return q.give(7, {&stop}); });
  EXPECT_EQ(giver.wait_for(20ms), std::future_status::timeout);
  EXPECT_EQ(q.take({}), 7);
  EXPECT_EQ(giver.get(), std::nullopt);

  auto refused = std::async(std::launch::async, [&] { return q.give(8, {&stop}); });
  ASSERT_TRUE(eventually([&] { return q.ready(); }));
  stop.fire();
  EXPECT_EQ(refused.get(), 8);  // the value comes back to the giver
  EXPECT_FALSE(q.ready());
  EXPECT_EQ(q.take({&stop}), std::nullopt);
}

TEST(token, cancelFiresHooksOnceAndDerivedTokens) {
  auto parent = canceller::derive(token{});
  auto child = canceller::derive(parent.tok());
  std::atomic<int> runs{0};
  hook h = child.tok().onDone([&] { ++runs; });
  hook removed = child.tok().onDone([&] { runs += 100; });
  EXPECT_TRUE(removed.remove());
  EXPECT_FALSE(child.tok().done());
  parent.cancel();
  parent.cancel();
  EXPECT_TRUE(child.tok().done());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(h.remove());  // it already ran
  EXPECT_EQ(child.tok().err()->text(), "context canceled");
  EXPECT_TRUE(is(child.tok().reason(), errorKind::cancelled));
  EXPECT_FALSE(token{}.done());
  EXPECT_EQ(token{}.err(), std::nullopt);
}

TEST(token, deadlineFiresWithDeadlineErrorAndIsInherited) {
  auto limited = canceller::withTimeout(token{}, 30ms);
  auto longer = canceller::withTimeout(limited.tok(), 1h);
  EXPECT_EQ(longer.tok().deadline(), limited.tok().deadline());
  signal hookRan;
  hook h = longer.tok().onDone([&] { hookRan.fire(); });
  EXPECT_TRUE(longer.tok().wait(clock::now() + 5s));
  EXPECT_TRUE(eventually([&] { return hookRan.fired(); }));
  EXPECT_FALSE(h.remove());  // it ran; waits for it if the timer thread is still inside it
  EXPECT_EQ(longer.tok().err()->text(), "context deadline exceeded");
  EXPECT_TRUE(longer.tok().reason().timeout());
  auto past = canceller::withDeadline(token{}, clock::now() - 1s);
  EXPECT_TRUE(past.tok().done());
}

TEST(token, removeWaitsForAHookRunningOnAnotherThread) {
  auto c = canceller::derive(token{});
  signal entered;
  signal release;
  std::atomic<bool> finished{false};
  hook h = c.tok().onDone([&] {
    entered.fire();
    release.wait();
    finished = true;
  });
  std::jthread firing([&] { c.cancel(); });
  entered.wait();
  auto removing = std::async(std::launch::async, [&] { return h.remove(); });
  EXPECT_EQ(removing.wait_for(20ms), std::future_status::timeout);
  release.fire();
  EXPECT_FALSE(removing.get());
  EXPECT_TRUE(finished.load());
}

TEST(token, hookOnAFiredTokenRunsAtOnce) {
  auto c = canceller::derive(token{});
  c.cancel();
  bool ran = false;
  hook h = c.tok().onDone([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(h.remove());
}

}  // namespace
}  // namespace sail::testing
