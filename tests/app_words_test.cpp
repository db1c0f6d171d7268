// Every text the window can show that names an operating system comes from the system's own
// words: a Linux user never reads of Windows, a Windows user reads the texts the Windows program
// has always shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/reachability.h"
#include "app/window_design.h"
#include "base/system_words.h"
#include "pairing/guest.h"
#include "pairing/invitation.h"
#include "tests/app_fakes.h"

namespace sail::testing {
namespace {

// Whether `text` names Windows only through one of the system's words or the window's title.
bool namesWindowsOnlyInWords(std::string text) {
  std::vector<std::string_view> named(words::all().begin(), words::all().end());
  named.push_back(design::windowTitle);
  for (const std::string_view word : named) {
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word)) {
      text.erase(at, word.size());
    }
  }
  return text.find("Windows") == std::string::npos;
}

std::vector<std::string> designTexts() {
  namespace d = design;
  std::vector<std::string> texts;
  for (const std::string_view t :
       {d::windowTitle, d::title, d::subtitle, d::connectionHeading, d::transferHeading,
        d::modeCaption, d::keyCue, d::footer, d::createText, d::disconnectText, d::joinText,
        d::copyText, d::folderText, d::pickText, d::settingsText, d::statusText, d::pairHelpText,
        d::progressText, d::detailText}) {
    texts.emplace_back(t);
  }
  for (const std::string_view t : d::modeNames) texts.emplace_back(t);
  return texts;
}

class systemWordsWalk : public ::testing::Test, public desktopFixture {
 protected:
  // Joins with a key of `mode` that the pairing layer turns down with `failure`.
  void joinFails(connectionMode mode, const error& failure) {
    invitation key;
    key.mode = mode;
    key.port = 5;
    if (mode == connectionMode::modeBluetooth) {
      key.radio = 0x1122;
    } else {
      key.ips = {ipv4{192, 168, 1, 30}};
    }
    ui.setText(control::code, code(key));
    d->connect();
    (void)below->pairResults.tryPut(fail(failure));
    ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == desktop::state::idle; }));
  }

  // Hosts in LAN mode behind a firewall that `facts` describes, until its verdict is on show.
  void hostBehind(const reachFacts& facts) {
    env.table = {interfaceRow("wlan0", {"192.168.1.20/24"})};
    env.setFacts(facts);
    ui.selectMode(0);
    ui.tips.erase(control::pairHelp);
    const int ended = below->attemptsEnded;
    d->host();
    ASSERT_TRUE(ui.runUntil([&] { return ui.tips.contains(control::pairHelp); }));
    d->reset();
    // The cancelled attempt is over before the next one may take a result.
    ASSERT_TRUE(ui.runUntil([&] { return below->attemptsEnded == ended + 1; }));
  }
};

TEST_F(systemWordsWalk, everyStateAndDialogSpeaksOfThisSystem) {
  // Each mode: its help, its settings page, hosting without an address (or without a radio).
  below->listenResult = fail(std::string(words::noBluetoothAdapter));
  for (int mode = 0; mode < 4; ++mode) {
    ui.selectMode(mode);
    d->openSettings();
    d->host();
  }
  below->listenResult = {};
  // Hosting behind a firewall that has no rule for the program, one that blocks it, and one that
  // blocks every incoming connection.
  hostBehind(publicNetworkFacts({}));
  hostBehind(publicNetworkFacts({{.allow = false, .profiles = firewallProfiles::publicNetwork}}));
  reachFacts everything = publicNetworkFacts({});
  everything.publicNetwork->blockAllInbound = true;
  hostBehind(everything);
  // Joining in every mode, turned down as the guest side turns it down.
  joinFails(connectionMode::modeLAN,
            connectError({.mode = connectionMode::modeLAN, .ips = {ipv4{192, 168, 1, 30}}}));
  joinFails(connectionMode::modeEthernet,
            connectError({.mode = connectionMode::modeEthernet, .ips = {ipv4{169, 254, 3, 4}}}));
  joinFails(connectionMode::modeBluetooth, error::plain(std::string(words::bluetoothJoinFailed)));
  // A pairing that ends.
  auto paired = pair(&desktop::host);
  ASSERT_TRUE(paired);
  (void)paired->ends.tryPut(closedError());
  ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == desktop::state::idle; }));

  std::vector<std::string> seen = ui.everyText;
  for (const std::string& t : designTexts()) seen.push_back(t);
  ASSERT_GT(seen.size(), 60u);
  for (const std::string& text : seen) EXPECT_TRUE(namesWindowsOnlyInWords(text)) << text;
  for (const std::string_view word :
       {words::ethernetModeHelp, words::bluetoothModeHelp, words::noWiredAddress, words::firewall,
        words::unblockIncoming, words::openSettings, design::windowTitle}) {
    EXPECT_TRUE(std::ranges::any_of(
        seen, [&](const std::string& t) { return t.find(word) != std::string::npos; }))
        << word << " never reached the window";
  }
}

// The window's title names the program, and the system only where it must: on Windows.
TEST(windowTitle, namesTheProgram) {
  EXPECT_TRUE(design::windowTitle.starts_with(design::title)) << design::windowTitle;
#ifndef _WIN32
  EXPECT_EQ(design::windowTitle.find("Windows"), std::string_view::npos) << design::windowTitle;
#endif
}

}  // namespace
}  // namespace sail::testing
