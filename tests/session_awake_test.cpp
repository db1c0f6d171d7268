// A session holds a request not to sleep for exactly as long as a batch goes either way, and
// lets it go however the batch ends.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "net/socket_stream.h"
#include "session/session.h"
#include "tests/session_support.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

struct awakeSide {
  explicit awakeSide(bool refuse) : blocker(std::make_shared<countingBlocker>(refuse)) {}
  tempDir files;
  tempDir inbox;
  std::shared_ptr<countingBlocker> blocker;
  std::shared_ptr<recordingUI> ui = std::make_shared<recordingUI>();
  std::shared_ptr<session> s;
  std::future<error> ended;
  // The most requests held at any progress report after the first byte moved.
  std::atomic<int> heldWhileMoving = -1;
};

class awakePair : public ::testing::Test {
 protected:
  void open(bool refuse = false) {
    a = std::make_unique<awakeSide>(refuse);
    b = std::make_unique<awakeSide>(refuse);
    auto conns = socketPair();
    ASSERT_TRUE(conns.has_value());
    for (auto [side, conn] : {std::pair{a.get(), conns->first}, {b.get(), conns->second}}) {
      side->s = makeSession(conn, protocol1, side->ui, {}, side->blocker);
      side->ui->sessionDone = &side->s->done();
      side->ui->onProgress = [side](const progressReport& r) {
        if (r.done > 0) side->heldWhileMoving = side->blocker->held();
      };
      side->ended = std::async(std::launch::async, [s = side->s] { return s->run(); });
    }
  }
  void TearDown() override {
    for (auto* side : {a.get(), b.get()}) {
      if (side != nullptr) side->s->close();
    }
  }
  std::string file(const std::string& content) {
    writeFile(a->files.path() / "f.bin", content);
    return (a->files.path() / "f.bin").string();
  }
  // Each side asked once and holds nothing any more.
  void expectReleasedOnBothSides() {
    for (auto* side : {a.get(), b.get()}) {
      EXPECT_TRUE(eventually([&] { return side->blocker->held() == 0; }));
      EXPECT_EQ(side->blocker->asked(), 1);
    }
  }

  std::unique_ptr<awakeSide> a;
  std::unique_ptr<awakeSide> b;
};

TEST_F(awakePair, heldWhileTheFilesMoveAndReleasedWhenTheBatchIsDone) {
  open();
  b->ui->answerWith(recordingUI::reply::accept, b->inbox.path().string());
  EXPECT_EQ(a->s->send({file(pattern(600'000, 3))}).kind, batchEnd::sent);
  ASSERT_TRUE(eventually([&] { return !b->ui->completions().empty(); }));
  EXPECT_EQ(a->heldWhileMoving, 1);
  EXPECT_EQ(b->heldWhileMoving, 1);
  expectReleasedOnBothSides();

  // The next batch asks again.
  EXPECT_EQ(a->s->send({file("again")}).kind, batchEnd::sent);
  EXPECT_EQ(a->blocker->asked(), 2);
  EXPECT_EQ(a->blocker->held(), 0);
}

TEST_F(awakePair, heldWhileTheReceiverIsAskedAndReleasedWhenItDeclines) {
  open();
  b->ui->answerWith(recordingUI::reply::holdUntilReleased);
  auto sending = std::async(std::launch::async, [&] { return a->s->send({file("x")}); });
  ASSERT_TRUE(eventually([&] { return b->ui->asked().size() == 1; }));
  EXPECT_EQ(a->blocker->held(), 1);
  EXPECT_EQ(b->blocker->held(), 1);
  b->ui->release.fire();
  ASSERT_EQ(sending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(sending.get().kind, batchEnd::declined);
  expectReleasedOnBothSides();
}

TEST_F(awakePair, releasedWhenTheBatchFails) {
  open();
  // A save folder that does not exist ends the receiving side's batch with an error.
  b->ui->answerWith(recordingUI::reply::accept, (b->inbox.path() / "gone").string());
  const sendOutcome outcome = a->s->send({file(pattern(300'000, 4))});
  EXPECT_EQ(outcome.kind, batchEnd::failed);
  ASSERT_EQ(b->ended.wait_for(10s), std::future_status::ready);
  expectReleasedOnBothSides();
}

TEST_F(awakePair, releasedWhenTheSessionIsClosedDuringTheBatch) {
  open();
  b->ui->answerWith(recordingUI::reply::holdUntilReleased);
  auto sending = std::async(std::launch::async, [&] { return a->s->send({file("x")}); });
  ASSERT_TRUE(eventually([&] { return b->blocker->held() == 1 && a->blocker->held() == 1; }));
  // "结束配对" on the asked side ends its question; the sender hears the connection end.
  b->s->close();
  // Declined or failed, depending on whether the closing side's "no" got out first.
  ASSERT_EQ(sending.wait_for(10s), std::future_status::ready);
  expectReleasedOnBothSides();
}

TEST_F(awakePair, aRefusedRequestLeavesTheBatchAlone) {
  open(/*refuse=*/true);
  b->ui->answerWith(recordingUI::reply::accept, b->inbox.path().string());
  EXPECT_EQ(a->s->send({file("content")}).kind, batchEnd::sent);
  EXPECT_EQ(readFile(b->inbox.path() / "f.bin"), "content");
  expectReleasedOnBothSides();
}

}  // namespace
}  // namespace sail::testing
