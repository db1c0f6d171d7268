#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <thread>

#include "app/screen.h"
#include "base/scope_exit.h"
#include "tests/app_fakes.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;

// A paired desktop and its screen; `ask` runs `receive` on a message-loop thread of its own.
class screenTest : public ::testing::Test, public desktopFixture {
 protected:
  screenTest() {
    env.table = {interfaceRow("wlan0", {"192.168.1.20/24"})};
    paired = pair(&desktop::host);
    if (paired) ui_ = paired->ui;
  }

  std::future<receiveAnswer> ask(std::vector<fileInfo> files) {
    return std::async(std::launch::async,
                      [ui = ui_, files = std::move(files)] { return ui->receive(files); });
  }

  // Runs the UI queue until `answer` is ready and returns it.
  receiveAnswer await(std::future<receiveAnswer>& answer) {
    EXPECT_TRUE(ui.runUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    return answer.get();
  }

  std::shared_ptr<fakeSession> paired;
  std::shared_ptr<transferUI> ui_;
};

TEST_F(screenTest, AcceptedBatchKeepsBusyUntilComplete) {
  ASSERT_TRUE(paired);
  ui.folderResult = std::optional<std::string>("/srv/in");
  d->chooseFolder();
  ui.answer = [&](const fakeView::box& box) {
    EXPECT_FALSE(box.pickThen);  // busy while the question is open
    return messageAnswer::yes;
  };
  auto answer = ask({{"a.txt", 3}, {"b.bin", 2048}});
  const receiveAnswer got = await(answer);
  EXPECT_TRUE(got.accepted);
  EXPECT_EQ(got.directory, "/srv/in");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "接收文件？");
  EXPECT_EQ(ui.boxes[0].text, "对方请求发送 2 个文件。\na.txt · 3 B\nb.bin · 2.0 KiB");
  EXPECT_EQ(ui.boxes[0].icon, messageIcon::question);
  EXPECT_EQ(ui.boxes[0].buttons, messageButtons::yesNoDefaultNo);
  EXPECT_TRUE(d->busy());
  EXPECT_FALSE(ui.enabled[control::pick]);
  EXPECT_FALSE(ui.enabled[control::folder]);

  ui_->complete(batchEnd::received, "接收完成 · 2 个文件已通过 SHA-256 校验");
  ASSERT_TRUE(ui.runUntil([&] { return !d->busy(); }));
  EXPECT_EQ(ui.texts[control::progressLabel], "接收完成 · 2 个文件已通过 SHA-256 校验");
  EXPECT_EQ(ui.texts[control::detail], "");
  EXPECT_EQ(ui.bar, 1000);
  EXPECT_TRUE(ui.enabled[control::pick]);
}

TEST_F(screenTest, DeclinedBatchReleasesTheControls) {
  ASSERT_TRUE(paired);
  struct decline {
    std::string name;
    messageAnswer answer;
    result<std::optional<std::string>> folder;
  };
  const std::vector<decline> cases = {
      {"No", messageAnswer::no, std::optional<std::string>("/unused")},
      {"Yes, folder dialog cancelled", messageAnswer::yes, std::optional<std::string>()},
      {"Yes, folder dialog failed", messageAnswer::yes, fail("目录对话框失败")},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    ui.folderDialogs.clear();
    ui.answer = [&](const fakeView::box& box) {
      return box.caption == "接收文件？" ? c.answer : messageAnswer::ok;
    };
    ui.folderResult = c.folder;
    auto answer = ask({{"a.txt", 3}});
    const receiveAnswer got = await(answer);
    EXPECT_FALSE(got.accepted) << c.name;
    EXPECT_EQ(got.directory, "") << c.name;
    EXPECT_FALSE(d->busy()) << c.name;
    EXPECT_TRUE(ui.enabled[control::pick]) << c.name;
    EXPECT_TRUE(ui.enabled[control::folder]) << c.name;
    EXPECT_EQ(ui.folderDialogs.size(), c.answer == messageAnswer::yes ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(ui.boxes.back().text, "目录对话框失败");
}

// The save directory is checked before the user is asked: the question says when the batch
// cannot be saved there, with No as its default, and a batch larger than any disk is refused
// without a question.
TEST_F(screenTest, TheQuestionSaysWhenTheSaveDirectoryCannotTakeTheBatch) {
  ASSERT_TRUE(paired);
  ui.folderResult = std::optional<std::string>("/srv/in");
  d->chooseFolder();
  const std::int64_t gib = std::int64_t{1} << 30;
  struct asked {
    const char* name;
    saveRoom room;
    std::string note;
  };
  const std::vector<asked> cases = {
      {"full", {true, 1288490189}, "\n\n保存目录所在磁盘剩余 1.2 GiB，这批文件需要 3.4 GiB。"},
      {"read-only", {false, 4 * gib}, "\n\n无法在保存目录中新建文件（没有写入权限，或磁盘只读）。"},
      {"room enough", {true, 4 * gib}, ""},
  };
  const std::int64_t part = 3650722202 / 2;  // 3.4 GiB in two files
  for (const asked& c : cases) {
    env.room = c.room;
    ui.boxes.clear();
    ui.answer = [](const fakeView::box&) { return messageAnswer::no; };
    auto answer = ask({{"a.bin", part}, {"b.bin", part}});
    EXPECT_FALSE(await(answer).accepted) << c.name;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
    EXPECT_EQ(ui.boxes[0].text,
              "对方请求发送 2 个文件。\na.bin · 1.7 GiB\nb.bin · 1.7 GiB" + c.note)
        << c.name;
    EXPECT_EQ(ui.boxes[0].buttons, messageButtons::yesNoDefaultNo) << c.name;
  }
  EXPECT_EQ(env.roomAsked().back(), "/srv/in");

  ui.boxes.clear();
  auto refused = ask({{"huge.bin", std::numeric_limits<std::int64_t>::max()}});
  EXPECT_FALSE(await(refused).accepted);
  EXPECT_TRUE(ui.boxes.empty()) << "asked about a batch no disk holds";
  EXPECT_EQ(ui.texts[control::progressLabel],
            "这批文件共 8.0 EiB，超出任何磁盘的容量，已拒绝接收。");
  EXPECT_FALSE(d->busy());
  EXPECT_TRUE(ui.enabled[control::pick]);
}

TEST_F(screenTest, YesWithoutDirectoryAsksForOne) {
  ASSERT_TRUE(paired);
  ui.answer = [](const fakeView::box&) { return messageAnswer::yes; };
  ui.folderResult = std::optional<std::string>("/home/u/in");
  auto answer = ask({{"a.txt", 3}});
  const receiveAnswer got = await(answer);
  EXPECT_TRUE(got.accepted);
  EXPECT_EQ(got.directory, "/home/u/in");
  EXPECT_EQ(d->directory(), "/home/u/in");
  EXPECT_EQ(ui.texts[control::directoryLabel], "保存目录 · /home/u/in");
}

TEST_F(screenTest, SessionEndingWhileTheQuestionIsOpenDeclinesAtOnce) {
  ASSERT_TRUE(paired);
  ui.folderResult = std::optional<std::string>("/srv/in");
  d->chooseFolder();
  std::future<receiveAnswer> answer;
  bool returnedWhileOpen = false;
  ui.answer = [&](const fakeView::box& box) {
    if (box.caption != "接收文件？") return messageAnswer::ok;
    (void)paired->ends.tryPut(unexpectedEofError());  // the link breaks while the user reads
    returnedWhileOpen = answer.wait_for(10s) == std::future_status::ready;
    // The session's thread posts its end step after its run has returned; run it while the box
    // is open.
    EXPECT_TRUE(ui.runUntil([&] { return d->currentState() == desktop::state::idle; }));
    return messageAnswer::yes;
  };
  answer = ask({{"a.txt", 3}});
  const receiveAnswer got = await(answer);
  EXPECT_TRUE(returnedWhileOpen);
  EXPECT_EQ(ui.questionsClosed, 1) << "the question stayed on screen";
  EXPECT_FALSE(got.accepted);
  EXPECT_EQ(d->currentState(), desktop::state::idle);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "连接已结束。\n数据在中途意外结束。");
  EXPECT_TRUE(ui.folderDialogs.size() == 1u);  // the late Yes asked for nothing
}

// The session ended before its question came up: nothing is asked.
TEST_F(screenTest, ASessionThatEndedBeforeItsQuestionAsksNothing) {
  ASSERT_TRUE(paired);
  paired->runHoldsItsEnd = true;  // its end reaches the window only after the question's step
  const atExit release([&] { (void)paired->endReleased.tryPut(true); });
  auto answer = ask({{"a.txt", 3}});
  paired->close();
  EXPECT_FALSE(answer.get().accepted);  // returns at once, its question's step still queued
  ui.drain();
  EXPECT_TRUE(
      std::ranges::none_of(ui.boxes, [](const auto& b) { return b.caption == "接收文件？"; }));
}

TEST_F(screenTest, LateAnswerDoesNotTouchTheNextSession) {
  ASSERT_TRUE(paired);
  ui.folderResult = std::optional<std::string>("/srv/in");
  d->chooseFolder();
  std::shared_ptr<fakeSession> next;
  ui.answer = [&](const fakeView::box& box) {
    if (box.caption != "接收文件？") return messageAnswer::ok;
    d->reset();  // "结束配对" while the question is open, then a new pairing that sends
    next = pair(&desktop::host);
    if (next) d->send({"/data/x"});
    return messageAnswer::no;
  };
  auto answer = ask({{"a.txt", 3}});
  EXPECT_FALSE(await(answer).accepted);
  ASSERT_TRUE(next);
  EXPECT_EQ(d->currentState(), desktop::state::paired);
  EXPECT_TRUE(d->busy());  // the new session's batch is still going
  EXPECT_FALSE(ui.enabled[control::pick]);
}

// A drop just after the peer's list arrived: the session refuses the send, and its end arrives
// while the question is open. The batch then accepted still holds the controls.
TEST_F(screenTest, RefusedSendEndingDuringTheQuestionLeavesTheAcceptedBatchBusy) {
  ASSERT_TRUE(paired);
  ui.folderResult = std::optional<std::string>("/srv/in");
  d->chooseFolder();
  d->send({"/data/x"});
  ui.answer = [&](const fakeView::box& box) {
    if (box.caption != "接收文件？") return messageAnswer::ok;
    (void)paired->sendResults.tryPut(
        {.kind = batchEnd::busyHere, .failure = error::plain("当前已有传输正在处理。")});
    EXPECT_TRUE(ui.runUntil([&] { return ui.boxes.size() == 2; }));  // the send's alert
    return messageAnswer::yes;
  };
  auto answer = ask({{"a.txt", 3}});
  EXPECT_TRUE(await(answer).accepted);
  EXPECT_TRUE(d->busy());
  EXPECT_FALSE(ui.enabled[control::pick]);
  EXPECT_FALSE(ui.enabled[control::folder]);

  ui_->complete(batchEnd::received, "接收完成 · 1 个文件已通过 SHA-256 校验");
  ASSERT_TRUE(ui.runUntil([&] { return !d->busy(); }));
  EXPECT_TRUE(ui.enabled[control::folder]);
}

TEST_F(screenTest, ProgressShowsTheFiguresOfTheFileInFlight) {
  ASSERT_TRUE(paired);
  const fileInfo file{"movie.mkv", 4 << 20};
  ui_->progress("正在发送", file, 1 << 20, now - 2s);
  ui.drain();
  EXPECT_EQ(ui.texts[control::progressLabel], "正在发送 · movie.mkv");
  EXPECT_EQ(ui.tips[control::progressLabel], "movie.mkv");
  EXPECT_EQ(ui.bar, 250);
  EXPECT_EQ(ui.texts[control::detail], "25.0%   1.0 MiB / 4.0 MiB   ·   512.0 KiB/s   ·   剩余 6s");

  ui_->progress("等待对方确认", {"empty", 0}, 0, now);
  ui.drain();
  EXPECT_EQ(ui.bar, 0);
  EXPECT_EQ(ui.texts[control::detail], "等待确认或校验");

  ui_->complete(batchEnd::declined, "对方拒绝了传输");
  ui.drain();
  EXPECT_EQ(ui.texts[control::progressLabel], "对方拒绝了传输");
  EXPECT_EQ(ui.tips[control::progressLabel], "");
  EXPECT_EQ(ui.bar, 0);
}

// The bar follows how the batch ended, whatever its text says.
TEST_F(screenTest, OnlyVerifiedBatchesFillTheBar) {
  ASSERT_TRUE(paired);
  const std::vector<std::pair<batchEnd, int>> cases = {
      {batchEnd::sent, 1000},
      {batchEnd::received, 1000},
      {batchEnd::declined, 0},
      {batchEnd::peerBusy, 0},
  };
  for (const auto& [kind, bar] : cases) {
    ui.bar = -1;
    ui_->complete(kind, "结束");
    ui.drain();
    EXPECT_EQ(ui.bar, bar) << static_cast<int>(kind);
    EXPECT_EQ(ui.texts[control::progressLabel], "结束");
  }
}

TEST_F(screenTest, FinishedBatchStaysOnShowAfterThePairingUntilTheNextOne) {
  ASSERT_TRUE(paired);
  const std::string finished = "接收完成 · 2 个文件已通过 SHA-256 校验";
  ui_->complete(batchEnd::received, finished);
  ui.drain();
  (void)paired->ends.tryPut(eofError());  // the peer leaves right after the batch
  ASSERT_TRUE(ui.runUntil([&] { return !ui.boxes.empty(); }));
  EXPECT_EQ(ui.boxes[0].text, "对方已结束配对。");
  EXPECT_EQ(d->currentState(), desktop::state::idle);
  EXPECT_EQ(ui.texts[control::progressLabel], finished);
  EXPECT_EQ(ui.texts[control::detail], "");
  EXPECT_EQ(ui.bar, 1000);

  d->host();  // a new pairing starts from a clean card
  EXPECT_EQ(d->currentState(), desktop::state::hosting);
  EXPECT_EQ(ui.texts[control::progressLabel], "配对后可选择文件，或将文件拖入窗口。");
  EXPECT_EQ(ui.texts[control::detail], "等待传输");
  EXPECT_EQ(ui.bar, 0);
}

// A batch that fails stays on show as a finished one does, in the words its failure has in the
// alert, until the next pairing; so does one whose peer leaves in its middle.
TEST_F(screenTest, FailedBatchStaysOnShowUntilTheNextPairing) {
  struct failedBatch {
    const char* what;
    bool incoming;
    std::optional<error> sessionEnd;  // else the send fails and drops the pairing
    std::string alert;
    std::string card;
  };
  const error full = error::wrap("接收 问候.txt 失败：", error::plain("磁盘满。"));
  const failedBatch cases[] = {
      {"saving fails", true, full, "连接已结束。\n接收 问候.txt 失败：磁盘满。",
       "接收 问候.txt 失败：磁盘满。"},
      {"the sender leaves", true, eofError(), "对方已结束配对。", "对方已结束配对。"},
      {"the source changes", false, std::nullopt, "发送 a 失败：源文件在发送期间已变化。",
       "发送 a 失败：源文件在发送期间已变化。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d->reset();
    ui.boxes.clear();
    paired = pair(&desktop::host);
    ASSERT_TRUE(paired);
    ui_ = paired->ui;
    if (c.incoming) {
      ui.answer = [](const fakeView::box&) { return messageAnswer::yes; };
      ui.folderResult = std::optional<std::string>("/srv/in");
      auto answer = ask({{"问候.txt", 3}});
      ASSERT_TRUE(await(answer).accepted);
      ui.answer = nullptr;
      ui.boxes.clear();
      ui_->progress("接收", {"问候.txt", 3}, 1, now);
    } else {
      d->send({"/data/a"});
      ui_->progress("发送", {"a", 3}, 1, now);
    }
    ui.drain();
    if (c.sessionEnd) {
      (void)paired->ends.tryPut(*c.sessionEnd);
    } else {
      (void)paired->sendResults.tryPut(
          {.kind = batchEnd::failed, .mustReset = true, .failure = error::plain(c.alert)});
    }
    ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == desktop::state::idle; }));
    ui.drain();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.alert);
    EXPECT_EQ(ui.texts[control::progressLabel], c.card);
    EXPECT_EQ(ui.tips[control::progressLabel], c.card);
    EXPECT_EQ(ui.texts[control::detail], "");
    EXPECT_EQ(ui.bar, 0);
  }

  d->host();  // a new pairing starts from a clean card
  EXPECT_EQ(ui.texts[control::progressLabel], "配对后可选择文件，或将文件拖入窗口。");
  EXPECT_EQ(ui.texts[control::detail], "等待传输");
}

// A batch in flight when the user ends the pairing is not kept: it neither ended nor failed.
TEST_F(screenTest, BatchInFlightIsNotKeptAfterThePairing) {
  ASSERT_TRUE(paired);
  ui_->complete(batchEnd::sent, "发送完成 · 1 个文件已通过 SHA-256 校验");
  ui_->progress("接收", {"next.bin", 100}, 50, now);
  ui.drain();
  d->reset();
  EXPECT_EQ(ui.texts[control::progressLabel], "配对后可选择文件，或将文件拖入窗口。");
  EXPECT_EQ(ui.texts[control::detail], "等待传输");
  EXPECT_EQ(ui.bar, 0);
}

TEST_F(screenTest, StepsOfAnEndedSessionChangeNothing) {
  ASSERT_TRUE(paired);
  d->reset();
  const auto before = ui.texts;
  ui_->progress("正在接收", {"late.bin", 100}, 50, now);
  ui_->complete(batchEnd::received, "接收完成 · 1 个文件已通过 SHA-256 校验");
  ui.drain();
  EXPECT_EQ(ui.texts, before);
  EXPECT_EQ(ui.bar, 0);
  EXPECT_FALSE(ui_->receive({{"a.txt", 1}}).accepted);  // closed: returns without the user
}

}  // namespace
}  // namespace sail::testing
