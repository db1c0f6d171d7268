// The window driven by the desktop controller: its state after start-up, the Enter rule, drops,
// and two windows in one process paired over loopback moving a file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <span>

#include "app/desktop.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_view.h"
#include "base/system_words.h"
#include "net/tcp.h"
#include "pairing/invitation.h"
#include "session/frames.h"
#include "session/protocol.h"
#include "tests/prefixes.h"
#include "tests/qt_support.h"
#include "tests/tls_support.h"

namespace sail::testing {
namespace {

using namespace std::chrono_literals;
using state = desktop::state;

// A machine whose only network row is a wired adapter that carries 127.0.0.1, so that the host
// offers a loopback address.
class loopbackMachine final : public environment {
 public:
  std::vector<netInterface> interfaces() const override {
    netInterface row;
    row.name = "lan0";
    row.index = 2;
    row.up = true;
    row.type = 6;
    row.hardware = true;
    row.addresses = prefixes({"127.0.0.1/8"});
    return {row};
  }
  std::string homeDirectory() const override { return utf8FromPath(home.path()); }
  std::string downloadsDirectory() const override { return downloads; }

  tempDir home;
  std::string downloads;  // none unless a test sets one
};

desktopOptions loopbackOptions() {
  desktopOptions options;
  options.pairing.listenHost = ipv4{127, 0, 0, 1};
  options.pairing.handshake = 5s;
  options.pairing.join = 5s;
  options.limits = {.frameWrite = 10s, .frameRead = 10s, .receipt = 10s};
  return options;
}

// One program: its window, view, machine and controller, built as `main` builds them.
struct program {
  explicit program(const std::string& saveDirectory = {}) {
    machine.downloads = saveDirectory;
    EXPECT_TRUE(startDesktop(d, startIn(window)).has_value());
  }
  ~program() { window.setEvents({}); }

  std::string text(control c) const { return ui.text(c); }
  bool enabled(control c) const { return window.widget(c)->isEnabled(); }
  void click(control c) { static_cast<QAbstractButton*>(window.widget(c))->click(); }
  void pressEnter() {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.keyEdit(), &enter);
  }

  scriptedDialogs modal;
  mainWindow window;
  qtView ui{window, modal};
  loopbackMachine machine;
  desktop d{ui, machine, loopbackOptions()};
};

TEST(qtDesktop, StartsIdleWithTheRightControlsEnabled) {
  tempDir saves;
  program p(utf8FromPath(saves.path()));

  EXPECT_EQ(p.text(control::status), "未连接");
  EXPECT_EQ(p.text(control::directoryLabel), "保存目录 · " + utf8FromPath(saves.path()));
  EXPECT_EQ(p.text(control::modeHelp), "让两台电脑接入同一个路由器或交换机，支持有线和无线混用。");
  EXPECT_TRUE(p.window.widget(control::settings)->isHidden());
  EXPECT_FALSE(p.window.keyEdit()->isReadOnly());
  for (control c : {control::create, control::join, control::mode, control::folder}) {
    EXPECT_TRUE(p.enabled(c)) << static_cast<int>(c);
  }
  for (control c : {control::disconnect, control::copy, control::pick}) {
    EXPECT_FALSE(p.enabled(c)) << static_cast<int>(c);
  }

  p.ui.selectMode(3);
  EXPECT_FALSE(p.window.widget(control::settings)->isHidden());
  EXPECT_EQ(p.text(control::modeHelp), words::bluetoothModeHelp);
}

// A button that disables itself hands the keyboard focus on, in the design's order, to the
// next control the new state enables.
TEST(qtDesktop, FocusMovesOnWhenTheFocusedButtonDisablesItself) {
  program p;
  p.window.show();
  p.window.activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return p.window.isActiveWindow(); }));
  const auto pressSpace = [&](control c) {
    QWidget* button = p.window.widget(c);
    button->setFocus();
    ASSERT_EQ(p.window.focusWidget(), button);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &down);
    QApplication::sendEvent(button, &up);
  };

  // Starting a pairing hands the focus to the button that ends it; ending it, on in the order.
  pressSpace(control::create);
  ASSERT_EQ(p.d.currentState(), state::hosting);
  EXPECT_EQ(p.window.focusWidget(), p.window.widget(control::disconnect));

  pressSpace(control::disconnect);
  ASSERT_EQ(p.d.currentState(), state::idle);
  EXPECT_EQ(p.window.focusWidget(), p.window.widget(control::code));

  invitation nobody;  // a key of a host that is not there
  nobody.ips = {ipv4(127, 0, 0, 1)};
  nobody.port = 9;
  p.window.keyEdit()->setText(QString::fromStdString(code(nobody)));
  pressSpace(control::join);
  ASSERT_EQ(p.d.currentState(), state::joining);
  EXPECT_EQ(p.window.focusWidget(), p.window.widget(control::disconnect));
  pressSpace(control::disconnect);
  EXPECT_EQ(p.d.currentState(), state::idle);
}

// The list shows a mode: its help line and settings button follow, also when the list was
// opened, moved through and closed again with Esc.
TEST(qtDesktop, ModeHelpFollowsTheListAfterACancelledDropDown) {
  program p;
  p.window.show();
  QComboBox* modes = p.window.modeList();
  modes->showPopup();
  ASSERT_TRUE(pumpUntil([&] { return modes->view()->isVisible(); }));
  for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(modes->view(), &press);
  }
  ASSERT_TRUE(pumpUntil([&] { return !modes->view()->isVisible(); }));
  EXPECT_EQ(p.ui.modeIndex(), 0);
  EXPECT_EQ(p.text(control::modeHelp), "让两台电脑接入同一个路由器或交换机，支持有线和无线混用。");
  EXPECT_TRUE(p.window.widget(control::settings)->isHidden());
}

TEST(qtDesktop, WithoutASaveDirectoryTheLineAsksForOne) {
  program p;
  EXPECT_EQ(p.text(control::directoryLabel), "保存目录 · 请选择保存目录");
}

TEST(qtDesktop, EnterConnectsOnlyWhileJoinIsEnabled) {
  program p;
  p.pressEnter();  // empty key box: the key's format error
  ASSERT_EQ(p.modal.boxes.size(), 1u);
  EXPECT_EQ(p.modal.boxes[0].caption, "帆影速递");
  EXPECT_EQ(p.modal.boxes[0].icon, messageIcon::warning);
  EXPECT_EQ(p.d.currentState(), state::idle);

  p.click(control::create);
  ASSERT_EQ(p.d.currentState(), state::hosting);
  p.pressEnter();
  EXPECT_EQ(p.modal.boxes.size(), 1u);
  EXPECT_EQ(p.d.currentState(), state::hosting);
  p.click(control::disconnect);
  EXPECT_EQ(p.d.currentState(), state::idle);
}

// The key box shows a key in a fixed-width face, its tip the key in groups of four; a key typed
// one character short is refused with what is wrong on a second line, and the same key in
// groups over two lines reads as the key itself.
TEST(qtDesktop, AKeyTypedByHandIsShownInGroupsAndToldWhatIsWrong) {
  program p;
  QLineEdit* box = p.window.keyEdit();
  EXPECT_TRUE(QFontInfo(box->font()).fixedPitch()) << QFontInfo(box->font()).family().toStdString();

  p.click(control::create);
  ASSERT_EQ(p.d.currentState(), state::hosting);
  const QString key = box->text();
  ASSERT_EQ(key.size(), 87);
  EXPECT_TRUE(box->toolTip().contains(key.mid(4, 4) + QStringLiteral(" ") + key.mid(8, 4)))
      << box->toolTip().toStdString();
  p.click(control::disconnect);
  ASSERT_EQ(p.d.currentState(), state::idle);
  EXPECT_TRUE(box->toolTip().isEmpty());

  box->setText(key.left(86));
  p.pressEnter();
  ASSERT_EQ(p.modal.boxes.size(), 1u);
  EXPECT_EQ(p.modal.boxes[0].text, "配对密钥格式有误，请粘贴完整密钥。\n密钥少了 1 个字符。");
  EXPECT_EQ(p.d.currentState(), state::idle);

  QString grouped;
  for (qsizetype at = 0; at < key.size(); at += 4) {
    grouped += key.mid(at, 4) + (at == 40 ? QStringLiteral("\n") : QStringLiteral(" "));
  }
  box->setText(grouped);
  // The tip groups the key's own characters, whatever spacing was typed.
  const QString space = QStringLiteral(" ");
  EXPECT_TRUE(
      box->toolTip().contains(key.mid(36, 4) + space + key.mid(40, 4) + space + key.mid(44, 4)))
      << box->toolTip().toStdString();
  p.pressEnter();
  EXPECT_EQ(p.modal.boxes.size(), 1u);
  EXPECT_EQ(p.d.currentState(), state::joining);
  p.click(control::disconnect);
}

TEST(qtDesktop, ADropWhileNotPairedDoesNothing) {
  tempDir dir;
  writeFile(dir.path() / "a.txt", "hello");
  program p;
  dropOn(p.window,
         {QUrl::fromLocalFile(QString::fromStdString(utf8FromPath(dir.path() / "a.txt")))});
  QApplication::processEvents();
  EXPECT_FALSE(p.d.busy());
  EXPECT_TRUE(p.modal.boxes.empty());
  EXPECT_EQ(p.text(control::progressLabel), "配对后可选择文件，或将文件拖入窗口。");
}

std::string randomBytes(std::size_t n) {
  std::mt19937 gen(7);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

QByteArray sha256(const std::filesystem::path& file) {
  QFile f(QString::fromStdString(utf8FromPath(file)));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&f);
  return hash.result();
}

// Pairs `guest` with `host` through a key that the host makes.
[[nodiscard]] bool pairTwo(program& host, program& guest) {
  host.click(control::create);
  if (host.d.currentState() != state::hosting) return false;
  guest.window.keyEdit()->setText(QString::fromStdString(host.text(control::code)));
  guest.click(control::join);
  return pumpUntil([&] {
    return host.d.currentState() == state::paired && guest.d.currentState() == state::paired;
  });
}

TEST(qtDesktop, TwoWindowsPairOverLoopbackAndMoveADroppedFile) {
  tempDir outbox, inbox;
  const auto source = outbox.path() / pathFromUtf8("旅行 & 照片.bin");
  writeFile(source, randomBytes(600'000));  // several chunks
  program host;
  program guest(utf8FromPath(inbox.path()));
  guest.modal.questionAnswer = messageAnswer::yes;

  host.click(control::create);
  ASSERT_EQ(host.d.currentState(), state::hosting)
      << (host.modal.boxes.empty() ? "" : host.modal.boxes[0].text);
  EXPECT_EQ(host.text(control::pairHelp), "可用地址：127.0.0.1。请将密钥发送给对方。");
  host.click(control::copy);
  ASSERT_TRUE(host.modal.boxes.empty()) << host.modal.boxes[0].text;
  guest.window.keyEdit()->setText(QGuiApplication::clipboard()->text());
  guest.click(control::join);
  ASSERT_TRUE(pumpUntil([&] {
    return host.d.currentState() == state::paired && guest.d.currentState() == state::paired;
  }));
  EXPECT_EQ(host.text(control::status), "已连接");
  EXPECT_TRUE(host.enabled(control::pick));

  dropOn(host.window, {QUrl::fromLocalFile(QString::fromStdString(utf8FromPath(source)))});
  ASSERT_TRUE(
      pumpUntil([&] { return !host.d.busy() && !guest.d.busy() && !guest.modal.boxes.empty(); }));

  ASSERT_EQ(guest.modal.boxes.size(), 1u);
  EXPECT_EQ(guest.modal.boxes[0].caption, "接收文件？");
  EXPECT_EQ(guest.modal.boxes[0].text, "对方请求发送 1 个文件。\n旅行 & 照片.bin · 585.9 KiB");
  EXPECT_EQ(host.text(control::progressLabel), "发送完成 · 1 个文件已通过 SHA-256 校验");
  EXPECT_EQ(guest.text(control::progressLabel), "接收完成 · 1 个文件已通过 SHA-256 校验");
  EXPECT_EQ(host.window.bar()->value(), 1000);
  EXPECT_EQ(guest.window.bar()->value(), 1000);
  EXPECT_EQ(sha256(inbox.path() / pathFromUtf8("旅行 & 照片.bin")), sha256(source));
  EXPECT_TRUE(host.modal.boxes.empty());

  // Closing one window ends the pairing on both sides.
  host.window.close();
  EXPECT_EQ(host.d.currentState(), state::idle);
  ASSERT_TRUE(pumpUntil([&] { return guest.d.currentState() == state::idle; }));
  ASSERT_EQ(guest.modal.boxes.size(), 2u);
  EXPECT_EQ(guest.modal.boxes[1].text, "对方已结束配对。");
  EXPECT_EQ(guest.text(control::progressLabel), "接收完成 · 1 个文件已通过 SHA-256 校验");
  EXPECT_EQ(guest.window.bar()->value(), 1000);
}

// Every entry below `dir`, as relative paths with "/" after folders.
std::vector<std::string> entriesBelow(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string name = utf8FromPath(std::filesystem::relative(e.path(), dir));
    std::ranges::replace(name, '\\', '/');
    found.push_back(name + (e.is_directory() ? "/" : ""));
  }
  std::ranges::sort(found);
  return found;
}

QUrl urlOf(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(utf8FromPath(path)));
}

// Two of our windows speak protocol 2: a folder dropped on one arrives at the other as a tree,
// empty folders included, after a question that summarises it.
TEST(qtDesktop, AFolderDroppedInProtocol2ArrivesAsATree) {
  tempDir outbox, inbox;
  const auto folder = outbox.path() / pathFromUtf8("照片");
  std::filesystem::create_directories(folder / pathFromUtf8("空"));
  std::filesystem::create_directories(folder / pathFromUtf8("2024"));
  writeFile(folder / pathFromUtf8("2024/海边.jpg"), randomBytes(300'000));
  writeFile(folder / "a.txt", "a");
  program host;
  program guest(utf8FromPath(inbox.path()));
  guest.modal.questionAnswer = messageAnswer::yes;
  ASSERT_TRUE(pairTwo(host, guest));

  dropOn(host.window, {urlOf(folder)});
  ASSERT_TRUE(
      pumpUntil([&] { return !host.d.busy() && !guest.d.busy() && !guest.modal.boxes.empty(); }));
  ASSERT_EQ(guest.modal.boxes.size(), 1u);
  EXPECT_EQ(guest.modal.boxes[0].text, "对方请求发送 2 个文件。\n照片/ · 2 个文件 · 293.0 KiB");
  EXPECT_TRUE(host.modal.boxes.empty()) << host.modal.boxes[0].text;
  EXPECT_EQ(host.text(control::progressLabel), "发送完成 · 2 个文件已通过 SHA-256 校验");
  EXPECT_EQ(entriesBelow(inbox.path()),
            (std::vector<std::string>{"照片/", "照片/2024/", "照片/2024/海边.jpg", "照片/a.txt",
                                      "照片/空/"}));
  EXPECT_EQ(sha256(inbox.path() / pathFromUtf8("照片/2024/海边.jpg")),
            sha256(folder / pathFromUtf8("2024/海边.jpg")));
}

// The sender closes its window while the other side is asked about its batch: the question goes
// at once, and the reason comes.
TEST(qtDesktop, APeerLeavingWhileTheUserIsAskedEndsTheQuestion) {
  tempDir outbox, inbox;
  writeFile(outbox.path() / "a.txt", "a");
  program host;
  program guest(utf8FromPath(inbox.path()));
  ASSERT_TRUE(pairTwo(host, guest));
  bool ended = false;
  guest.modal.whileAsked = [&] {
    host.window.close();
    ended = pumpUntil([&] { return guest.modal.questionsClosed == 1; });
    return messageAnswer::no;  // as the closed box answers
  };
  dropOn(host.window, {urlOf(outbox.path() / "a.txt")});
  ASSERT_TRUE(pumpUntil([&] { return guest.d.currentState() == state::idle; }));
  EXPECT_TRUE(ended) << "the question outlived the peer";
  ASSERT_TRUE(pumpUntil([&] { return guest.modal.boxes.size() == 2; }));
  EXPECT_EQ(guest.modal.boxes[1].text, "对方已结束配对。");
  EXPECT_TRUE(std::filesystem::is_empty(inbox.path()));
}

// A guest built to protocol 1: it offers that identifier alone, proves the key and returns the
// paired connection.
connPtr joinOfferingOnlyProtocol1(const std::string& key) {
  auto inv = parseCode(key);
  if (!inv || inv->ips.empty()) return nullptr;
  dialOptions dial;
  dial.limit = 5s;
  auto raw = dialTCP(token{}, inv->ips.front(), inv->port, dial);
  if (!raw) return nullptr;
  const ctxPtr client = plainClient({std::string(protocol1.id)});  // each SSL keeps its own hold
  auto tls = tlsConnection::make(*raw, client.get(), tlsConnection::side::client);
  if (!tls || !(*tls)->Handshake() || !(*tls)->Write(std::as_bytes(std::span(inv->secret)))) {
    return nullptr;
  }
  std::array<std::byte, 1> confirm{};
  (void)(*tls)->SetReadDeadline(clock::now() + 5s);
  if (!readFull(**tls, confirm) || confirm[0] != std::byte{1}) return nullptr;
  return *tls;
}

// With a peer of protocol 1 a dropped folder is refused with the reason, before anything goes
// out, and the pairing stays: a file dropped next is offered to it in protocol 1.
TEST(qtDesktop, AFolderDroppedWithAProtocol1PeerIsRefusedWithTheReason) {
  tempDir outbox;
  std::filesystem::create_directory(outbox.path() / "folder");
  writeFile(outbox.path() / "folder" / "a.txt", "a");
  writeFile(outbox.path() / "b.txt", "bb");
  program host;
  host.click(control::create);
  ASSERT_EQ(host.d.currentState(), state::hosting);
  auto joining =
      std::async(std::launch::async, joinOfferingOnlyProtocol1, host.text(control::code));
  ASSERT_TRUE(pumpUntil([&] { return host.d.currentState() == state::paired; }));
  const connPtr peer = joining.get();
  ASSERT_NE(peer, nullptr);

  dropOn(host.window, {urlOf(outbox.path() / "folder")});
  ASSERT_TRUE(pumpUntil([&] { return !host.d.busy() && !host.modal.boxes.empty(); }));
  EXPECT_EQ(host.modal.boxes[0].text, "请选择普通文件。对方的版本无法接收文件夹。");
  EXPECT_EQ(host.modal.boxes[0].caption, "帆影速递");
  EXPECT_EQ(host.d.currentState(), state::paired);

  dropOn(host.window, {urlOf(outbox.path() / "b.txt")});
  std::vector<std::byte> buffer(receiveBufferSize);
  (void)peer->SetReadDeadline(clock::now() + 10s);
  auto list = readFrame(*peer, buffer);
  ASSERT_TRUE(list.has_value()) << list.error().text();
  EXPECT_EQ(list->type, frameFileList);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list->payload.data()), list->payload.size()),
            R"([{"Name":"b.txt","Size":2}])");
  ASSERT_TRUE(writeFrame(*peer, frameAnswer, std::as_bytes(std::span("no", 2))).has_value());
  ASSERT_TRUE(pumpUntil([&] { return !host.d.busy(); }));
  EXPECT_EQ(host.text(control::progressLabel), "对方拒绝了传输");
  EXPECT_EQ(host.modal.boxes.size(), 1u);
  (void)peer->Close();
}

// The window hosting over this computer's own Bluetooth, in the kernel lab
// (tests/bluetooth_stack_cases.sh): it writes its key to $SAIL_BLUETOOTH_KEY_FILE, a command line
// joins from the other adapter and sends $SAIL_BLUETOOTH_SENT_FILE, then ends the pairing.
TEST(qtDesktop, HostsOverTheSystemsBluetooth) {
  const char* keyFile = std::getenv("SAIL_BLUETOOTH_KEY_FILE");
  const char* sentFile = std::getenv("SAIL_BLUETOOTH_SENT_FILE");
  if (keyFile == nullptr || sentFile == nullptr) GTEST_SKIP() << "runs in the kernel lab";
  constexpr auto lab = 120s;  // the emulated link under TCG
  tempDir inbox;
  program host(utf8FromPath(inbox.path()));
  host.modal.questionAnswer = messageAnswer::yes;
  host.window.modeList()->setCurrentIndex(static_cast<int>(connectionMode::modeBluetooth));
  host.click(control::create);
  ASSERT_EQ(host.d.currentState(), state::hosting)
      << (host.modal.boxes.empty() ? "" : host.modal.boxes[0].text);
  EXPECT_TRUE(host.text(control::code).starts_with("SB1."));
  writeFile(keyFile, host.text(control::code) + "\n");

  ASSERT_TRUE(pumpUntil([&] { return host.d.currentState() == state::paired; }, lab));
  ASSERT_TRUE(pumpUntil([&] { return host.d.currentState() == state::idle; }, lab));
  ASSERT_EQ(host.modal.boxes.size(), 2u);
  EXPECT_EQ(host.modal.boxes[0].caption, "接收文件？");
  EXPECT_EQ(host.modal.boxes[1].text, "对方已结束配对。");
  EXPECT_EQ(host.text(control::progressLabel), "接收完成 · 1 个文件已通过 SHA-256 校验");
  const std::filesystem::path sent = pathFromUtf8(sentFile);
  EXPECT_EQ(sha256(inbox.path() / sent.filename()), sha256(sent));
}

}  // namespace
}  // namespace sail::testing
