/*
 * Answers incoming batches on the terminal and prints progress and results. receive checks the
 * room in the save directory, then decides by policy or by asking; a declined batch ends there, an
 * accepted one stays in progress until complete reports it received. mu_ guards the incoming flag
 * and the end signal, which change together when a batch ends.
 */
#include "app/cli/terminal_ui.h"

#include <utility>

#include "app/cli/choices.h"

namespace sail::cli {

terminalUI::terminalUI(console& out, lineSource* answers, receivePolicy policy, roomSource roomOf)
    : out_(out), answers_(answers), policy_(std::move(policy)), roomOf_(std::move(roomOf)) {}

receiveAnswer terminalUI::receive(const std::vector<fileInfo>& files) {
  {
    std::lock_guard lock(mu_);
    incoming_ = true;
  }
  out_.line(batchText(files));
  // Runs without mu_: the question may wait long, and incomingInProgress and nextIncomingEnd must
  // not block meanwhile.
  receiveAnswer answer = decide(roomFor(files));
  if (!answer.accepted) {
    std::lock_guard lock(mu_);
    endIncoming();
  }
  return answer;
}

void terminalUI::endIncoming() {
  incoming_ = false;
  // Holders of the old pointer see their signal fired, while later callers of nextIncomingEnd get
  // a fresh one for the next batch.
  incomingEnd_->fire();
  incomingEnd_ = std::make_shared<signal>();
}

bool terminalUI::incomingInProgress() {
  std::lock_guard lock(mu_);
  return incoming_;
}

roomCheck terminalUI::roomFor(const std::vector<fileInfo>& files) const {
  // Without a room source or a directory, checkRoom gets a default saveRoom, meaning nothing is
  // known.
  const bool known = roomOf_ && !policy_.directory.empty();
  return checkRoom(known ? roomOf_(policy_.directory) : saveRoom{}, files);
}

// A batch that cannot be saved is declined by --accept, and its reason printed before the
// question otherwise.
receiveAnswer terminalUI::decide(const roomCheck& room) {
  if (room.verdict == roomVerdict::impossible) {
    out_.line(room.text);
    return {};
  }
  if (policy_.directory.empty()) {
    out_.line("没有可用的保存目录，已拒绝接收。请用 --dir 指定保存目录。");
    return {};
  }
  if (policy_.acceptAll && room.verdict != roomVerdict::fits) {
    out_.line(room.text + "已拒绝接收。");
    return {};
  }
  if (!room.text.empty()) out_.line(room.text);
  if (policy_.acceptAll) {
    out_.line("已自动接收，保存到 " + printable(policy_.directory));
    return {true, policy_.directory};
  }
  if (answers_ == nullptr) {
    out_.line("无法询问是否接收，已拒绝。可用 --accept 直接接收。");
    return {};
  }
  out_.ask("接收这些文件吗？[y/N] ");
  std::optional<std::string> typed;
  // The session's end also ends the wait for an answer; getting no line counts as declining.
  if (sessionDone_ != nullptr) {
    typed = answers_->next({sessionDone_});
  } else {
    typed = answers_->next({});
  }
  if (!typed) {
    out_.line("");
    return {};
  }
  if (!acceptsBatch(*typed)) {
    out_.line("已拒绝接收。");
    return {};
  }
  return {true, policy_.directory};
}

void terminalUI::progress(const std::string& label, const fileInfo& file, std::int64_t done,
                          timePoint start) {
  const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
  out_.progress(progressLine(label, file, done, elapsed));
}

void terminalUI::complete(batchEnd kind, const std::string& text) {
  out_.line(text);
  // Other kinds, such as batchEnd::sent, leave the incoming state alone.
  if (kind != batchEnd::received) return;
  std::lock_guard lock(mu_);
  firstReceived_.fire();
  endIncoming();
}

std::shared_ptr<const signal> terminalUI::nextIncomingEnd() {
  std::lock_guard lock(mu_);
  return incomingEnd_;
}

}  // namespace sail::cli
