// The command line's side of a session: shows incoming batches and asks y/N (or accepts them
// at once), prints progress, and tells the front end when batches end.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/cli/console.h"
#include "app/cli/lines.h"
#include "app/save_room.h"
#include "base/signal.h"
#include "session/transfer_ui.h"

namespace sail::cli {

struct receivePolicy {
  bool acceptAll = false;  // accept without asking
  std::string directory;   // absolute save directory; empty when there is none
};

class terminalUI final : public transferUI {
 public:
  // What is known of the room in a save directory.
  using roomSource = std::function<saveRoom(const std::string&)>;

  // `answers` may be null: every batch is then declined unless `acceptAll` is set. `roomOf`
  // may be null: nothing is then known of the save directory before a batch is accepted.
  terminalUI(console& out, lineSource* answers, receivePolicy policy, roomSource roomOf = {});

  // The session's end signal; must be set before the session runs.
  void attach(const signal& sessionDone) { sessionDone_ = &sessionDone; }

  receiveAnswer receive(const std::vector<fileInfo>& files) override;
  void progress(const std::string& label, const fileInfo& file, std::int64_t done,
                timePoint start) override;
  void complete(batchEnd kind, const std::string& text) override;

  // Fired when the first incoming batch has been received completely.
  const signal& firstBatchReceived() const { return firstReceived_; }
  // A signal that fires when the next incoming batch ends, received or declined. Take it before
  // the event that may lead to that batch.
  std::shared_ptr<const signal> nextIncomingEnd();
  // True from the arrival of an incoming batch until it has ended.
  bool incomingInProgress();

 private:
  // `room`: the check of the batch against the save directory.
  receiveAnswer decide(const roomCheck& room);
  [[nodiscard]] roomCheck roomFor(const std::vector<fileInfo>& files) const;
  void endIncoming();  // under mu_

  console& out_;
  lineSource* answers_;
  const receivePolicy policy_;
  const roomSource roomOf_;
  const signal* sessionDone_ = nullptr;
  signal firstReceived_;

  std::mutex mu_;
  bool incoming_ = false;  // an incoming batch is being asked about or received
  std::shared_ptr<signal> incomingEnd_ = std::make_shared<signal>();
};

}  // namespace sail::cli
