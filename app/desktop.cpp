#include "app/desktop.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "app/host_addresses.h"
#include "app/key_help.h"
#include "app/screen.h"
#include "app/taskbar.h"
#include "base/system_words.h"
#include "base/utf8_path.h"
#include "pairing/invitation.h"
#include "session/texts.h"

namespace sail {

namespace {

const char* const productName = "帆影速递";

struct modeFacts {
  std::string_view help;
  settingsPage page;
  bool settingsShown;
};

// Item i of the mode list stands for connectionMode i.
const modeFacts modes[] = {
    {"让两台电脑接入同一个路由器或交换机，支持有线和无线混用。", settingsPage::network, false},
    {"让两台电脑加入同一个手机或便携热点。启用热点后再生成密钥。", settingsPage::network, true},
    {words::ethernetModeHelp, settingsPage::ethernet, true},
    {words::bluetoothModeHelp, settingsPage::bluetooth, true},
};
constexpr int modeCount = static_cast<int>(std::size(modes));

// The selected mode; an index outside the list counts as the first item.
connectionMode selectedMode(const view& v) {
  const int index = v.modeIndex();
  return connectionMode(index >= 0 && index < modeCount ? index : 0);
}

// The peer closed the connection or said goodbye: the pairing ended as pairings do, with no
// fault to report.
bool endedByPeer(const error& cause) {
  return cause.kind() == errorKind::eof || cause.kind() == errorKind::peerEnded;
}

}  // namespace

desktop::desktop(view& v, const environment& env, desktopOptions options)
    : desktop(v, env, standardLayers(env, std::move(options))) {}

desktop::desktop(view& v, const environment& env, std::unique_ptr<layers> below, monotonicClock now)
    : view_(v), env_(env), layers_(std::move(below)), now_(std::move(now)) {}

desktop::~desktop() {
  life_.reset();
  ++generation_;
  if (cancel_) cancel_->cancel();
  if (session_) session_->close();
  cancel_.reset();
  session_.reset();
  tasks_.joinAll();
}

void desktop::start() {
  const std::string downloads = env_.downloadsDirectory();
  std::error_code ec;
  if (!downloads.empty() && std::filesystem::is_directory(pathFromUtf8(downloads), ec))
    directory_ = downloads;
  showIdleTexts();
  showIdleTransfer();
  showDirectory();
  showMode();
  render();
}

desktop::state desktop::currentState() const {
  if (session_) return state::paired;
  if (!cancel_) return state::idle;
  return invite_.empty() ? state::joining : state::hosting;
}

void desktop::render() {
  const bool paired = session_ != nullptr;
  const bool idle = !paired && !pairing();
  const std::pair<control, bool> rules[] = {
      {control::create, idle},
      {control::join, idle},
      {control::mode, idle},
      {control::settings, idle},
      {control::disconnect, !idle},
      {control::copy, !invite_.empty()},
      {control::pick, paired && !busy_},
      {control::folder, !busy_},
  };
  // Everything the new state enables comes first: a focused control that is disabled hands the
  // focus on to the next enabled one, and that must be found among the controls of the new state.
  for (const auto& [c, on] : rules) {
    if (on) view_.setEnabled(c, true);
  }
  view_.setReadOnly(control::code, !idle);
  for (const auto& [c, on] : rules) {
    if (!on) view_.setEnabled(c, false);
  }
}

void desktop::reset() {
  ++generation_;  // before anything ends, so late results of the attempt find it changed
  if (cancel_) {
    cancel_->cancel();
    cancel_.reset();
  }
  if (session_) {
    session_->close();
    session_.reset();
  }
  invite_.clear();
  busy_ = false;
  receiving_ = false;
  sending_ = false;
  endWhileSending_.reset();
  clearReachability();
  showIdleTexts();
  // A finished batch stays on show after the pairing, so a user who was away still sees how it
  // ended; the next pairing clears it.
  if (!outcomeShown_) showIdleTransfer();
  render();
}

void desktop::showIdleTexts() {
  view_.setText(control::code, "");
  keyEdited();
  view_.setText(control::status, "未连接");
  view_.setText(control::pairHelp, "一台电脑生成密钥，另一台电脑粘贴密钥并连接。");
}

void desktop::showIdleTransfer() {
  outcomeShown_ = false;
  view_.setText(control::progressLabel, "配对后可选择文件，或将文件拖入窗口。");
  view_.setToolTip(control::progressLabel, "");
  view_.setText(control::detail, "等待传输");
  view_.setProgress(0);
  view_.showTaskbar(taskbarFor(noBatch{}));
}

void desktop::showMode() {
  const modeFacts& facts = modes[static_cast<int>(selectedMode(view_))];
  view_.setText(control::modeHelp, std::string(facts.help));
  view_.setToolTip(control::modeHelp, std::string(facts.help));
  view_.setVisible(control::settings, facts.settingsShown);
}

void desktop::openSettings() {
  const modeFacts& facts = modes[static_cast<int>(selectedMode(view_))];
  if (auto opened = view_.openSettings(facts.page); !opened) alert(opened.error());
}

void desktop::host() {
  if (currentState() != state::idle) return;
  const connectionMode mode = selectedMode(view_);
  auto found = hostAddresses(mode, env_.interfaces());
  if (!found) return alert(found.error());
  const std::vector<ipv4> addresses = std::move(*found);

  canceller attempt = canceller::derive(token());
  auto offer = layers_->listen(attempt.tok(), addresses, mode);
  if (!offer) {
    attempt.cancel();
    return alert(offer.error());
  }
  cancel_ = attempt;
  showIdleTransfer();
  invite_ = code(offer->inv);
  view_.setText(control::code, invite_);
  keyEdited();
  view_.setText(control::status, "等待对方");
  waitingHelp_ = mode == connectionMode::modeBluetooth
                     ? "蓝牙服务已开启。请让对方在帆影速递中粘贴完整密钥。"
                     : offeredText(ipv4Texts(addresses));
  view_.setText(control::pairHelp, waitingHelp_);
  render();
  if (mode != connectionMode::modeBluetooth) {
    hosted_ = addresses;
    checkReachability();
  }

  startPairing([below = layers_.get(), offer = std::move(*offer)](
                   const token& tok) { return below->acceptPair(tok, offer); },
               attempt.tok());
}

void desktop::connect() {
  if (currentState() != state::idle) return;
  auto parsed = readTypedKey(view_.text(control::code));
  if (!parsed) return alert(parsed.error());
  // LAN and hotspot keys share one prefix: a LAN key leaves a hotspot selection alone.
  const bool sharedPrefix =
      parsed->mode == connectionMode::modeLAN && selectedMode(view_) == connectionMode::modeHotspot;
  if (!sharedPrefix) view_.selectMode(static_cast<int>(parsed->mode));

  canceller attempt = canceller::derive(token());
  cancel_ = attempt;
  showIdleTransfer();
  view_.setText(control::status, "正在连接");
  render();

  startPairing([below = layers_.get(),
                inv = std::move(*parsed)](const token& tok) { return below->joinPair(tok, inv); },
               attempt.tok());
}

void desktop::startPairing(std::function<result<pairedLink>(const token&)> attempt,
                           const token& tok) {
  const std::int64_t started = generation_;
  tasks_.start([this, post = poster(), attempt = std::move(attempt), tok, started] {
    result<pairedLink> outcome = attempt(tok);
    post.post([this, started, outcome] { connected(started, outcome); },
              [outcome] {
                if (outcome) (void)outcome->conn->Close();
              });
  });
}

void desktop::connected(std::int64_t attempt, result<pairedLink> outcome) {
  if (attempt != generation_) {  // a reset came first: drop the late result
    if (outcome) (void)outcome->conn->Close();
    return;
  }
  if (cancel_) {
    cancel_->cancel();
    cancel_.reset();
  }
  if (!outcome) {
    reset();
    return alert(outcome.error());
  }

  auto ui = std::make_shared<screen>(*this, view_, poster(), now_);
  auto paired = layers_->makeSession(std::move(*outcome), ui);
  ui->bind(paired);
  session_ = paired;
  clearReachability();
  view_.setText(control::status, "已连接");
  view_.setText(control::pairHelp, "已加密配对，可在两台电脑间连续发送文件。");
  view_.setText(control::progressLabel, "选择文件发送，或将文件拖入窗口。");
  render();

  tasks_.start([this, post = poster(), paired] {
    const error cause = paired->run();
    post.post([this, paired, cause] { sessionEnded(paired, cause); });
  });
}

void desktop::sessionEnded(const std::shared_ptr<session>& ended, const error& cause) {
  if (ended != session_) return;
  if (sending_) {
    endWhileSending_ = cause;
    return;
  }
  const bool batchCut = busy_;
  reset();
  if (endedByPeer(cause)) {
    const error told(errorKind::peerEnded, texts::peerEnded);
    return alertFailure(told, batchCut ? std::optional(told) : std::nullopt);
  }
  alertFailure(error::wrap("连接已结束。\n", cause),
               batchCut ? std::optional(cause) : std::nullopt);
}

void desktop::send(const std::vector<std::string>& paths) {
  if (!session_ || busy_ || paths.empty()) return;
  busy_ = true;
  sending_ = true;
  render();
  tasks_.start([this, post = poster(), sender = session_, paths] {
    const sendOutcome outcome = sender->send(paths);
    const bool cutShort = sender->done().fired();
    post.post([this, sender, outcome, cutShort] { sendEnded(sender, outcome, cutShort); });
  });
}

void desktop::sendEnded(const std::shared_ptr<session>& sender, const sendOutcome& outcome,
                        bool cutShort) {
  if (sender != session_) return;
  sending_ = false;
  const std::optional<error> ended = std::exchange(endWhileSending_, std::nullopt);
  if (cutShort && outcome.failure && outcome.mustReset && !outcome.tellsEnd) {
    // The send failed because the session ended, and has nothing of its own to tell. The batch
    // stays busy, so the session's end, here or when it arrives, reports the batch cut short.
    if (ended) sessionEnded(sender, *ended);
    return;
  }
  busy_ = receiving_;
  if (outcome.mustReset) {
    reset();
  } else {
    render();
  }
  // A failure after the list went out cut the batch short; one before it only refused it.
  if (outcome.failure) {
    alertFailure(*outcome.failure, outcome.mustReset ? outcome.failure : std::nullopt);
  }
  if (ended) sessionEnded(sender, *ended);  // nothing when the failure above has reset already
}

void desktop::chooseFiles() {
  if (!session_ || busy_) return;
  auto chosen = view_.chooseFiles("选择要发送的文件");
  if (!chosen) return alert(chosen.error());
  send(*chosen);  // nothing when cancelled (empty)
}

void desktop::chooseFolder() {
  auto chosen = view_.chooseFolder("选择接收文件的目录", directory_);
  if (!chosen) return alert(chosen.error());
  if (!*chosen || (*chosen)->empty()) return;
  directory_ = **chosen;
  showDirectory();
}

bool desktop::isCurrent(const std::shared_ptr<session>& s) const {
  return s && s == session_;
}

void desktop::incomingBegins() {
  busy_ = true;
  receiving_ = true;
  render();
}

void desktop::transferShows(bool outcome) {
  outcomeShown_ = outcome;
}

void desktop::batchEnds() {
  busy_ = false;
  receiving_ = false;
  render();
}

saveRoom desktop::saveRoomNow() const {
  return directory_.empty() ? saveRoom{} : env_.saveRoomOf(directory_);
}

std::string desktop::directoryOrAsk() {
  if (directory_.empty()) chooseFolder();
  return directory_;
}

void desktop::showDirectory() {
  const std::string shown = directory_.empty() ? "请选择保存目录" : directory_;
  view_.setText(control::directoryLabel, "保存目录 · " + shown);
  view_.setToolTip(control::directoryLabel, shown);
}

void desktop::keyEdited() {
  view_.setToolTip(control::code, groupedKey(view_.text(control::code)));
}

void desktop::copyInvite() {
  if (invite_.empty()) return;
  if (auto copied = view_.setClipboard(invite_); !copied) return alert(copied.error());
  view_.setText(control::pairHelp, "已复制密钥。请只发给你要连接的人。");
}

void desktop::checkReachability(std::optional<firewallFix> fix) {
  const std::int64_t attempt = generation_;
  tasks_.start([this, post = poster(), attempt, fix, addresses = hosted_] {
    // A declined elevation changes nothing, which the check then shows again.
    if (fix) (void)env_.applyFirewallFix(*fix);
    const auto facts = env_.reachability(addresses);
    const reachVerdict verdict = facts ? decideReachability(*facts) : reachVerdict{};
    const auto mend = fixFor(verdict);
    const bool offered = mend && env_.canApplyFirewallFix(*mend);
    post.post([this, attempt, verdict, offered] { reachChecked(attempt, verdict, offered); });
  });
}

void desktop::reachChecked(std::int64_t attempt, const reachVerdict& verdict, bool fixOffered) {
  if (attempt != generation_ || currentState() != state::hosting) return;
  const std::optional<firewallFix> mend = fixFor(verdict);
  std::string sentence = reachabilityText(verdict);
  // Without a button the sentence says what an administrator can do instead.
  if (mend && !fixOffered) sentence += fixByHand(*mend);
  view_.setText(control::pairHelp, sentence.empty() ? waitingHelp_ : sentence);
  view_.setToolTip(control::pairHelp, sentence);  // the line may be too short for it
  reachShown_ = true;
  fix_ = fixOffered ? mend : std::nullopt;
  if (fix_) {
    view_.setText(control::firewall, fixLabel(*fix_));
    view_.setEnabled(control::firewall, true);
    view_.setVisible(control::firewall, true);
    fixShown_ = true;
  } else if (fixShown_) {  // a window without the button never hears of it
    view_.setVisible(control::firewall, false);
    fixShown_ = false;
  }
}

void desktop::fixFirewall() {
  if (!fix_ || currentState() != state::hosting) return;
  view_.setEnabled(control::firewall, false);
  checkReachability(fix_);
}

void desktop::clearReachability() {
  hosted_.clear();
  fix_.reset();
  if (reachShown_) view_.setToolTip(control::pairHelp, "");
  if (fixShown_) view_.setVisible(control::firewall, false);
  reachShown_ = false;
  fixShown_ = false;
}

void desktop::alertFailure(const error& e, const std::optional<error>& failedBatch) {
  if (failedBatch) {
    showFailedBatch(*failedBatch);
    view_.showTaskbar(taskbarFor(batchEnded{batchEnd::failed}));
  }
  alert(e);
  if (failedBatch) view_.showTaskbar(taskbarFor(noBatch{}));
}

// The card tells how the batch failed, as it tells how a finished one ended, and keeps it after
// the pairing until the next one starts.
void desktop::showFailedBatch(const error& failure) {
  std::string line = failure.text();
  std::ranges::replace(line, '\n', ' ');
  view_.setText(control::progressLabel, line);
  view_.setToolTip(control::progressLabel, failure.text());  // the line may be too short for it
  view_.setText(control::detail, "");
  view_.setProgress(0);
  outcomeShown_ = true;
}

void desktop::alert(const error& e) {
  (void)view_.messageBox(productName, e.text(), messageIcon::warning, messageButtons::ok);
}

}  // namespace sail
