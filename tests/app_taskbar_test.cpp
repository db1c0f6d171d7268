// What the system shows of a transfer outside the window: the taskbar's state at each moment of a
// batch, and the request for attention when an incoming batch waits for an answer.
#include <gtest/gtest.h>

#include <future>

#include "app/taskbar.h"
#include "session/texts.h"
#include "tests/app_fakes.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

TEST(taskbar, FollowsTheMomentsOfABatch) {
  const taskbarState none{};
  struct row {
    const char* name;
    batchMoment moment;
    taskbarState expected;
  };
  const std::vector<row> rows = {
      {"no batch", noBatch{}, none},
      {"waiting for the answer",
       batchProgress{.size = 0, .thousandths = 0},
       {taskbarMode::indeterminate, 0}},
      {"first byte", batchProgress{.size = 10, .thousandths = 0}, {taskbarMode::normal, 0}},
      {"a quarter", batchProgress{.size = 4 << 20, .thousandths = 250}, {taskbarMode::normal, 250}},
      {"whole file", batchProgress{.size = 1, .thousandths = 1000}, {taskbarMode::normal, 1000}},
      {"bar past its end",
       batchProgress{.size = 1, .thousandths = 1200},
       {taskbarMode::normal, 1000}},
      {"sent", batchEnded{batchEnd::sent}, none},
      {"received", batchEnded{batchEnd::received}, none},
      {"declined", batchEnded{batchEnd::declined}, none},
      {"peer busy", batchEnded{batchEnd::peerBusy}, none},
      {"refused here", batchEnded{batchEnd::busyHere}, none},
      {"failed", batchEnded{batchEnd::failed}, {taskbarMode::error, 1000}},
  };
  for (const row& r : rows) EXPECT_EQ(taskbarFor(r.moment), r.expected) << r.name;
}

class taskbarDesktop : public ::testing::Test, public desktopFixture {
 protected:
  taskbarDesktop() {
    env.table = {interfaceRow("wlan0", {"192.168.1.20/24"})};
    paired = pair(&desktop::host);
  }
  std::shared_ptr<fakeSession> paired;
};

TEST_F(taskbarDesktop, ShowsTheFileInFlightAndClearsAtTheEnd) {
  ASSERT_TRUE(paired);
  d->send({"/data/movie.mkv"});
  paired->ui->progress("等待对方确认", {"1 个文件", 0}, 0, now);
  paired->ui->progress("发送", {"movie.mkv", 4 << 20}, 1 << 20, now - 2s);
  paired->ui->complete(batchEnd::sent, "发送完成 · 1 个文件已通过 SHA-256 校验");
  ui.drain();
  ASSERT_GE(ui.taskbar.size(), 3u);
  const std::vector<taskbarState> last(ui.taskbar.end() - 3, ui.taskbar.end());
  EXPECT_EQ(last, (std::vector<taskbarState>{
                      {taskbarMode::indeterminate, 0}, {taskbarMode::normal, 250}, {}}));
}

// A failure that cuts a batch short shows the error state while its box is open, and clears it
// when the box closes; a failure with no batch under way leaves the taskbar alone.
TEST_F(taskbarDesktop, AFailedBatchIsMarkedWhileItsFailureIsShown) {
  ASSERT_TRUE(paired);
  d->send({"/data/x"});
  paired->ui->progress("发送", {"x", 100}, 50, now);
  ASSERT_TRUE(paired->sendResults.tryPut(
      {.kind = batchEnd::failed, .mustReset = true, .failure = error::plain("发送 x 失败：断开")}));
  ASSERT_TRUE(ui.runUntil([&] { return ui.boxes.size() == 1; }));
  EXPECT_EQ(ui.boxes[0].taskbarThen, (taskbarState{taskbarMode::error, 1000}));
  EXPECT_EQ(ui.taskbarNow(), taskbarState{});

  // Paired again; the peer goes away while nothing moves.
  auto next = pair(&desktop::host);
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->ends.tryPut(eofError()));
  ASSERT_TRUE(ui.runUntil([&] { return ui.boxes.size() == 2; }));
  EXPECT_EQ(ui.boxes[1].taskbarThen, taskbarState{});
}

TEST_F(taskbarDesktop, ASessionEndingInTheMiddleOfABatchIsMarked) {
  ASSERT_TRUE(paired);
  ui.folderResult = std::optional<std::string>("/srv/in");
  d->chooseFolder();
  ui.answer = [](const fakeView::box&) { return messageAnswer::yes; };
  auto answered = std::async(std::launch::async, [ui = paired->ui] {
    return ui->receive({{"big.bin", 1 << 20}});
  });
  ASSERT_TRUE(ui.runUntil([&] { return answered.wait_for(0s) == std::future_status::ready; }));
  ASSERT_TRUE(answered.get().accepted);
  paired->ui->progress("接收", {"big.bin", 1 << 20}, 1 << 19, now - 1s);
  ASSERT_TRUE(paired->ends.tryPut(eofError()));
  ASSERT_TRUE(ui.runUntil([&] { return ui.boxes.size() == 2; }));
  EXPECT_EQ(ui.boxes[1].text, texts::peerEnded);  // the peer went away mid-batch
  EXPECT_EQ(ui.boxes[1].taskbarThen, (taskbarState{taskbarMode::error, 1000}));
  EXPECT_EQ(ui.taskbarNow(), taskbarState{});
}

TEST_F(taskbarDesktop, AnIncomingBatchAsksForAttentionBeforeItsQuestion) {
  ASSERT_TRUE(paired);
  ui.answer = [](const fakeView::box&) { return messageAnswer::no; };
  auto answered = std::async(std::launch::async, [ui = paired->ui] {
    return ui->receive({{"a.txt", 3}});
  });
  ASSERT_TRUE(ui.runUntil([&] { return answered.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(ui.attentionAt, std::vector<std::size_t>{0});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "接收文件？");

  // An outgoing batch asks for nothing.
  d->send({"/data/x"});
  paired->ui->progress("发送", {"x", 100}, 50, now);
  ui.drain();
  EXPECT_EQ(ui.attentionAt.size(), 1u);
}

}  // namespace
}  // namespace sail::testing
