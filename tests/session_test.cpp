// Two sessions over a connected socket pair, exchanging batches end to end.
#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "net/socket_stream.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// One end of the pairing, with its own directories, UI and session. Member order matters: `ended`
// is declared last and so destroyed first, and a future from std::async waits there for run() to
// return. The session, UI and directories therefore outlast the loop, provided close() has already
// made run() finish.
struct side {
  tempDir files;  // what this side sends
  tempDir inbox;  // where this side saves
  std::shared_ptr<recordingUI> ui = std::make_shared<recordingUI>();
  std::shared_ptr<session> s;
  std::future<error> ended;

  void start() {
    // The lambda holds its own shared_ptr, so the session lives as long as run() does. Without
    // std::launch::async the call could be deferred, and wait_for on `ended` would never report
    // ready.
    ended = std::async(std::launch::async, [s = s] { return s->run(); });
  }
  std::string file(const std::string& name, const std::string& content) {
    writeFile(files.path() / pathFromUtf8(name), content);
    return utf8FromPath(files.path() / pathFromUtf8(name));
  }
  void accept() { ui->answerWith(recordingUI::reply::accept, utf8FromPath(inbox.path())); }
};

// Joins two sessions through a connected socket pair, each with its own recording UI. The loops
// don't start in SetUp: a test calls startBoth() itself, which lets it put a send in flight before
// either side reads.
class sessionPair : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conns = socketPair();
    ASSERT_TRUE(conns.has_value());
    a.s = makeSession(conns->first, protocol1, a.ui);
    b.s = makeSession(conns->second, protocol1, b.ui);
    // Set before start() because receive() reads this pointer on the session's side without taking
    // the UI's lock.
    a.ui->sessionDone = &a.s->done();
    b.ui->sessionDone = &b.s->done();
  }
  void TearDown() override {
    // Closing makes both run() calls return, which the destructors of the `ended` futures wait
    // for. Some tests have already closed a side, so close() has to tolerate a second call.
    a.s->close();
    b.s->close();
  }
  void startBoth() {
    a.start();
    b.start();
  }

  side a;
  side b;
};

// Checks a batch that ended in an orderly way, whether sent, declined or refused as busy: the
// pairing stays usable and no failure is attached. The streamed text is evaluated only when the
// expectation fails, so `failure` is dereferenced only when it holds a value.
void expectEnded(const sendOutcome& outcome, batchEnd kind) {
  EXPECT_EQ(outcome.kind, kind);
  EXPECT_FALSE(outcome.mustReset);
  EXPECT_FALSE(outcome.failure.has_value()) << outcome.failure->text();
}
void expectSuccess(const sendOutcome& outcome) {
  expectEnded(outcome, batchEnd::sent);
}

TEST_F(sessionPair, batchesGoBothWaysAndArriveWhole) {
  startBoth();
  b.accept();
  const std::string big = pattern(600'000, 1);
  const auto sent =
      a.s->send({a.file("empty.bin", ""), a.file("big.bin", big), a.file("报告 v2.txt", "你好")});
  expectSuccess(sent);
  EXPECT_EQ(a.ui->completions(),
            std::vector<std::string>{"发送完成 · 3 个文件已通过 SHA-256 校验"});
  // The receiver completes after its last receipt, which the sender may see first.
  ASSERT_TRUE(eventually([&] { return !b.ui->completions().empty(); }));
  EXPECT_EQ(b.ui->completions(),
            std::vector<std::string>{"接收完成 · 3 个文件已通过 SHA-256 校验"});
  EXPECT_EQ(a.ui->ends(), std::vector<batchEnd>{batchEnd::sent});
  EXPECT_EQ(b.ui->ends(), std::vector<batchEnd>{batchEnd::received});
  // Sizes count bytes, not characters: the two characters of 你好 take three bytes each in UTF-8,
  // hence 6.
  EXPECT_EQ(b.ui->asked(), (std::vector<std::vector<fileInfo>>{
                               {{"empty.bin", 0}, {"big.bin", 600'000}, {"报告 v2.txt", 6}}}));
  // Strings compare as unsigned bytes, so the ASCII names sort before the Chinese one. The exact
  // list also shows that no extra files are left in the inbox.
  EXPECT_EQ(namesIn(b.inbox.path()),
            (std::vector<std::string>{"big.bin", "empty.bin", "报告 v2.txt"}));
  EXPECT_EQ(readFile(b.inbox.path() / "big.bin"), big);
  EXPECT_EQ(readFile(b.inbox.path() / "empty.bin"), "");
  EXPECT_EQ(readFile(b.inbox.path() / pathFromUtf8("报告 v2.txt")), "你好");

  // The empty file is reported once, at 0 bytes; the big one starts at 0 and ends at its size.
  std::vector<std::int64_t> emptyReports;
  std::vector<std::int64_t> bigReports;
  for (const auto& r : b.ui->reports()) {
    EXPECT_EQ(r.label, "接收");
    if (r.file.Name == "empty.bin") emptyReports.push_back(r.done);
    if (r.file.Name == "big.bin") bigReports.push_back(r.done);
  }
  EXPECT_EQ(emptyReports, std::vector<std::int64_t>{0});
  // Fatal, because front() and back() below are undefined on an empty vector; two reports are the
  // minimum for a separate start and end.
  ASSERT_GE(bigReports.size(), 2u);
  EXPECT_EQ(bigReports.front(), 0);
  EXPECT_EQ(bigReports.back(), 600'000);
  // The sender's first report describes the whole batch, not a file: its name field carries the
  // file count and its size is 0.
  const auto waiting = a.ui->reports().front();
  EXPECT_EQ(waiting.label, "等待对方确认");
  EXPECT_EQ(waiting.file, (fileInfo{"3 个文件", 0}));

  // The other way round, over the same pairing.
  a.accept();
  expectSuccess(b.s->send({b.file("back.txt", "reply")}));
  EXPECT_EQ(readFile(a.inbox.path() / "back.txt"), "reply");
  // Side a already recorded one completion for the batch it sent, so the one for receiving is its
  // second.
  ASSERT_TRUE(eventually([&] { return a.ui->completions().size() == 2; }));
  EXPECT_EQ(a.ui->completions().back(), "接收完成 · 1 个文件已通过 SHA-256 校验");
}

TEST_F(sessionPair, fullBatchOf256Files) {
  startBoth();
  b.accept();
  std::vector<std::string> paths;
  for (int i = 0; i < 256; ++i) {
    // Size and seed both vary with i, so every file differs. The last, f255, has 100 + 255 = 355
    // bytes from seed 255, which is what the check below rebuilds.
    paths.push_back(a.file("f" + std::to_string(i), pattern(100 + i, i)));
  }
  expectSuccess(a.s->send(paths));
  const auto saved = namesIn(b.inbox.path());
  ASSERT_EQ(saved.size(), 256u);
  EXPECT_EQ(readFile(b.inbox.path() / "f255"), pattern(355, 255));
  ASSERT_TRUE(eventually([&] { return !b.ui->completions().empty(); }));
  EXPECT_EQ(b.ui->completions(),
            std::vector<std::string>{"接收完成 · 256 个文件已通过 SHA-256 校验"});
}

TEST_F(sessionPair, declinedBatchLeavesNothingAndTheNextOneIsAsked) {
  startBoth();
  b.ui->answerWith(recordingUI::reply::decline);
  const auto path = a.file("x.txt", "content");
  expectEnded(a.s->send({path}), batchEnd::declined);
  EXPECT_EQ(a.ui->completions(), std::vector<std::string>{"对方拒绝了传输"});
  EXPECT_EQ(a.ui->ends(), std::vector<batchEnd>{batchEnd::declined});
  EXPECT_TRUE(namesIn(b.inbox.path()).empty());

  b.accept();
  expectSuccess(a.s->send({path}));
  EXPECT_EQ(namesIn(b.inbox.path()), std::vector<std::string>{"x.txt"});
  // The same path is offered twice and asked about twice: an earlier refusal is not remembered.
  EXPECT_EQ(b.ui->asked().size(), 2u);
}

TEST_F(sessionPair, takenNamesAreNumberedAndNeverOverwritten) {
  startBoth();
  b.accept();
  writeFile(b.inbox.path() / "report.pdf", "old");
  writeFile(b.inbox.path() / "report (1).pdf", "older");
  // Two sources with the same name need separate directories. With report.pdf and report (1).pdf
  // taken, the first arrival becomes (2), and the second has to skip that one too and becomes (3).
  tempDir other;
  writeFile(other.path() / "report.pdf", "second");
  expectSuccess(
      a.s->send({a.file("report.pdf", "first"), utf8FromPath(other.path() / "report.pdf")}));
  EXPECT_EQ(readFile(b.inbox.path() / "report.pdf"), "old");
  EXPECT_EQ(readFile(b.inbox.path() / "report (1).pdf"), "older");
  EXPECT_EQ(readFile(b.inbox.path() / "report (2).pdf"), "first");
  EXPECT_EQ(readFile(b.inbox.path() / "report (3).pdf"), "second");
  EXPECT_EQ(namesIn(b.inbox.path()).size(), 4u);
}

TEST_F(sessionPair, bothOfferingAtOnceEachHearBusy) {
  // Both lists are on the wire before either loop reads, so each side is sending when the
  // other's list arrives.
  const auto pathA = a.file("a.txt", "from a");
  const auto pathB = b.file("b.txt", "from b");
  // send() blocks until the batch ends, so each call needs its own thread while this one waits for
  // both labels and then starts the loops.
  auto sendA = std::async(std::launch::async, [&] { return a.s->send({pathA}); });
  auto sendB = std::async(std::launch::async, [&] { return b.s->send({pathB}); });
  ASSERT_TRUE(
      eventually([&] { return a.ui->sawLabel("等待对方确认") && b.ui->sawLabel("等待对方确认"); }));
  startBoth();
  for (auto* outcome : {&sendA, &sendB}) {
    ASSERT_EQ(outcome->wait_for(10s), std::future_status::ready);
    expectEnded(outcome->get(), batchEnd::peerBusy);
  }
  for (auto* s : {&a, &b}) {
    EXPECT_EQ(s->ui->completions(), std::vector<std::string>{"对方正在处理其他传输"});
    EXPECT_EQ(s->ui->ends(), std::vector<batchEnd>{batchEnd::peerBusy});
    // The busy reply comes from the session itself; neither user is shown a question.
    EXPECT_TRUE(s->ui->asked().empty());
  }
  // Both are idle again: a new batch goes through.
  b.accept();
  expectSuccess(a.s->send({pathA}));
  EXPECT_EQ(readFile(b.inbox.path() / "a.txt"), "from a");
}

TEST_F(sessionPair, closingEndsAPendingQuestionAndBothLoops) {
  startBoth();
  // receive() now blocks until `release` or the session's `done` fires. This test never fires
  // `release`, so only closing b can end the question.
  b.ui->answerWith(recordingUI::reply::holdUntilReleased);
  auto sending = std::async(std::launch::async, [&] { return a.s->send({a.file("x", "1")}); });
  // The UI records the question before it blocks, so this proves the offer has reached b before
  // close() is called.
  ASSERT_TRUE(eventually([&] { return b.ui->asked().size() == 1; }));
  b.s->close();
  ASSERT_EQ(b.ended.wait_for(10s), std::future_status::ready);
  // The side that closes itself ends with `closed`; a side whose peer goes away ends with `eof`,
  // as the last test expects of its receiver.
  EXPECT_TRUE(is(b.ended.get(), errorKind::closed));
  // The sender's side sees the connection end, which closes it and releases the sender.
  ASSERT_EQ(a.ended.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(sending.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(namesIn(b.inbox.path()).empty());
}

#ifdef __linux__
// /proc reports 0 bytes for a file full of text. The sender finds the bytes beyond the size and
// fails without a digest; once it drops the pairing, the receiver keeps nothing of that file.
TEST_F(sessionPair, sourceLongerThanItsSizeIsNotSaved) {
  startBoth();
  b.accept();
  // The good file goes first so that the failure strikes partway through the batch, which is why
  // the message counts 1 of 2 saved.
  const auto sent = a.s->send({a.file("ok.txt", "ok"), "/proc/self/status"});
  EXPECT_TRUE(sent.mustReset);
  ASSERT_TRUE(sent.failure.has_value());
  EXPECT_EQ(sent.failure->text(),
            "发送 status 失败：源文件已变化，请重新选择。配对已结束。已保存 1 / 2 个文件。");
  // mustReset leaves ending the pairing to the caller, so the test closes a itself; b's loop then
  // sees the stream end.
  a.s->close();
  ASSERT_EQ(b.ended.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(is(b.ended.get(), errorKind::eof));
  // The finished file survives the broken batch, while the failed one leaves no partial file
  // behind. No completion is reported to b's UI, even though one file was saved.
  EXPECT_EQ(namesIn(b.inbox.path()), std::vector<std::string>{"ok.txt"});
  EXPECT_TRUE(b.ui->completions().empty());
}
#endif

}  // namespace
}  // namespace sail::testing
