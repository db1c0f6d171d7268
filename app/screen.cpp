#include "app/screen.h"

#include <chrono>

#include "app/format.h"
#include "app/save_room.h"
#include "app/taskbar.h"

namespace sail {

namespace {

constexpr int fullBar = 1000;

}  // namespace

screen::screen(screenOwner& owner, view& v, stepPoster poster, std::function<timePoint()> now)
    : owner_(owner), view_(v), poster_(poster), now_(std::move(now)) {}

void screen::bind(const std::shared_ptr<session>& served) {
  session_ = served;
}

bool screen::current() const {
  return owner_.isCurrent(session_.lock());
}

receiveAnswer screen::receive(const std::vector<fileInfo>& files) {
  const auto served = session_.lock();
  if (!served) return {};
  // Room for one answer, so the step never waits, even after this call has returned.
  auto answers = std::make_shared<decisionQueue>(1);
  poster_.post([self = shared_from_this(), answers, files] { self->receiveStep(*answers, files); },
               [answers] { answers->tryPut({}); });
  if (waitAny({answers.get(), &served->done()}) != 0) {
    // The session ended while the user was being asked: the question goes with it.
    poster_.post([self = shared_from_this()] { self->questionOutlived(); });
    return {};
  }
  const auto answer = answers->tryTake();
  if (!answer || !answer->ok) return {};
  return {.accepted = true, .directory = answer->dir};
}

// Puts exactly one decision into `answers` on every path.
void screen::receiveStep(decisionQueue& answers, const std::vector<fileInfo>& files) {
  // A session that ended before its question came up asks nothing.
  const auto served = session_.lock();
  if (!current() || served->done().fired()) {
    answers.tryPut({});
    return;
  }
  // Checked before the user is asked; a batch that no disk holds is refused without asking,
  // and shown as a batch that ended.
  const roomCheck room = checkRoom(owner_.saveRoomNow(), files);
  if (room.verdict == roomVerdict::impossible) {
    answers.tryPut({});
    completeStep(batchEnd::declined, room.text);
    return;
  }
  owner_.incomingBegins();
  view_.requestAttention();
  asking_ = true;
  std::string question = receiveQuestion(files);
  if (!room.text.empty()) question += "\n\n" + room.text;
  const messageAnswer answer = view_.messageBox("接收文件？", question, messageIcon::question,
                                                messageButtons::yesNoDefaultNo);
  asking_ = false;
  // Other steps ran while the box was open; a reset there already cleared `busy`, and a later
  // session's `busy` is not ours to clear.
  if (!current()) {
    answers.tryPut({});
    return;
  }
  if (answer == messageAnswer::yes) {
    std::string dir = owner_.directoryOrAsk();
    if (!current()) {
      answers.tryPut({});
      return;
    }
    if (!dir.empty()) {
      answers.tryPut({.dir = std::move(dir), .ok = true});  // busy until complete or reset
      return;
    }
  }
  owner_.batchEnds();
  answers.tryPut({});
}

void screen::questionOutlived() {
  if (asking_) view_.closeQuestion();
}

void screen::progress(const std::string& label, const fileInfo& file, std::int64_t done,
                      timePoint start) {
  poster_.post([self = shared_from_this(), label, file, done, start] {
    self->progressStep(label, file, done, start);
  });
}

void screen::progressStep(const std::string& label, const fileInfo& file, std::int64_t done,
                          timePoint start) {
  if (!current()) return;
  owner_.transferShows(false);
  view& v = view_;
  v.setText(control::progressLabel, label + " · " + file.Name);
  v.setToolTip(control::progressLabel, file.Name);
  if (file.Size == 0) {
    v.setProgress(0);
    v.setText(control::detail, "等待确认或校验");
    v.showTaskbar(taskbarFor(batchProgress{.size = 0, .thousandths = 0}));
    return;
  }
  const double elapsed = std::chrono::duration<double>(now_() - start).count();
  const progressFigures figures = transferFigures(file.Size, done, elapsed);
  v.setProgress(figures.bar);
  v.setText(control::detail, figures.detail);
  v.showTaskbar(taskbarFor(batchProgress{.size = file.Size, .thousandths = figures.bar}));
}

void screen::complete(batchEnd kind, const std::string& text) {
  poster_.post([self = shared_from_this(), kind, text] { self->completeStep(kind, text); });
}

void screen::completeStep(batchEnd kind, const std::string& text) {
  if (!current()) return;
  view& v = view_;
  v.setText(control::progressLabel, text);
  v.setToolTip(control::progressLabel, "");
  v.setText(control::detail, "");
  const bool verified = kind == batchEnd::sent || kind == batchEnd::received;
  v.setProgress(verified ? fullBar : 0);
  owner_.transferShows(true);
  v.showTaskbar(taskbarFor(batchEnded{kind}));
  owner_.batchEnds();
}

}  // namespace sail
