/*
 * Drives a desktop through hosting, joining, pairing, sending and resetting, with fakes in place
 * of the window and of the layer that listens, connects and runs sessions. A test calls a desktop
 * method, puts a result into one of the fakes' queues, and lets ui.runUntil run the posted steps
 * until the effect shows. Texts, enabled controls and message boxes are then read back from the
 * fake view. Results come from other threads, so a check must first wait for their effect. Several
 * tests are about order alone: a result that arrives after a reset, or a send and its session
 * ending in either order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/desktop.h"
#include "app/key_help.h"
#include "base/scope_exit.h"
#include "base/system_words.h"
#include "pairing/invitation.h"
#include "tests/app_fakes.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using state = desktop::state;

constexpr const char* idleHelp = "一台电脑生成密钥，另一台电脑粘贴密钥并连接。";

class desktopTest : public ::testing::Test, public desktopFixture {
 protected:
  // One up interface with a private address is enough for host() to succeed in the default mode.
  // Tests that need other addresses replace the table before they call it.
  desktopTest() { env.table = {interfaceRow("wlan0", {"192.168.1.20/24"})}; }

  // Puts a key of `mode` in the key box.
  void pasteKey(connectionMode mode) {
    invitation inv;
    inv.mode = mode;
    inv.port = 5;
    // A Bluetooth key carries a radio address and no IP address; the other modes carry one IP
    // address and no radio.
    if (mode == connectionMode::modeBluetooth) {
      inv.radio = 0x001122334455;
    } else {
      // The Ethernet key gets a link-local address, as two computers joined by one cable would
      // have, and the other modes get a private one.
      inv.ips = {mode == connectionMode::modeEthernet ? ipv4{169, 254, 3, 4}
                                                      : ipv4{192, 168, 1, 30}};
    }
    inv.secret[1] = 7;
    ui.setText(control::code, code(inv));
  }
};

// What the enabling rules decide, in one comparable record.
struct controls {
  // Expected values are written as nine digits in this order, so moving a field changes the
  // meaning of each such list without a compile error. For codeReadOnly a 1 means the key box is
  // locked; for the others it means the control is enabled.
  bool create, join, mode, settings, disconnect, copy, codeReadOnly, pick, folder;
  bool operator==(const controls&) const = default;
};

controls shown(fakeView& ui) {
  // The values are matched to the fields by position, so this order must stay the same as in the
  // struct.
  return {
      ui.enabled[control::create],   ui.enabled[control::join],       ui.enabled[control::mode],
      ui.enabled[control::settings], ui.enabled[control::disconnect], ui.enabled[control::copy],
      ui.readOnly[control::code],    ui.enabled[control::pick],       ui.enabled[control::folder]};
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of controls. Without it a failed comparison would print raw bytes instead of names.
void PrintTo(const controls& c, std::ostream* os) {
  *os << "create " << c.create << " join " << c.join << " mode " << c.mode << " settings "
      << c.settings << " disconnect " << c.disconnect << " copy " << c.copy << " readOnly "
      << c.codeReadOnly << " pick " << c.pick << " folder " << c.folder;
}

TEST_F(desktopTest, StartsIdleWithTheIdleTexts) {
  EXPECT_EQ(d->currentState(), state::idle);
  EXPECT_EQ(shown(ui), (controls{1, 1, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(ui.texts[control::status], "未连接");
  EXPECT_EQ(ui.texts[control::pairHelp], idleHelp);
  EXPECT_EQ(ui.texts[control::detail], "等待传输");
  EXPECT_EQ(ui.texts[control::modeHelp],
            "让两台电脑接入同一个路由器或交换机，支持有线和无线混用。");
  // The settings button is enabled in the idle state but hidden, because the first mode has no use
  // for it. Being enabled and being visible are decided separately.
  EXPECT_FALSE(ui.visible[control::settings]);
  EXPECT_EQ(ui.texts[control::directoryLabel], "保存目录 · 请选择保存目录");
  EXPECT_EQ(ui.tips[control::directoryLabel], "请选择保存目录");
}

// Downloads is first missing, then a plain file, then a directory, with a new desktop for each
// state. In the first two the directory stays empty, and the user has to choose one.
TEST(desktopStart, TakesDownloadsOnlyWhenItIsADirectory) {
  tempDir home;
  {
    desktopFixture f(utf8FromPath(home.path()));
    EXPECT_EQ(f.d->directory(), "");
  }
  writeFile(home.path() / "Downloads", "not a folder");
  {
    desktopFixture f(utf8FromPath(home.path()));
    EXPECT_EQ(f.d->directory(), "");
  }
  // The plain file has to go first, since a directory cannot be created under a name that is
  // taken.
  std::filesystem::remove(home.path() / "Downloads");
  std::filesystem::create_directory(home.path() / "Downloads");
  desktopFixture f(utf8FromPath(home.path()));
  const std::string downloads = utf8FromPath(home.path() / "Downloads");
  EXPECT_EQ(f.d->directory(), downloads);
  EXPECT_EQ(f.ui.texts[control::directoryLabel], "保存目录 · " + downloads);
  EXPECT_EQ(f.ui.tips[control::directoryLabel], downloads);
}

TEST_F(desktopTest, EnablingFollowsTheStateTable) {
  d->host();
  EXPECT_EQ(d->currentState(), state::hosting);
  EXPECT_EQ(ui.texts[control::status], "等待对方");
  EXPECT_EQ(shown(ui), (controls{0, 0, 0, 0, 1, 1, 1, 0, 1}));

  d->reset();
  // The cancelled attempt ends on another thread. Waiting for it here keeps it from taking the
  // connection that is put into pairResults for the join further down.
  ASSERT_TRUE(ui.runUntil([&] { return below->attemptsEnded == 1; }));  // the hosting attempt
  pasteKey(connectionMode::modeLAN);
  d->connect();
  EXPECT_EQ(d->currentState(), state::joining);
  EXPECT_EQ(ui.texts[control::status], "正在连接");
  EXPECT_EQ(ui.texts[control::pairHelp], idleHelp);
  EXPECT_EQ(shown(ui), (controls{0, 0, 0, 0, 1, 0, 1, 0, 1}));

  (void)below->pairResults.tryPut(std::make_shared<fakeConnection>());
  ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == state::paired; }));
  EXPECT_EQ(ui.texts[control::status], "已连接");
  EXPECT_EQ(ui.texts[control::pairHelp], "已加密配对，可在两台电脑间连续发送文件。");
  EXPECT_EQ(ui.texts[control::progressLabel], "选择文件发送，或将文件拖入窗口。");
  EXPECT_EQ(shown(ui), (controls{0, 0, 0, 0, 1, 0, 1, 1, 1}));

  d->send({"/tmp/a"});
  EXPECT_TRUE(d->busy());
  // A running send leaves the state at paired and takes away only the file and folder buttons.
  // Disconnect stays enabled, so the user can still break off.
  EXPECT_EQ(shown(ui), (controls{0, 0, 0, 0, 1, 0, 1, 0, 0}));

  // No outcome was ever put in for this send, so the reset alone has to clear the busy flag and
  // close the session. It does so without a message, because the user asked for it.
  d->reset();
  EXPECT_EQ(d->currentState(), state::idle);
  EXPECT_FALSE(d->busy());
  EXPECT_TRUE(below->sessions.back()->closed());
  EXPECT_EQ(shown(ui), (controls{1, 1, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(desktopTest, HostKeepsItsKeyOncePaired) {
  auto paired = pair(&desktop::host);
  ASSERT_TRUE(paired);
  // The only difference from a joined pairing is the copy button: the host made the key and may
  // still copy it, so it stays enabled after pairing.
  EXPECT_EQ(shown(ui), (controls{0, 0, 0, 0, 1, 1, 1, 1, 1}));
  const std::string key = ui.texts[control::code];
  EXPECT_FALSE(key.empty());

  d->copyInvite();
  EXPECT_EQ(ui.clipboard, key);
  EXPECT_EQ(ui.texts[control::pairHelp], "已复制密钥。请只发给你要连接的人。");

  // A failed copy is reported in a box and leaves the pairing alone.
  ui.clipboardResult = fail("剪贴板不可用");
  d->copyInvite();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "剪贴板不可用");
  EXPECT_EQ(ui.boxes[0].caption, "帆影速递");
  EXPECT_EQ(ui.boxes[0].icon, messageIcon::warning);
  EXPECT_EQ(ui.boxes[0].buttons, messageButtons::ok);

  d->reset();
  EXPECT_EQ(ui.texts[control::code], "");
  EXPECT_FALSE(ui.enabled[control::copy]);
}

TEST_F(desktopTest, HostOffersTheAddressesOfTheMode) {
  env.table = {interfaceRow("eth0", {"192.168.1.20/24", "10.0.0.7/8"}, 6),
               interfaceRow("eth1", {"169.254.9.9/16"}, 6)};
  d->host();
  ASSERT_EQ(d->currentState(), state::hosting);
  EXPECT_EQ(below->listened.back(),
            (std::vector<ipv4>{ipv4{192, 168, 1, 20}, ipv4{10, 0, 0, 7}, ipv4{169, 254, 9, 9}}));
  EXPECT_EQ(ui.texts[control::pairHelp],
            "可用地址：192.168.1.20 / 10.0.0.7 / 169.254.9.9。请将密钥发送给对方。");

  d->reset();
  ui.selectMode(2);  // Ethernet: the first wired address only, link-local ones first
  d->host();
  ASSERT_EQ(d->currentState(), state::hosting);
  EXPECT_EQ(below->listened.back(), (std::vector<ipv4>{ipv4{169, 254, 9, 9}}));
  EXPECT_EQ(ui.texts[control::pairHelp], "可用地址：169.254.9.9。请将密钥发送给对方。");

  d->reset();
  ui.selectMode(3);
  d->host();
  ASSERT_EQ(d->currentState(), state::hosting);
  // Bluetooth needs no IP address, so an empty list is handed on here and is not treated as a
  // missing address.
  EXPECT_TRUE(below->listened.back().empty());
  EXPECT_EQ(ui.texts[control::pairHelp], "蓝牙服务已开启。请让对方在帆影速递中粘贴完整密钥。");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(desktopTest, HostWithoutAddressOrListenerStaysIdle) {
  struct failure {
    int mode;
    std::vector<netInterface> table;
    std::string alert;
  };
  // The first table holds only a public address and the second nothing at all. The third has a
  // private address that LAN mode would accept, but on a Wi-Fi interface (type 71), which does not
  // count as wired.
  const std::vector<failure> cases = {
      {0,
       {interfaceRow("wlan0", {"8.8.8.8/24"})},
       "没有可用的局域网地址。请先连接路由器或本地热点，或选择网线直连或蓝牙直连。"},
      {1, {}, "没有可用的局域网地址。请先连接路由器或本地热点，或选择网线直连或蓝牙直连。"},
      {2, {interfaceRow("wlan0", {"192.168.1.20/24"}, 71)}, std::string(words::noWiredAddress)},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    ui.selectMode(c.mode);
    env.table = c.table;
    d->host();
    EXPECT_EQ(d->currentState(), state::idle) << c.mode;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.mode;
    EXPECT_EQ(ui.boxes[0].text, c.alert);
  }

  ui.boxes.clear();
  ui.selectMode(3);
  below->listenResult = fail("蓝牙不可用");
  d->host();
  EXPECT_EQ(d->currentState(), state::idle);
  // When listening fails, the token that was given to the listener must be ended as well, not only
  // the state put back to idle.
  EXPECT_TRUE(below->listenToken.done());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "蓝牙不可用");
}

TEST_F(desktopTest, CancelledHostingShowsNothing) {
  d->host();
  const auto generation = d->generation();
  d->reset();
  EXPECT_EQ(d->generation(), generation + 1);
  ASSERT_TRUE(ui.runUntil([&] { return below->attemptsEnded == 1; }));
  // The attempt may have posted a last step before it ended. Running what is queued makes sure
  // that a box from such a step would be seen by the check below.
  ui.drain();
  EXPECT_EQ(d->currentState(), state::idle);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(desktopTest, LatePairingResultIsClosedAndChangesNothing) {
  // The fake attempt carries on after the cancel, so it can still deliver a connection once the
  // window is idle again.
  below->ignoreCancel = true;
  pasteKey(connectionMode::modeLAN);
  d->connect();
  d->reset();
  auto late = std::make_shared<fakeConnection>();
  (void)below->pairResults.tryPut(late);
  // No session will ever own this connection, so it must be closed when it arrives, or the peer
  // would be left believing it is paired.
  ASSERT_TRUE(ui.runUntil([&] { return late->closed.load(); }));
  EXPECT_EQ(d->currentState(), state::idle);
  EXPECT_TRUE(below->sessions.empty());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(shown(ui), (controls{1, 1, 1, 1, 0, 0, 0, 0, 1}));
}

TEST_F(desktopTest, FailedPairingAlertsAfterReturningToIdle) {
  d->host();
  (void)below->pairResults.tryPut(fail("连接失败：对方没有响应"));
  ASSERT_TRUE(ui.runUntil([&] { return !ui.boxes.empty(); }));
  EXPECT_EQ(ui.boxes[0].text, "连接失败：对方没有响应");
  // statusThen holds the status text at the moment the box opened. It shows that the window was
  // already idle before the user was told.
  EXPECT_EQ(ui.boxes[0].statusThen, "未连接");
  EXPECT_EQ(d->currentState(), state::idle);
}

TEST_F(desktopTest, KeyThatDoesNotParseIsShownUnchanged) {
  ui.setText(control::code, "");
  d->connect();
  EXPECT_EQ(d->currentState(), state::idle);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "配对密钥格式有误，请粘贴完整密钥。");
}

TEST_F(desktopTest, AKeyThatDoesNotParseSaysWhatIsWrongOnASecondLine) {
  pasteKey(connectionMode::modeLAN);
  const std::string key = ui.texts[control::code];
  // The cases below cut and count characters, so they only hold for a key of exactly this length.
  ASSERT_EQ(key.size(), 87u);
  std::string wrong = key;
  // Index 9 is the tenth character. In groups of four, 9 / 4 = 2 full groups come before it and 9
  // % 4 = 1 character of its own group, hence group 3, character 2.
  wrong[9] = '.';
  const std::string sentence = "配对密钥格式有误，请粘贴完整密钥。";
  struct told {
    std::string typed;
    std::string shown;
  };
  // An empty box gets the bare sentence; the others add a line with the exact cause. In the last
  // case 4 + 20 + 4 = 28 characters come before the comma, which makes it number 29, the first of
  // group 8. The wide space (three bytes in UTF-8) is skipped and not counted.
  const std::vector<told> cases = {
      {"", sentence},
      {key.substr(0, 86), sentence + "\n密钥少了 1 个字符。"},
      {key + "AB", sentence + "\n密钥多了 2 个字符。"},
      {wrong, sentence + "\n第 10 个字符「" + wrong.substr(9, 1) +
                  "」不能出现在密钥中（第 3 组第 2 个）。"},
      {"sl1." + key.substr(4),
       sentence + "\n密钥应以 SL1.、SE1. 或 SB1. 开头，大小写须一致；这里开头是「sl1.」。"},
      {"SL1." + key.substr(4, 20) + "\xE3\x80\x80" + key.substr(24, 4) + "，" + key.substr(28),
       sentence + "\n第 29 个字符「，」不能出现在密钥中（第 8 组第 1 个）。"},
  };
  for (const told& c : cases) {
    ui.boxes.clear();
    ui.setText(control::code, c.typed);
    d->connect();
    EXPECT_EQ(d->currentState(), state::idle) << c.typed;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.typed;
    EXPECT_EQ(ui.boxes[0].text, c.shown);
  }
}

TEST_F(desktopTest, TheKeyBoxTipShowsTheKeyInGroupsOfFour) {
  pasteKey(connectionMode::modeBluetooth);
  const std::string key = ui.texts[control::code];
  ASSERT_EQ(key.size(), 92u);
  // The key is broken up with a leading space, a line break in the middle and one at the end, as a
  // paste from a message might be. None of these may shift the groups in the tip.
  ui.setText(control::code, " " + key.substr(0, 30) + "\r\n" + key.substr(30) + "\n");
  d->keyEdited();
  std::string expected;
  for (std::size_t at = 0; at < key.size(); at += 4) {
    // A line holds six groups, 24 characters. The 92 characters give three full lines and a last
    // one of 20, which is five groups.
    if (at != 0) expected += at % 24 == 0 ? "\n" : " ";
    expected += key.substr(at, 4);
  }
  EXPECT_EQ(ui.tips[control::code], expected);
  d->connect();  // the spacing is only for reading: the key connects as it is
  EXPECT_EQ(d->currentState(), state::joining);

  d->reset();
  EXPECT_EQ(ui.tips[control::code], "");
  d->host();
  ASSERT_EQ(d->currentState(), state::hosting);
  EXPECT_EQ(ui.tips[control::code], groupedKey(ui.texts[control::code]));
  // The line above compares with groupedKey itself, so it would also pass if both sides were empty
  // or ungrouped. Looking for a space rules that out.
  EXPECT_NE(ui.tips[control::code].find(' '), std::string::npos);
}

TEST_F(desktopTest, ConnectAlignsTheModeListWithTheKey) {
  struct alignment {
    int before;
    connectionMode key;
    int after;
  };
  const std::vector<alignment> cases = {
      {1, connectionMode::modeLAN, 1},  // LAN and hotspot keys look alike
      {2, connectionMode::modeLAN, 0},
      {0, connectionMode::modeEthernet, 2},
      {0, connectionMode::modeBluetooth, 3},
      {3, connectionMode::modeHotspot, 0},  // an "SL1." key parses as LAN
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const alignment& c = cases[i];
    // Each round leaves the desktop joining, where connect() is not offered, so it has to be put
    // back to idle first.
    d->reset();
    ui.selectMode(c.before);
    const std::string helpBefore = ui.texts[control::modeHelp];
    pasteKey(c.key);
    d->connect();
    ASSERT_EQ(d->currentState(), state::joining);
    EXPECT_EQ(ui.mode, c.after) << c.before;
    EXPECT_EQ(ui.visible[control::settings], c.after != 0);
    // When the selection already suits the key, the help text must stay as it was.
    if (c.after == c.before) {
      EXPECT_EQ(ui.texts[control::modeHelp], helpBefore);
    }
    // The parsed key is used as it is, whatever the list shows.
    ASSERT_TRUE(ui.runUntil([&] { return below->joined().size() == i + 1; }));
    const auto parsedMode = c.key == connectionMode::modeHotspot ? connectionMode::modeLAN : c.key;
    EXPECT_EQ(below->joined().back().mode, parsedMode);
  }
}

// A peer that closes the connection, or says goodbye, ended the pairing; anything else is a
// fault whose cause the user reads.
TEST_F(desktopTest, EndOfTheSessionReturnsToIdleAndSaysWhy) {
  // A clean end of stream and a goodbye read the same to the user. The other two causes get a
  // general first line and their own text on a second.
  const std::pair<error, const char*> cases[] = {
      {eofError(), "对方已结束配对。"},
      {error(errorKind::peerEnded, "对方已结束配对。"), "对方已结束配对。"},
      {unexpectedEofError(), "连接已结束。\n数据在中途意外结束。"},
      {timeoutError(), "连接已结束。\n等待超时。"},
  };
  for (const auto& [cause, text] : cases) {
    pasteKey(connectionMode::modeLAN);
    auto paired = pair(&desktop::connect);
    ASSERT_TRUE(paired);
    // A box left from before would end the wait below at once.
    ui.boxes.clear();
    (void)paired->ends.tryPut(cause);
    ASSERT_TRUE(ui.runUntil([&] { return !ui.boxes.empty(); }));
    EXPECT_EQ(ui.boxes[0].text, text);
    EXPECT_EQ(ui.boxes[0].statusThen, "未连接");
    EXPECT_EQ(d->currentState(), state::idle);
  }
}

TEST_F(desktopTest, EndOfAResetSessionShowsNothing) {
  auto paired = pair(&desktop::host);
  ASSERT_TRUE(paired);
  d->reset();
  EXPECT_TRUE(paired->closed());
  // The session's run ends on another thread after the close. When only two owners remain, the
  // desktop has let go of it, so a message about its end would have been shown by now.
  ASSERT_TRUE(
      ui.runUntil([&] { return paired.use_count() == 2; }));  // the fake layer and this test
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(desktopTest, SendEndKeepsOrDropsThePairing) {
  struct sendEnd {
    batchEnd kind;
    bool mustReset;
    std::string failure;  // none when empty
    state after;
  };
  // Whether the pairing survives depends on mustReset, not on the kind: both failed cases show a
  // box, but only the second returns to idle. A declined or finished batch has no failure text and
  // shows none.
  const std::vector<sendEnd> cases = {
      {batchEnd::failed, false, "无法读取 a：权限不够", state::paired},
      {batchEnd::failed, true, "发送 a 失败：EOF", state::idle},
      {batchEnd::declined, false, "", state::paired},
      {batchEnd::sent, false, "", state::paired},
  };
  for (const auto& c : cases) {
    d->reset();
    ui.boxes.clear();
    auto paired = pair(&desktop::host);
    ASSERT_TRUE(paired);
    d->send({"/data/a", "/data/b"});
    ASSERT_TRUE(d->busy());
    sendOutcome outcome;
    outcome.kind = c.kind;
    outcome.mustReset = c.mustReset;
    if (!c.failure.empty()) outcome.failure = error::plain(c.failure);
    (void)paired->sendResults.tryPut(outcome);
    ASSERT_TRUE(ui.runUntil([&] { return !d->busy(); }));
    EXPECT_EQ(paired->sent(), (std::vector<std::vector<std::string>>{{"/data/a", "/data/b"}}));
    EXPECT_EQ(d->currentState(), c.after);
    if (c.failure.empty()) {
      EXPECT_TRUE(ui.boxes.empty());
      EXPECT_TRUE(ui.enabled[control::pick]);
      continue;
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.failure);
    // Shown once the window has left the busy state, or is back in Idle.
    EXPECT_EQ(ui.boxes[0].statusThen, c.after == state::idle ? "未连接" : "已连接");
    // pickThen tells whether the file button was enabled when the box opened. After a failure that
    // keeps the pairing, the user must be able to send again at once.
    EXPECT_EQ(ui.boxes[0].pickThen, c.after == state::paired);
  }
}

// The peer closes as soon as it has sent its last receipt, so the session's end can reach the
// window before the send's outcome, which comes from another thread.
TEST_F(desktopTest, OutcomeOfASendStaysWhenThePeerEndsFirst) {
  auto paired = pair(&desktop::host);
  ASSERT_TRUE(paired);
  // With this set, the fake send does not finish when the session's run does, so its outcome can
  // be delivered after the end.
  paired->sendOutlivesRun = true;
  d->send({"/data/a"});
  // Steps left over from send() are run before the counter is read. Otherwise one of them could
  // raise stepsRun and be taken for the session's end.
  ui.drain();
  const int before = ui.stepsRun;
  (void)paired->ends.tryPut(eofError());
  ASSERT_TRUE(ui.runUntil([&] { return ui.stepsRun > before; }));  // the session's end
  paired->ui->complete(batchEnd::sent, "发送完成 · a");
  (void)paired->sendResults.tryPut(sendOutcome{});  // sent
  ASSERT_TRUE(ui.runUntil([&] { return !ui.boxes.empty(); }));
  EXPECT_EQ(ui.boxes[0].text, "对方已结束配对。");
  EXPECT_EQ(d->currentState(), state::idle);
  // The end arrived first, but the finished batch keeps its text and its full bar; returning to
  // idle must not wipe them.
  EXPECT_EQ(ui.texts[control::progressLabel], "发送完成 · a");
  EXPECT_EQ(ui.bar, 1000);
  // The batch was not cut short: the taskbar never showed a failure.
  EXPECT_EQ(std::ranges::count(ui.taskbar, taskbarFor(batchEnded{batchEnd::failed})), 0);
}

// A send cut short because the connection ended has nothing of its own to tell: the user reads
// once why the connection ended, whichever of the two reaches the window first.
TEST_F(desktopTest, ASendCutShortByTheEndOfTheSessionSaysOnlyWhyItEnded) {
  for (const bool endFirst : {true, false}) {
    SCOPED_TRACE(endFirst ? "the end comes first" : "the send's failure comes first");
    auto paired = pair(&desktop::host);
    ASSERT_TRUE(paired);
    paired->sendOutlivesRun = true;
    // To let the send's failure come first, the run closes the session but holds back its end
    // until endReleased gets a value.
    paired->runHoldsItsEnd = !endFirst;
    // A failed ASSERT returns from the test at once. Releasing on scope exit means the held run is
    // still let go in that case.
    const atExit release([&] { (void)paired->endReleased.tryPut(true); });
    ui.boxes.clear();
    ui.taskbar.clear();
    d->send({"/data/a"});
    ui.drain();
    const int before = ui.stepsRun;
    (void)paired->ends.tryPut(unexpectedEofError());
    ASSERT_TRUE(ui.runUntil([&] { return paired->closed(); }));
    if (endFirst) {
      ASSERT_TRUE(ui.runUntil([&] { return ui.stepsRun > before; }));  // the session's end
    }
    (void)paired->sendResults.tryPut(
        sendOutcome{.kind = batchEnd::failed, .mustReset = true, .failure = cancelledError()});
    if (!endFirst) {
      ASSERT_TRUE(ui.runUntil([&] { return ui.stepsRun > before; }));  // the send's outcome
      // The send was only cancelled along with the connection, so its failure shows no box by
      // itself. The reason is still to come with the session's end, which is released next.
      EXPECT_TRUE(ui.boxes.empty());
      (void)paired->endReleased.tryPut(true);
    }
    ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == state::idle; }));
    ui.drain();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "连接已结束。\n数据在中途意外结束。");
    // Two events report the same break, but the taskbar may show the failure only once.
    EXPECT_EQ(std::ranges::count(ui.taskbar, taskbarFor(batchEnded{batchEnd::failed})), 1);
  }
}

// A send that says what arrived when the end of the session cut it short is what the user
// reads, once, in place of the session's end, whichever of the two reaches the window first.
TEST_F(desktopTest, ASendCutShortThatSaysWhatArrivedIsShownInPlaceOfTheEnd) {
  const std::string told = "发送 照片/0031.jpg 失败：连接已中断。已保存 30 / 40 个文件。";
  for (const bool endFirst : {true, false}) {
    SCOPED_TRACE(endFirst ? "the end comes first" : "the send's failure comes first");
    auto paired = pair(&desktop::host);
    ASSERT_TRUE(paired);
    paired->sendOutlivesRun = true;
    paired->runHoldsItsEnd = !endFirst;
    const atExit release([&] { (void)paired->endReleased.tryPut(true); });
    ui.boxes.clear();
    ui.taskbar.clear();
    d->send({"/data/照片"});
    ui.drain();
    const int before = ui.stepsRun;
    (void)paired->ends.tryPut(osError(ECONNRESET, "read"));
    ASSERT_TRUE(ui.runUntil([&] { return paired->closed(); }));
    if (endFirst) {
      ASSERT_TRUE(ui.runUntil([&] { return ui.stepsRun > before; }));  // the session's end
    }
    (void)paired->sendResults.tryPut(sendOutcome{.kind = batchEnd::failed,
                                                 .mustReset = true,
                                                 .failure = error::plain(told),
                                                 .tellsEnd = true});
    // This wait comes before the held end is released. When the send's failure is first, its
    // outcome with tellsEnd set must return the window to idle by itself, and the end that follows
    // must not add a second box.
    ASSERT_TRUE(ui.runUntil([&] { return d->currentState() == state::idle; }));
    (void)paired->endReleased.tryPut(true);
    ui.drain();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, told);
    EXPECT_EQ(std::ranges::count(ui.taskbar, taskbarFor(batchEnded{batchEnd::failed})), 1);
  }
}

TEST_F(desktopTest, SendIgnoresDropsThatCannotStart) {
  d->send({"/data/a"});  // not paired
  auto paired = pair(&desktop::host);
  ASSERT_TRUE(paired);
  d->send({});  // no files
  EXPECT_FALSE(d->busy());
  d->send({"/data/a"});
  d->send({"/data/b"});  // busy
  (void)paired->sendResults.tryPut(sendOutcome{});
  ASSERT_TRUE(ui.runUntil([&] { return !d->busy(); }));
  // The batch dropped while another was running is discarded, not queued: only the first one ever
  // reaches the session.
  EXPECT_EQ(paired->sent(), (std::vector<std::vector<std::string>>{{"/data/a"}}));
}

TEST_F(desktopTest, SendEndOfAReplacedSessionChangesNothing) {
  auto first = pair(&desktop::host);
  ASSERT_TRUE(first);
  d->send({"/data/a"});
  // The first batch never gets an outcome, so its end comes from this reset and can reach the
  // window when the second session is already sending.
  d->reset();
  auto second = pair(&desktop::host);
  ASSERT_TRUE(second);
  d->send({"/data/b"});
  ASSERT_TRUE(ui.runUntil([&] { return first.use_count() == 2; }));  // the fake layer and this test
  EXPECT_TRUE(d->busy());  // the first session's end did not clear the second's batch
  EXPECT_EQ(d->currentState(), state::paired);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(desktopLifetime, StepsQueuedWhenTheDesktopGoesAwayDoNothing) {
  auto f = std::make_unique<desktopFixture>();
  f->env.table = {interfaceRow("wlan0", {"192.168.1.20/24"})};
  auto paired = f->pair(&desktop::host);
  ASSERT_TRUE(paired);
  (void)paired->ends.tryPut(eofError());  // posts the session-end step
  fakeView& ui = f->ui;
  auto late = std::make_shared<fakeConnection>();
  {
    auto second = std::make_unique<desktopFixture>();
    second->env.table = f->env.table;
    // Destroying the desktop cancels its attempt. The fake ignores that, so it still hands over
    // the connection and a pairing step is left in the queue.
    second->below->ignoreCancel = true;
    second->d->host();
    (void)second->below->pairResults.tryPut(late);  // posts a pairing step
    // This destroys the desktop object itself; d->reset() with an arrow would only end the
    // pairing.
    second->d.reset();                              // joins the pairing thread
    // The connection is still open here because the queued step holds it. It is closed only once
    // the drain gets to that step, so the two checks must stay on either side of the drain.
    EXPECT_FALSE(late->closed);
    second->ui.drain();
  }
  EXPECT_TRUE(late->closed);  // the orphaned pairing result is not left open
  // The desktop has to go before the queue is drained. The session-end step then finds nobody to
  // act for: no box opens, and the status text stays at its last value.
  f->d.reset();
  ui.drain();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.texts[control::status], "已连接");
}

TEST_F(desktopTest, ChooseFilesSendsTheChosenPaths) {
  d->chooseFiles();  // not paired: no dialog
  EXPECT_TRUE(ui.fileDialogs.empty());
  auto paired = pair(&desktop::host);
  ASSERT_TRUE(paired);

  d->chooseFiles();  // cancelled
  // One title in the list also confirms that the earlier call, made while not paired, opened no
  // dialog.
  EXPECT_EQ(ui.fileDialogs, std::vector<std::string>{"选择要发送的文件"});
  EXPECT_FALSE(d->busy());

  ui.filesResult = fail("对话框失败");
  d->chooseFiles();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "对话框失败");

  ui.filesResult = std::vector<std::string>{"/data/x", "/data/y"};
  d->chooseFiles();
  EXPECT_TRUE(d->busy());
  (void)paired->sendResults.tryPut(sendOutcome{});
  ASSERT_TRUE(ui.runUntil([&] { return !d->busy(); }));
  EXPECT_EQ(paired->sent(), (std::vector<std::vector<std::string>>{{"/data/x", "/data/y"}}));
}

TEST_F(desktopTest, ChooseFolderOpensTheDialogAtTheDirectory) {
  ui.folderResult = std::optional<std::string>("/srv/in");
  // The first dialog opens with no directory and the second at the one just chosen, so the choice
  // is stored between the calls.
  d->chooseFolder();
  d->chooseFolder();
  ASSERT_EQ(ui.folderDialogs.size(), 2u);
  EXPECT_EQ(ui.folderDialogs[0], (std::pair<std::string, std::string>{"选择接收文件的目录", ""}));
  EXPECT_EQ(ui.folderDialogs[1].second, "/srv/in");
  EXPECT_EQ(ui.texts[control::directoryLabel], "保存目录 · /srv/in");

  // An empty optional means the user cancelled. Like a failure it keeps the old directory, but
  // only the failure opens a box.
  ui.folderResult = std::optional<std::string>();
  d->chooseFolder();
  ui.folderResult = fail("无法打开目录对话框");
  d->chooseFolder();
  EXPECT_EQ(d->directory(), "/srv/in");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "无法打开目录对话框");
}

TEST_F(desktopTest, SettingsPageFollowsTheMode) {
  // The first two modes share the network page. The loop leaves the last mode, Bluetooth,
  // selected, which is why its help text is expected afterwards.
  const std::vector<settingsPage> pages = {settingsPage::network, settingsPage::network,
                                           settingsPage::ethernet, settingsPage::bluetooth};
  for (int mode = 0; mode < 4; ++mode) {
    ui.selectMode(mode);
    d->openSettings();
  }
  EXPECT_EQ(ui.pages, pages);
  EXPECT_EQ(ui.texts[control::modeHelp], words::bluetoothModeHelp);
  EXPECT_EQ(ui.tips[control::modeHelp], ui.texts[control::modeHelp]);

  ui.settingsResult = fail("没有可打开的设置页面");
  d->openSettings();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "没有可打开的设置页面");
}

}  // namespace
}  // namespace sail::testing
