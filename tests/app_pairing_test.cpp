// Two desktops over the real pairing and session layers on loopback.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/desktop.h"
#include "tests/app_fakes.h"
#include "tests/support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;
using state = desktop::state;

// One side: its window, its machine (a LAN row carrying a loopback address, so the host offers
// 127.0.0.1) and its desktop with short limits, listening on loopback only.
struct side {
  side() {
    env.table = {interfaceRow("lan0", {"127.0.0.1/8"})};
    desktopOptions options;
    options.pairing.handshake = 5s;
    options.pairing.join = 5s;
    options.pairing.listenHost = ipv4{127, 0, 0, 1};
    options.limits = {.frameWrite = 10s, .frameRead = 10s, .receipt = 10s};
    d = std::make_unique<desktop>(ui, env, options);
    ui.onModeChange = [this] { d->showMode(); };
    d->start();
  }

  fakeView ui;
  fakeEnvironment env;
  std::unique_ptr<desktop> d;
};

// Runs both UI queues until `condition` holds.
bool runBoth(side& a, side& b, const std::function<bool()>& condition) {
  return a.ui.runUntil([&] {
    b.ui.drain();
    return condition();
  });
}

TEST(desktopPairing, PairsOverLoopbackAndMovesABatch) {
  tempDir dir;
  std::filesystem::create_directory(dir.path() / "in");
  writeFile(dir.path() / "a.txt", "hello");
  writeFile(dir.path() / "b.bin", std::string(300'000, 'x'));  // more than one chunk

  side host, guest;
  host.ui.folderResult = std::optional<std::string>(utf8FromPath(dir.path() / "in"));
  host.d->chooseFolder();
  host.ui.answer = [](const fakeView::box& box) {
    return box.caption == "接收文件？" ? messageAnswer::yes : messageAnswer::ok;
  };

  host.d->host();
  ASSERT_EQ(host.d->currentState(), state::hosting)
      << (host.ui.boxes.empty() ? "" : host.ui.boxes[0].text);
  EXPECT_EQ(host.ui.texts[control::pairHelp], "可用地址：127.0.0.1。请将密钥发送给对方。");
  guest.ui.setText(control::code, host.ui.texts[control::code]);
  guest.d->connect();
  ASSERT_TRUE(runBoth(host, guest, [&] {
    return host.d->currentState() == state::paired && guest.d->currentState() == state::paired;
  }));

  guest.d->send({utf8FromPath(dir.path() / "a.txt"), utf8FromPath(dir.path() / "b.bin")});
  ASSERT_TRUE(runBoth(host, guest, [&] { return !guest.d->busy() && !host.d->busy(); }));
  EXPECT_EQ(guest.ui.texts[control::progressLabel], "发送完成 · 2 个文件已通过 SHA-256 校验");
  EXPECT_EQ(host.ui.texts[control::progressLabel], "接收完成 · 2 个文件已通过 SHA-256 校验");
  EXPECT_EQ(host.ui.bar, 1000);
  EXPECT_EQ(readFile(dir.path() / "in" / "a.txt"), "hello");
  EXPECT_EQ(readFile(dir.path() / "in" / "b.bin"), std::string(300'000, 'x'));
  ASSERT_EQ(host.ui.boxes.size(), 1u);
  EXPECT_EQ(host.ui.boxes[0].text, "对方请求发送 2 个文件。\na.txt · 5 B\nb.bin · 293.0 KiB");

  guest.d->reset();  // "结束配对" on one side ends the pairing on the other
  ASSERT_TRUE(runBoth(host, guest, [&] { return host.ui.boxes.size() == 2; }));
  EXPECT_EQ(host.d->currentState(), state::idle);
  EXPECT_EQ(host.ui.boxes[1].statusThen, "未连接");
  EXPECT_EQ(host.ui.boxes[1].text, "对方已结束配对。");
  EXPECT_TRUE(guest.ui.boxes.empty());
  // Both sides still show how the batch ended.
  EXPECT_EQ(host.ui.texts[control::progressLabel], "接收完成 · 2 个文件已通过 SHA-256 校验");
  EXPECT_EQ(host.ui.bar, 1000);
  EXPECT_EQ(guest.ui.texts[control::progressLabel], "发送完成 · 2 个文件已通过 SHA-256 校验");
}

}  // namespace
}  // namespace sail::testing
