// The Qt view's machinery: posting steps, the real message box, settings programs and the icon
// file.
#include "app/qt/qt_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QtEndian>
#include <thread>

#include "app/qt/dialogs.h"
#include "app/qt/main_window.h"
#include "app/qt/system_settings.h"
#include "tests/support.h"

namespace sail {
namespace {

using sail::testing::eventually;
using sail::testing::tempDir;

// Each poll runs the event loop before testing the condition, so steps, timers and paint events
// queued on this thread get their turn between checks. Without that, a condition waiting for a
// posted step would just time out.
bool pumpUntil(const std::function<bool()>& condition) {
  return eventually([&] {
    QApplication::processEvents();
    return condition();
  });
}

TEST(qtViewPost, RunsStepsFromAnyThreadInOrderAndDropsThemOnceTheWindowIsGone) {
  // On the heap because the test destroys the window halfway through while the view lives on.
  auto* window = new mainWindow;
  qtDialogs modal;
  qtView view(*window, modal);

  std::vector<int> ran;
  {
    // The jthread joins at the closing brace, so all 50 posts are made before any event is pumped.
    // The steps append to `ran` without a lock, which relies on `post` running them on the pumping
    // thread.
    std::jthread poster([&] {
      for (int i = 0; i < 50; ++i) view.post([&ran, i] { ran.push_back(i); });
    });
  }
  ASSERT_TRUE(pumpUntil([&] { return ran.size() == 50; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);

  bool late = false;
  // Nothing pumps events between this post and the delete, so the step is still waiting when the
  // window goes.
  view.post([&] { late = true; });
  delete window;
  // `late` being false proves nothing until the loop has had a turn. The marker is queued after
  // the step, so seeing it set shows that turn has come.
  bool marker = false;
  QTimer::singleShot(0, [&] { marker = true; });
  ASSERT_TRUE(pumpUntil([&] { return marker; }));
  EXPECT_FALSE(late);
}

// Presses `key` in the next modal box once it is up, after checking it with `inspect`.
void answerNextBox(int key, std::function<void(QMessageBox&)> inspect) {
  // A modal box blocks its caller in an event loop of its own, so the answer has to be arranged
  // first. The timer ticks inside that loop.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, key, inspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // Stopped first so that the key is pressed once only. deleteLater leaves the timer, and with
    // it this lambda's captures, alive until the call is over.
    poll->stop();
    poll->deleteLater();
    inspect(*box);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
  });
  poll->start(1);
}

TEST(qtDialogsTest, QuestionBoxAnswersNoToEnterAndShowsTextAsIs) {
  mainWindow window;
  window.show();
  qtDialogs modal;
  qtView view(window, modal);

  answerNextBox(Qt::Key_Return, [&](QMessageBox& box) {
    EXPECT_EQ(box.windowTitle().toStdString(), "接收文件？");
    EXPECT_EQ(box.text().toStdString(), "对方请求发送 1 个文件。\n<b>a&b</b>.txt · 3 B");
    // The text alone would compare equal even if it were rendered as markup; the format is what
    // keeps a file name with tags in it literal.
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    EXPECT_EQ(box.icon(), QMessageBox::Question);
    EXPECT_EQ(box.parentWidget(), &window);
  });
  EXPECT_EQ(view.messageBox("接收文件？", "对方请求发送 1 个文件。\n<b>a&b</b>.txt · 3 B",
                            messageIcon::question, messageButtons::yesNoDefaultNo),
            messageAnswer::no);

  // Yes has to be reachable too, or the No above could come from a box that never gives anything
  // else.
  answerNextBox(Qt::Key_Y, [](QMessageBox&) {});
  EXPECT_EQ(
      view.messageBox("接收文件？", "x", messageIcon::question, messageButtons::yesNoDefaultNo),
      messageAnswer::yes);

  answerNextBox(Qt::Key_Return, [](QMessageBox& box) {
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
  });
  EXPECT_EQ(view.messageBox("帆影速递", "出错了", messageIcon::warning, messageButtons::ok),
            messageAnswer::ok);
}

TEST(systemSettingsTest, PicksTheDesktopsOwnSettingsProgram) {
  struct testCase {
    settingsPage page;
    QString desktop;
    QStringList installed;
    std::optional<settingsCommand> expected;
  };
  const QStringList both{"gnome-control-center", "systemsettings"};
  const testCase cases[] = {
      {settingsPage::network, "GNOME", both,
       settingsCommand{"/bin/gnome-control-center", {"wifi"}}},
      {settingsPage::ethernet, "ubuntu:GNOME", both,
       settingsCommand{"/bin/gnome-control-center", {"network"}}},
      {settingsPage::bluetooth, "KDE", both,
       settingsCommand{"/bin/systemsettings", {"kcm_bluetooth"}}},
      {settingsPage::network,
       "KDE",
       {"gnome-control-center"},
       settingsCommand{"/bin/gnome-control-center", {"wifi"}}},
      {settingsPage::ethernet,
       "XFCE",
       {"nm-connection-editor"},
       settingsCommand{"/bin/nm-connection-editor", {}}},
      {settingsPage::bluetooth, "XFCE", {"nm-connection-editor"}, std::nullopt},
  };
  for (const testCase& c : cases) {
    const auto found = settingsCommandFor(c.page, c.desktop, [&](const QString& name) {
      return c.installed.contains(name) ? QStringLiteral("/bin/") + name : QString();
    });
    EXPECT_EQ(found, c.expected) << static_cast<int>(c.page) << " on " << c.desktop.toStdString();
  }
}

TEST(systemSettingsTest, NoSettingsProgramGivesAChineseError) {
  const QByteArray path = qgetenv("PATH");
  tempDir empty;
  qputenv("PATH", QByteArray::fromStdString(utf8FromPath(empty.path())));
  const status opened = openSystemSettings(settingsPage::bluetooth);
  // Restored before the assertions: a failing ASSERT returns at once and would leave later tests
  // with an empty folder as PATH.
  qputenv("PATH", path);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().text(),
            "没有找到可打开的系统设置程序。请在系统设置中手动打开网络或蓝牙设置。");
}

// The committed .ico: seven PNG images of the shipped sizes, each entry pointing at its image.
TEST(iconFileTest, HoldsEverySizeAsPng) {
  QFile file(QStringLiteral(SAIL_SOURCE_DIR "/app/qt/icons/sail-courier.ico"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray ico = file.readAll();
  auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(ico.constData() + at); };
  auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(ico.constData() + at); };
  ASSERT_GE(ico.size(), 6);
  EXPECT_EQ(u16(0), 0);
  EXPECT_EQ(u16(2), 1);
  ASSERT_EQ(u16(4), 7);
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  for (int i = 0; i < 7; ++i) {
    // A 6-byte header, then 16 bytes per entry: the third entry (i = 2) starts at 6 + 32 = 38.
    const qsizetype entry = 6 + 16 * i;
    // One byte can't hold 256, so the format writes it as 0. The cast keeps 128 from reading as
    // -128 where char is signed.
    const int side = static_cast<quint8>(ico[entry]) == 0 ? 256 : static_cast<quint8>(ico[entry]);
    EXPECT_EQ(side, sizes[i]);
    EXPECT_EQ(u16(entry + 6), 32);
    const quint32 length = u32(entry + 8);
    const quint32 offset = u32(entry + 12);
    ASSERT_LE(qsizetype(offset) + qsizetype(length), ico.size());
    // Naming the format makes an image stored as anything but PNG load as null, whose 0x0 size
    // fails the check below.
    const QImage image = QImage::fromData(ico.mid(offset, length), "PNG");
    EXPECT_EQ(image.size(), QSize(sizes[i], sizes[i])) << sizes[i];
  }
  EXPECT_FALSE(appIcon().pixmap(32, 32).isNull());
}

}  // namespace
}  // namespace sail
