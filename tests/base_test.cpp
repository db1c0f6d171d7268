#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "base/cancel.h"
#include "base/channel.h"
#include "base/error.h"
#include "base/saturating.h"
#include "base/scope_exit.h"
#include "base/serial_worker.h"
#include "base/signal.h"
#include "base/system_message.h"
#include "base/tasks.h"
#include "base/utf8_path.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

TEST(saturatingAdd, holdsAtTheEndOfTheRange) {
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  constexpr auto least = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t a, b, sum;
  } cases[] = {{1, 2, 3},           {-3, -3, -6},       {most, 1, most},        {most - 1, 1, most},
               {1, most, most},     {least, -1, least}, {-3, least + 2, least}, {least, most, -1},
               {most, -3, most - 3}};
  for (const auto& c : cases) EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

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
}

// Our own stream, deadline and cancellation errors keep their values for code, yet read in
// Chinese under a Chinese sentence.
TEST(error, ourOwnErrorsReadInChineseWhereAUserSeesThem) {
  const struct {
    error cause;
    const char* shown;
  } cases[] = {
      {eofError(), "接收 a 失败：对方已关闭连接。"},
      {unexpectedEofError(), "接收 a 失败：数据在中途意外结束。"},
      {timeoutError(), "接收 a 失败：等待超时。"},
      {deadlineError(), "接收 a 失败：等待超时。"},
      {closedError(), "接收 a 失败：连接已关闭。"},
      {cancelledError(), "接收 a 失败：操作已取消。"},
      {error::at("dial", "10.0.0.7:4000", timeoutError()),
       "接收 a 失败：10.0.0.7:4000：等待超时。"},
      {error::plain("收到无效的数据块。"), "接收 a 失败：收到无效的数据块。"},
  };
  for (const auto& c : cases) {
    const error shown = error::wrap("接收 a 失败：", c.cause);
    EXPECT_EQ(shown.text(), c.shown);
    EXPECT_TRUE(is(shown, c.cause.kind()));
    EXPECT_EQ(shown.cause()->text(), c.cause.text());
  }
}

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool validUtf8(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const auto lead = static_cast<unsigned char>(*p);
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
    if (length == 0 || end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return false;
    }
    const auto second = static_cast<unsigned char>(length > 1 ? p[1] : 0);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
      return false;
    }
    p += length;
  }
  return true;
}

// The text is what a user reads: the system's message, after the file or address it concerns,
// and never the name of the call, which stays in the value for the code.
TEST(error, osErrorsKeepTheirCodeAndTheSystemsText) {
  // Code 2 is a missing file and code 5 another failure on both POSIX and Windows.
  const error missing = osError(2, "CreateFileW");
  EXPECT_EQ(missing.kind(), errorKind::os);
  EXPECT_EQ(missing.code(), 2);
  EXPECT_EQ(missing.operation(), "CreateFileW");
  const std::string& own = missing.text();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own, systemMessage(2));
  EXPECT_EQ(own.find("CreateFileW"), std::string::npos) << own;
  EXPECT_TRUE(validUtf8(own)) << own;
  EXPECT_EQ(own.find_first_of("\r\n"), std::string::npos) << own;
  EXPECT_NE(own.back(), ' ');
  EXPECT_NE(osError(5, "open").text(), own);
  const error aboutFile = osError(2, "open", "C:\\收件\\报告.txt");
  EXPECT_EQ(aboutFile.text(), "C:\\收件\\报告.txt：" + own);
  EXPECT_EQ(aboutFile.operation(), "open");
  EXPECT_EQ(aboutFile.subject(), "C:\\收件\\报告.txt");
  EXPECT_EQ(missing.subject(), "");
  const error wrapped = error::wrap("无法读取 报告.txt：", aboutFile);
  EXPECT_EQ(wrapped.operation(), "");
  EXPECT_EQ(wrapped.root().operation(), "open");
  EXPECT_EQ(wrapped.root().code(), 2);
#ifndef _WIN32
  EXPECT_EQ(own, "文件或文件夹不存在。");
#endif
}

// A path made from UTF-8 text names the same file on every platform, however far its characters
// lie outside the system's ANSI code page, and turns back into the same text.
TEST(utf8Path, madeFromTextAndBackWithoutLoss) {
  const std::string text = "C:/users/张三/Downloads/报告 ☃ 😀.txt";
  const std::filesystem::path p = pathFromUtf8(text);
  EXPECT_EQ(utf8FromPath(p.filename()), "报告 ☃ 😀.txt");
  EXPECT_EQ(utf8FromPath(p.parent_path().filename()), "Downloads");
  EXPECT_EQ(utf8FromPath(p), text);
  EXPECT_EQ(utf8FromPath(pathFromUtf8("张三") / pathFromUtf8("下载")),
            "张三" + std::string(1, static_cast<char>(std::filesystem::path::preferred_separator)) +
                "下载");
#ifdef _WIN32
  EXPECT_EQ(p.native(), L"C:/users/\u5f20\u4e09/Downloads/\u62a5\u544a \u2603 \U0001F600.txt");
#endif
}

TEST(error, bothWrappingFormsKeepTheCause) {
  const error sentence = error::wrap("连接已结束。\n", eofError());
  EXPECT_EQ(sentence.text(), "连接已结束。\n对方已关闭连接。");
  EXPECT_TRUE(is(sentence, errorKind::eof));
  const error lead = error::wrap("接收 a.txt 失败：", error::wrap("x：", timeoutError()));
  EXPECT_EQ(lead.text(), "接收 a.txt 失败：x：等待超时。");
  EXPECT_TRUE(lead.timeout());
  EXPECT_FALSE(is(lead, errorKind::eof));
  EXPECT_EQ(lead.root().kind(), errorKind::timeout);
}

// Two of our own failures with the same sentence stay two failures: code asks which one it was,
// through every wrapping, and never by the text.
constexpr sentinel changedBefore{"源文件已变化，请重新选择。"};
constexpr sentinel changedAfter{"源文件已变化，请重新选择。"};

TEST(error, sentinelsAreToldApartByIdentityNotBySentence) {
  const error e = error::wrap("发送 b 失败：", error(changedBefore));
  EXPECT_EQ(e.text(), "发送 b 失败：源文件已变化，请重新选择。");
  EXPECT_TRUE(is(e, changedBefore));
  EXPECT_FALSE(is(e, changedAfter));
  EXPECT_FALSE(is(error::plain("源文件已变化，请重新选择。"), changedBefore));
  const status failed = fail(changedAfter);
  EXPECT_TRUE(is(failed.error(), changedAfter));
  EXPECT_EQ(failed.error().kind(), errorKind::plain);
}

// A failure on an address or a file keeps that subject and the operation as values; the user
// reads the subject before the cause, and the cause's kind and code still answer for it.
TEST(error, aFailureAtASubjectKeepsItBesideTheText) {
  const error refused = error::at("dial", "192.168.1.20:4000", osError(111, "connect"));
  EXPECT_EQ(refused.subject(), "192.168.1.20:4000");
  EXPECT_EQ(refused.operation(), "dial");
  EXPECT_EQ(refused.kind(), errorKind::os);
  EXPECT_EQ(refused.code(), 111);
  EXPECT_EQ(refused.text(), "192.168.1.20:4000：" + systemMessage(111));
  EXPECT_EQ(refused.root().operation(), "connect");
  const error late = error::at("dial", "10.0.0.7:4000", deadlineError());
  EXPECT_TRUE(late.timeout());
  EXPECT_EQ(late.text(), "10.0.0.7:4000：context deadline exceeded");

  const error shown = error::wrap("无法连接。\n", refused);
  EXPECT_EQ(shown.subject(), "");
  ASSERT_NE(subjectOf(shown), nullptr);
  EXPECT_EQ(subjectOf(shown)->subject(), "192.168.1.20:4000");
  EXPECT_EQ(subjectOf(error::wrap("x：", eofError())), nullptr);
  EXPECT_EQ(osError(2, "open", "/收件/a.txt").subject(), "/收件/a.txt");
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

// Posting never waits for a job, even one that holds its thread; jobs run in the order posted,
// settle waits for them, and a worker that goes away runs the jobs still queued first.
TEST(serialWorker, postNeverWaitsAndEveryJobRunsInOrder) {
  signal release;
  std::vector<int> ran;  // written by the worker's jobs only
  {
    serialWorker worker;
    std::future<void> posting;
    // Fired first on the way out, so that a failed check never leaves a join waiting.
    const atExit releaseOnExit([&] { release.fire(); });
    posting = std::async(std::launch::async, [&] {
      worker.post([&] {
        release.wait();
        ran.push_back(1);
      });
      worker.post([&] { ran.push_back(2); });
    });
    ASSERT_EQ(posting.wait_for(5s), std::future_status::ready);
    release.fire();
    worker.settle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    worker.post([&] { ran.push_back(3); });
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(taskSet, joinAllWaitsForEveryTaskStartedBeforeIt) {
  signal release;
  std::atomic<int> ran{0};
  taskSet tasks;
  const atExit releaseOnExit([&] { release.fire(); });  // a failed check must not block the join
  for (int i = 0; i < 3; ++i) {
    tasks.start([&] {
      release.wait();
      ++ran;
    });
  }
  EXPECT_EQ(ran.load(), 0);
  release.fire();
  tasks.joinAll();
  EXPECT_EQ(ran.load(), 3);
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
