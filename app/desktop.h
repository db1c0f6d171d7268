// The state machine behind the main window. Every operation runs on the UI thread; pairing, the
// session's message loop and sending run on background threads whose results come back as steps
// posted through `view::post`, each of which first checks that it still belongs to the state
// that started it (pairing results by `generation`, session results by being `current`).
//
// States, derived from three fields:
//   Idle     no pairing attempt, no session          status "未连接"
//   Hosting  attempt in progress, key on show        status "等待对方"
//   Joining  attempt in progress, no key of our own  status "正在连接"
//   Paired   a session                               status "已连接"
// `reset` is the only way back to Idle.
//
// Lifetime. The view and the environment must outlive the desktop, and the desktop must be
// destroyed on the UI thread outside its own operations and steps (after the message loop has
// returned). The destructor cancels the pairing attempt, closes the session and joins every
// background thread; it does not touch the view. Steps that are still queued in the view when
// the desktop goes away are harmless: each holds a weak reference to the desktop's life and does
// nothing once it has expired (a pairing step only closes the connection it carries). A view may
// also drop steps after its window has closed. Background threads never wait for the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/layers.h"
#include "app/screen_owner.h"
#include "app/step_poster.h"
#include "app/view.h"
#include "base/cancel.h"
#include "base/clock.h"
#include "base/tasks.h"
#include "pairing/guest.h"
#include "pairing/host.h"
#include "session/session.h"
#include "session/stay_awake.h"

namespace sail {

class desktop final : public screenOwner {
 public:
  enum class state { idle, hosting, joining, paired };
  using monotonicClock = std::function<timePoint()>;

  // The program's desktop: standard layers with `options`.
  desktop(view& v, const environment& env, desktopOptions options = {});
  // `now` is the clock of the transfer figures.
  desktop(view& v, const environment& env, std::unique_ptr<layers> below,
          monotonicClock now = &clock::now);
  ~desktop() override;
  desktop(const desktop&) = delete;
  desktop& operator=(const desktop&) = delete;

  // Start-up once the window is built: the default save directory (the environment's
  // `downloadsDirectory` when it is a directory), the idle texts, the directory line, the mode
  // help and the controls.
  void start();

  // Operations wired to the window's events.
  void render();
  void reset();
  void showMode();
  void openSettings();
  void host();
  void connect();  // does nothing unless Idle, so Enter in the key box may call it directly
  void copyInvite();
  // The key box's text changed: its tooltip shows the key in groups of four.
  void keyEdited();
  void chooseFolder();
  void chooseFiles();
  void send(const std::vector<std::string>& paths);  // files chosen or dropped
  void showDirectory();
  void alert(const error& e);
  // The action offered while Hosting when the firewall keeps guests out.
  void fixFirewall();

  [[nodiscard]] state currentState() const;
  [[nodiscard]] bool busy() const { return busy_; }
  [[nodiscard]] std::int64_t generation() const { return generation_; }
  [[nodiscard]] const std::string& directory() const { return directory_; }

  // What the session's screen asks of the desktop, on the UI thread.
  [[nodiscard]] bool isCurrent(const std::shared_ptr<session>& s) const override;
  void incomingBegins() override;
  void batchEnds() override;
  void transferShows(bool outcome) override;
  [[nodiscard]] saveRoom saveRoomNow() const override;
  [[nodiscard]] std::string directoryOrAsk() override;

 private:
  bool pairing() const { return cancel_.has_value() && !session_; }
  void showIdleTexts();     // the pairing's part of Idle
  void showIdleTransfer();  // the transfer card's part of Idle
  // Whether guests can get through the firewall, checked on a background thread; the answer
  // goes where the host's waiting text is.
  void checkReachability(std::optional<firewallFix> fix = std::nullopt);
  // `fixOffered`: the verdict's mending can be applied from here.
  void reachChecked(std::int64_t attempt, const reachVerdict& verdict, bool fixOffered);
  void clearReachability();
  // `alert`; when a batch failed (`failedBatch`, the failure as the batch tells it), the transfer
  // card shows it until the next pairing, and the taskbar while the box is open.
  void alertFailure(const error& e, const std::optional<error>& failedBatch);
  void showFailedBatch(const error& failure);
  // Posted steps.
  void connected(std::int64_t attempt, result<pairedLink> outcome);
  void sessionEnded(const std::shared_ptr<session>& ended, const error& cause);
  // `cutShort`: the session had ended by the time the send returned.
  void sendEnded(const std::shared_ptr<session>& sender, const sendOutcome& outcome, bool cutShort);
  stepPoster poster() const { return {view_, life_}; }
  // Runs `attempt` on a background thread and posts `connected` with its result.
  void startPairing(std::function<result<pairedLink>(const token&)> attempt, const token& tok);

  view& view_;
  const environment& env_;
  std::unique_ptr<layers> layers_;
  monotonicClock now_;

  std::string directory_;
  std::string invite_;
  std::optional<canceller> cancel_;
  std::shared_ptr<session> session_;  // `current`
  std::int64_t generation_ = 0;
  bool busy_ = false;
  // An incoming batch is being confirmed or received (the screen keeps it). The end of a send
  // that the session refused meanwhile leaves `busy` to it.
  bool receiving_ = false;
  bool outcomeShown_ = false;  // the transfer card shows how the last batch ended
  // A send of the current session is in flight. Its batch's outcome is posted from the sending
  // thread, and the session's end from another one, so the end may arrive first; it then waits
  // in `endWhileSending_` until the send has returned, so that the outcome is shown before it.
  bool sending_ = false;
  std::optional<error> endWhileSending_;
  // While Hosting: the addresses in the key, the waiting text, and the firewall's mending.
  std::vector<ipv4> hosted_;
  std::string waitingHelp_;
  std::optional<firewallFix> fix_;
  bool reachShown_ = false;  // the help line's tooltip was set
  bool fixShown_ = false;    // the firewall button is on show

  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
  taskSet tasks_;
};

}  // namespace sail
