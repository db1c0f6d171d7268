// The window's side of one session: shows the session's questions and progress in the desktop's
// main window. The session calls it from its own threads; every call becomes a step posted to
// the UI thread, and every step first checks that its session is still the desktop's current
// one, so nothing of an ended pairing reaches the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screen_owner.h"
#include "app/step_poster.h"
#include "app/view.h"
#include "base/channel.h"
#include "base/clock.h"
#include "session/session.h"
#include "session/transfer_ui.h"

namespace sail {

class screen final : public transferUI, public std::enable_shared_from_this<screen> {
 public:
  // Made on the UI thread by the desktop's `connected` step, with the desktop's window, poster
  // and the clock of the transfer figures.
  screen(screenOwner& owner, view& v, stepPoster poster, std::function<timePoint()> now);

  // The session this screen serves; set on the UI thread right after the session is made. The
  // screen holds it weakly: the session owns the screen.
  void bind(const std::shared_ptr<session>& served);

  // Blocks the message loop until the user has answered or the session has ended.
  receiveAnswer receive(const std::vector<fileInfo>& files) override;
  void progress(const std::string& label, const fileInfo& file, std::int64_t done,
                timePoint start) override;
  void complete(batchEnd kind, const std::string& text) override;

 private:
  // The user's answer to one incoming batch; the declined answer is the empty one.
  struct decision {
    std::string dir;
    bool ok = false;
  };
  using decisionQueue = channel<decision>;

  bool current() const;  // UI thread
  void receiveStep(decisionQueue& answers, const std::vector<fileInfo>& files);
  // The session ended while its question was open.
  void questionOutlived();
  void progressStep(const std::string& label, const fileInfo& file, std::int64_t done,
                    timePoint start);
  void completeStep(batchEnd kind, const std::string& text);

  screenOwner& owner_;
  view& view_;
  stepPoster poster_;
  std::function<timePoint()> now_;
  std::weak_ptr<session> session_;
  bool asking_ = false;  // the question is on screen (UI thread)
};

}  // namespace sail
