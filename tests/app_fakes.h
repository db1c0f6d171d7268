// Fakes for the desktop controller's tests: a view whose UI-thread queue the test drains, a
// machine with a synthetic interface table, and pairing and session layers the test steers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "base/channel.h"
#include "base/signal.h"
#include "base/utf8_path.h"
#include "net/connection.h"
#include "tests/prefixes.h"

namespace sail::testing {

// The window. The test thread is the UI thread: it runs the posted steps with `drain` or
// `runUntil`. Every message box is recorded together with the state the window showed then.
class fakeView final : public view {
 public:
  struct box {
    std::string caption, text;
    messageIcon icon;
    messageButtons buttons;
    std::string statusThen;    // the status text while the box was open
    bool pickThen = false;     // whether `pick` was enabled while the box was open
    taskbarState taskbarThen;  // what the taskbar showed while the box was open
  };

  void setEnabled(control c, bool on) override { enabled[c] = on; }
  void setVisible(control c, bool on) override { visible[c] = on; }
  void setReadOnly(control c, bool on) override { readOnly[c] = on; }
  void setText(control c, const std::string& t) override {
    texts[c] = t;
    everyText.push_back(t);
  }
  std::string text(control c) const override {
    auto it = texts.find(c);
    return it == texts.end() ? "" : it->second;
  }
  void setToolTip(control c, const std::string& t) override {
    tips[c] = t;
    everyText.push_back(t);
  }
  int modeIndex() const override { return mode; }
  void selectMode(int index) override {
    if (index == mode) return;
    mode = index;
    if (onModeChange) onModeChange();
  }
  void setProgress(int thousandths) override { bar = thousandths; }

  messageAnswer messageBox(const std::string& caption, const std::string& t, messageIcon icon,
                           messageButtons buttons) override {
    boxes.push_back(
        {caption, t, icon, buttons, text(control::status), enabled[control::pick], taskbarNow()});
    everyText.push_back(caption);
    everyText.push_back(t);
    return answer ? answer(boxes.back()) : messageAnswer::ok;
  }
  void closeQuestion() override { ++questionsClosed; }
  result<std::optional<std::string>> chooseFolder(const std::string& title,
                                                  const std::string& start) override {
    folderDialogs.push_back({title, start});
    return folderResult;
  }
  result<std::vector<std::string>> chooseFiles(const std::string& title) override {
    fileDialogs.push_back(title);
    return filesResult;
  }
  status setClipboard(const std::string& t) override {
    if (!clipboardResult) return clipboardResult;
    clipboard = t;
    return {};
  }
  status openSettings(settingsPage page) override {
    pages.push_back(page);
    return settingsResult;
  }

  void showTaskbar(const taskbarState& s) override { taskbar.push_back(s); }
  void requestAttention() override { attentionAt.push_back(boxes.size()); }
  taskbarState taskbarNow() const { return taskbar.empty() ? taskbarState{} : taskbar.back(); }

  void post(std::function<void()> step) override {
    std::lock_guard lock(mu_);
    steps_.push_back(std::move(step));
    posted_.notify_all();
  }

  // Runs the queued steps, including those they post, until none is left.
  void drain() {
    while (auto step = next()) {
      step();
      ++stepsRun;
    }
  }

  // Runs steps as they arrive until `condition` holds; false when it did not within the limit.
  bool runUntil(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      drain();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::unique_lock lock(mu_);
      posted_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !steps_.empty(); });
    }
  }

  int stepsRun = 0;
  std::map<control, std::string> texts, tips;
  std::vector<std::string> everyText;  // every text and tooltip set and every box's texts
  std::map<control, bool> enabled, visible, readOnly;
  int mode = 0;
  int bar = -1;
  std::function<void()> onModeChange;
  std::vector<taskbarState> taskbar;     // every state shown, in order
  std::vector<std::size_t> attentionAt;  // the number of boxes shown before each request

  std::vector<box> boxes;
  std::function<messageAnswer(const box&)> answer;  // default: OK
  int questionsClosed = 0;

  std::vector<std::pair<std::string, std::string>> folderDialogs;  // title, start
  result<std::optional<std::string>> folderResult = std::optional<std::string>();
  std::vector<std::string> fileDialogs;
  result<std::vector<std::string>> filesResult = std::vector<std::string>();
  std::string clipboard;
  status clipboardResult;
  std::vector<settingsPage> pages;
  status settingsResult;

 private:
  std::function<void()> next() {
    std::lock_guard lock(mu_);
    if (steps_.empty()) return nullptr;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    return step;
  }

  std::mutex mu_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> steps_;
};

class fakeEnvironment final : public environment {
 public:
  std::vector<netInterface> interfaces() const override { return table; }
  std::string homeDirectory() const override { return home; }
  // "Downloads" in the home folder, whether or not it exists.
  std::string downloadsDirectory() const override {
    return home.empty() ? std::string{} : utf8FromPath(pathFromUtf8(home) / "Downloads");
  }

  std::optional<reachFacts> reachability(const std::vector<ipv4>& addresses) const override {
    std::lock_guard lock(mu_);
    ++checks_;
    checked_ = addresses;
    return facts_;
  }
  std::string firewallCommand(const firewallFix& fix) const override {
    return command ? command(fix) : std::string{};
  }
  bool canApplyFirewallFix(const firewallFix& fix) const override {
    return !canApply || canApply(fix);
  }
  bool applyFirewallFix(const firewallFix& fix) const override {
    std::lock_guard lock(mu_);
    fixes_.push_back(fix);
    if (!fixAccepted_) return false;
    facts_ = afterFix_;
    return true;
  }

  // The firewall's answers: none by default, as on a system without such a firewall.
  void setFacts(std::optional<reachFacts> f) {
    std::lock_guard lock(mu_);
    facts_ = std::move(f);
  }
  void setFactsAfterFix(std::optional<reachFacts> f) {
    std::lock_guard lock(mu_);
    afterFix_ = std::move(f);
  }
  void refuseFix() {
    std::lock_guard lock(mu_);
    fixAccepted_ = false;
  }
  int checks() const {
    std::lock_guard lock(mu_);
    return checks_;
  }
  void resetChecks() {
    std::lock_guard lock(mu_);
    checks_ = 0;
  }
  std::vector<ipv4> checkedAddresses() const {
    std::lock_guard lock(mu_);
    return checked_;
  }
  std::vector<firewallFix> fixes() const {
    std::lock_guard lock(mu_);
    return fixes_;
  }

  saveRoom saveRoomOf(const std::string& directory) const override {
    std::lock_guard lock(mu_);
    roomAsked_.push_back(directory);
    return room;
  }
  std::vector<std::string> roomAsked() const {
    std::lock_guard lock(mu_);
    return roomAsked_;
  }

  std::vector<netInterface> table;
  std::string home;
  // What every save directory reports; nothing known by default.
  saveRoom room;
  // Whether a fix can be applied here; every fix when unset. Set before the desktop starts.
  std::function<bool(const firewallFix&)> canApply;
  // The command that applies a fix by hand; none when unset.
  std::function<std::string(const firewallFix&)> command;

 private:
  mutable std::mutex mu_;
  mutable std::optional<reachFacts> facts_;
  std::optional<reachFacts> afterFix_;
  bool fixAccepted_ = true;
  mutable int checks_ = 0;
  mutable std::vector<ipv4> checked_;
  mutable std::vector<firewallFix> fixes_;
  mutable std::vector<std::string> roomAsked_;
};

// The firewall of a host whose one address (192.168.1.20) is on a public network, with `rules`
// for the program.
inline reachFacts publicNetworkFacts(std::vector<programRule> rules) {
  reachFacts f;
  f.addresses = {{ipv4(192, 168, 1, 20), networkCategory::publicNetwork}};
  f.domain = f.privateNetwork = f.publicNetwork = profileState{};
  f.rules = std::move(rules);
  return f;
}

// An up, non-loopback interface row.
inline netInterface interfaceRow(std::string name,
                                 std::initializer_list<std::string_view> addresses,
                                 std::uint32_t type = 71, bool hardware = true) {
  netInterface row;
  row.name = std::move(name);
  row.index = 7;
  row.up = true;
  row.type = type;
  row.hardware = hardware;
  row.addresses = prefixes(addresses);
  return row;
}

// A connection that only records that it was closed.
class fakeConnection final : public connection {
 public:
  result<std::size_t> Read(std::span<std::byte>) override { return fail(eofError()); }
  status Write(std::span<const std::byte>) override { return fail(closedError()); }
  status Close() override {
    closed = true;
    return {};
  }
  endpoint LocalAddr() const override { return {}; }
  endpoint RemoteAddr() const override { return {}; }
  status SetReadDeadline(timePoint) override { return {}; }
  status SetWriteDeadline(timePoint) override { return {}; }

  std::atomic<bool> closed{false};
};

// A session whose end and send results the test decides.
class fakeSession final : public session {
 public:
  explicit fakeSession(std::shared_ptr<transferUI> screenUI) : ui(std::move(screenUI)) {}

  void close() override { done_.fire(); }
  error run() override {
    auto cause = ends.take({&done_});
    done_.fire();
    if (runHoldsItsEnd) (void)endReleased.take({});
    return cause ? *cause : closedError();
  }
  sendOutcome send(const std::vector<std::string>& paths) override {
    {
      std::lock_guard lock(mu_);
      sent_.push_back(paths);
    }
    auto outcome = sendOutlivesRun ? sendResults.take({}) : sendResults.take({&done_});
    return outcome
               ? *outcome
               : sendOutcome{.kind = batchEnd::failed, .mustReset = true, .failure = closedError()};
  }
  const signal& done() const override { return done_; }

  std::vector<std::vector<std::string>> sent() const {
    std::lock_guard lock(mu_);
    return sent_;
  }
  bool closed() const { return done_.fired(); }

  const std::shared_ptr<transferUI> ui;
  channel<error> ends{1};               // what `run` returns
  channel<sendOutcome> sendResults{1};  // what the next `send` returns
  // `send` waits for its result even after `run` has returned, as a real send does that has its
  // last receipt already.
  std::atomic<bool> sendOutlivesRun = false;
  // `run` has ended the session (done fires) but returns only once `endReleased` has a value, so
  // a send's outcome can reach the window before the session's end does.
  std::atomic<bool> runHoldsItsEnd = false;
  channel<bool> endReleased{1};

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<std::string>> sent_;
  signal done_;
};

// Pairing and sessions under the test's control. An attempt (acceptPair or joinPair) returns the
// next value put into `pairResults`, or the token's error once it fires, unless `ignoreCancel`
// makes it wait for a result regardless (a guest that completes just after the reset).
class fakeLayers final : public layers {
 public:
  result<hostOffer> listen(const token& tok, const std::vector<ipv4>& addresses,
                           connectionMode mode) override {
    listenToken = tok;
    listened.push_back(addresses);
    if (!listenResult) return fail(listenResult.error());
    hostOffer offer;
    offer.inv.mode = mode;
    offer.inv.ips = addresses;
    offer.inv.port = 5;
    offer.inv.radio = mode == connectionMode::modeBluetooth ? 0x001122334455 : 0;
    offer.inv.secret[0] = 9;
    return offer;
  }
  result<pairedLink> acceptPair(const token& tok, hostOffer) override { return attempt(tok); }
  result<pairedLink> joinPair(const token& tok, const invitation& inv) override {
    {
      std::lock_guard lock(mu_);
      joined_.push_back(inv);
    }
    return attempt(tok);
  }
  std::shared_ptr<session> makeSession(pairedLink, std::shared_ptr<transferUI> ui) override {
    sessions.push_back(std::make_shared<fakeSession>(std::move(ui)));
    return sessions.back();
  }

  std::vector<invitation> joined() const {
    std::lock_guard lock(mu_);
    return joined_;
  }

  status listenResult;
  token listenToken;
  std::vector<std::vector<ipv4>> listened;
  channel<result<connPtr>> pairResults{1};
  bool ignoreCancel = false;  // set before the attempt starts
  std::atomic<int> attemptsEnded{0};
  std::vector<std::shared_ptr<fakeSession>> sessions;  // UI thread

 private:
  // A connection put in pairs as protocol 1.
  result<pairedLink> attempt(const token& tok) {
    auto outcome = ignoreCancel ? pairResults.take({}) : pairResults.take({&tok});
    ++attemptsEnded;
    if (!outcome) return fail(tok.reason());
    if (!*outcome) return fail(outcome->error());
    return pairedLink{**outcome, &protocol1};
  }

  mutable std::mutex mu_;
  std::vector<invitation> joined_;
};

// A desktop over the fakes, started as the program starts it.
class desktopFixture {
 public:
  explicit desktopFixture(std::string home = "") {
    env.home = std::move(home);
    auto owned = std::make_unique<fakeLayers>();
    below = owned.get();
    d = std::make_unique<desktop>(ui, env, std::move(owned), [this] { return now; });
    ui.onModeChange = [this] { d->showMode(); };
    d->start();
  }

  // Pairs through the given operation (host or connect) and a fake connection.
  std::shared_ptr<fakeSession> pair(void (desktop::*operation)()) {
    ((*d).*operation)();
    (void)below->pairResults.tryPut(std::make_shared<fakeConnection>());
    if (!ui.runUntil([&] { return d->currentState() == desktop::state::paired; })) return nullptr;
    return below->sessions.back();
  }

  fakeView ui;
  fakeEnvironment env;
  fakeLayers* below = nullptr;
  timePoint now = clock::now();
  std::unique_ptr<desktop> d;
};

}  // namespace sail::testing
