#include "app/screen.h"

#include <chrono>

#include "app/format.h"

namespace sail {

namespace {

constexpr int fullBar = 1000;
// Completion texts that report verified files contain this; only they fill the bar.
constexpr std::string_view verifiedMark = "已通过";

}  // namespace

screen::screen(desktop& d, std::int64_t generation)
    : d_(d), poster_(d.poster()), generation_(generation) {}

void screen::bind(const std::shared_ptr<session>& served) {
  session_ = served;
}

bool screen::current() const {
  const auto served = session_.lock();
  return served && served == d_.session_;
}

receiveAnswer screen::receive(const std::vector<fileInfo>& files) {
  const auto served = session_.lock();
  if (!served) return {};
  // Room for one answer, so the step never waits, even after this call has returned.
  auto answers = std::make_shared<decisionQueue>(1);
  poster_.post([self = shared_from_this(), answers, files] { self->receiveStep(*answers, files); },
               [answers] { answers->tryPut({}); });
  if (waitAny({answers.get(), &served->done()}) != 0) return {};
  const auto answer = answers->tryTake();
  if (!answer || !answer->ok) return {};
  return {.accepted = true, .directory = answer->dir};
}

// Puts exactly one decision into `answers` on every path.
void screen::receiveStep(decisionQueue& answers, const std::vector<fileInfo>& files) {
  if (!current()) {
    answers.tryPut({});
    return;
  }
  d_.busy_ = true;
  d_.receiving_ = true;
  d_.render();
  const messageAnswer answer = d_.view_.messageBox(
      "接收文件？", receiveQuestion(files), messageIcon::question, messageButtons::yesNoDefaultNo);
  // Other steps ran while the box was open; a reset there already cleared `busy`, and a later
  // session's `busy` is not ours to clear.
  if (!current()) {
    answers.tryPut({});
    return;
  }
  if (answer == messageAnswer::yes) {
    if (d_.directory_.empty()) d_.chooseFolder();
    if (!current()) {
      answers.tryPut({});
      return;
    }
    if (!d_.directory_.empty()) {
      answers.tryPut({.dir = d_.directory_, .ok = true});  // busy until complete or reset
      return;
    }
  }
  d_.busy_ = false;
  d_.receiving_ = false;
  answers.tryPut({});
  d_.render();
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
  view& v = d_.view_;
  v.setText(control::progressLabel, label + " · " + file.Name);
  v.setToolTip(control::progressLabel, file.Name);
  if (file.Size == 0) {
    v.setProgress(0);
    v.setText(control::detail, "等待确认或校验");
    return;
  }
  const double elapsed = std::chrono::duration<double>(d_.now_() - start).count();
  const progressFigures figures = transferFigures(file.Size, done, elapsed);
  v.setProgress(figures.bar);
  v.setText(control::detail, figures.detail);
}

void screen::complete(const std::string& text) {
  poster_.post([self = shared_from_this(), text] { self->completeStep(text); });
}

void screen::completeStep(const std::string& text) {
  if (!current()) return;
  view& v = d_.view_;
  v.setText(control::progressLabel, text);
  v.setToolTip(control::progressLabel, "");
  v.setText(control::detail, "");
  v.setProgress(text.find(verifiedMark) != std::string::npos ? fullBar : 0);
  d_.busy_ = false;
  d_.receiving_ = false;
  d_.render();
}

}  // namespace sail
