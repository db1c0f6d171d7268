// The main window on its own: its controls, the Enter rule, dropped files and label elision.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "app/qt/dialogs.h"
#include "app/qt/elided_label.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_view.h"
#include "app/window_design.h"
#include "tests/qt_support.h"
#include "tests/support.h"

namespace sail {
namespace {

// Gives each test a window of its own with the view on top of it, and leaves out the rest of the
// program. Members are built in the order written, so view must stay below window and modal, which
// it is handed. A test first fills the callbacks it needs in events and then passes them on with
// setEvents.
class windowTest : public ::testing::Test {
 protected:
  // The event goes straight to the key box, so the window needs neither to be shown nor to have
  // the focus. sendEvent returns after the event was handled, which lets a test check the outcome
  // on its next line. text is what a typed key inserts; Return and Enter are sent without one.
  void press(int key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(window.keyEdit(), &event);
  }

  mainWindow window;
  qtDialogs modal;
  qtView view{window, modal};
  windowEvents events;
};

TEST_F(windowTest, BuildsTheControlsWithTheirTexts) {
  EXPECT_EQ(window.windowTitle().toStdString(), design::windowTitle);
  const std::pair<control, std::string_view> texts[] = {
      {control::status, design::statusText},
      {control::pairHelp, design::pairHelpText},
      {control::progressLabel, design::progressText},
      {control::detail, design::detailText},
      {control::create, design::createText},
      {control::join, design::joinText},
      {control::copy, design::copyText},
      {control::disconnect, design::disconnectText},
      {control::folder, design::folderText},
      {control::pick, design::pickText},
      {control::settings, design::settingsText},
      {control::modeHelp, ""},
      {control::code, ""},
  };
  // Reading back through the view also tests its mapping from control to widget. A failure prints
  // the control's number.
  for (const auto& [c, text] : texts) EXPECT_EQ(view.text(c), text) << static_cast<int>(c);

  QComboBox* modes = window.modeList();
  // The loop below indexes modeNames by the box's own count, so a box with more entries must stop
  // the test here before it reads past the end.
  ASSERT_EQ(modes->count(), static_cast<int>(design::modeNames.size()));
  for (int i = 0; i < modes->count(); ++i) {
    EXPECT_EQ(modes->itemText(i).toStdString(), design::modeNames[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(view.modeIndex(), 0);
  EXPECT_FALSE(modes->isEditable());
  EXPECT_EQ(window.keyEdit()->placeholderText().toStdString(), design::keyCue);
}

// Qt's own texts come from its Chinese translation, whatever the locale.
TEST(qtTranslation, StandardButtonsAndDialogsSpeakChinese) {
  // No translator is installed here, so the Chinese texts must already be in force when the test
  // starts.
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok |
                         QMessageBox::Cancel);
  const std::pair<QMessageBox::StandardButton, const char*> buttons[] = {
      {QMessageBox::Yes, "是"},
      {QMessageBox::No, "否"},
      {QMessageBox::Ok, "确定"},
      {QMessageBox::Cancel, "取消"},
  };
  for (const auto& [button, text] : buttons) {
    ASSERT_NE(box.button(button), nullptr);
    // Only the start is compared, because a shortcut mark may follow the word, as in "是(&Y)".
    EXPECT_TRUE(box.button(button)->text().startsWith(QString::fromUtf8(text)))
        << box.button(button)->text().toStdString();
  }
  QFileDialog dialog;
  // A native dialog brings its own labels; only Qt's own dialog shows the translated text.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_EQ(dialog.labelText(QFileDialog::LookIn).toStdString(), "查找范围：");
}

TEST_F(windowTest, TabFollowsTheDesignsControlOrder) {
  std::vector<QWidget*> focusable;
  for (const control c : design::controlOrder) {
    // Controls that refuse the focus stay out of the list, and nextControl then steps over them
    // just as it does over inner widgets.
    if (window.widget(c)->focusPolicy() != Qt::NoFocus) focusable.push_back(window.widget(c));
  }
  // With fewer than two entries the loop over neighbours would compare nothing and the test would
  // pass without a check.
  ASSERT_GE(focusable.size(), 2u);
  // The chain is a ring that also holds inner widgets of a control: skip those.
  const auto nextControl = [&](QWidget* from) {
    QWidget* next = from->nextInFocusChain();
    // Stopping at the starting widget ends the search after one full round. The result is then the
    // start itself, which fails the comparison instead of looping forever.
    while (next != from && std::ranges::find(focusable, next) == focusable.end()) {
      next = next->nextInFocusChain();
    }
    return next;
  };
  for (std::size_t i = 0; i + 1 < focusable.size(); ++i) {
    EXPECT_EQ(nextControl(focusable[i]), focusable[i + 1]) << i;
  }
  // The firewall's button, once shown, is reached where it stands: beside "结束配对".
  EXPECT_EQ(nextControl(window.widget(control::disconnect)), window.widget(control::firewall));
}

// The design's sizes are those of the client area; the controls' own needs may only add to the
// minimum.
TEST_F(windowTest, StartsAt760By610AndCannotShrinkBelow650By550) {
  window.show();
  EXPECT_EQ(window.size(), QSize(760, 610));
  // Qt raises a size below the minimum to the minimum, so asking for 300 by 200 yields the
  // smallest window there is. The last check confirms that this limit set the size.
  window.resize(300, 200);
  EXPECT_GE(window.width(), 650);
  EXPECT_GE(window.height(), 550);
  EXPECT_EQ(window.size(), window.minimumSize());
}

// Where the controls below the mode row stand.
std::vector<int> rowsBelowTheModes(const mainWindow& window) {
  std::vector<int> tops;
  for (control c : {control::modeHelp, control::create, control::code, control::pairHelp,
                    control::folder, control::bar, control::detail}) {
    // Mapping to the window makes the heights comparable although controls may sit in different
    // containers. Only y is kept, so a move sideways goes unnoticed.
    tops.push_back(window.widget(c)->mapTo(&window, QPoint(0, 0)).y());
  }
  return tops;
}

TEST_F(windowTest, ShowingTheSettingsButtonMovesNothing) {
  window.show();
  // If the button were hidden from the start, hiding it would change nothing and the comparison
  // would prove nothing.
  ASSERT_TRUE(window.widget(control::settings)->isVisible());
  QApplication::processEvents();
  const auto shown = rowsBelowTheModes(window);
  view.setVisible(control::settings, false);
  // Layout changes arrive as posted events. Without handling them first, the positions read next
  // could still be those from before the button was hidden.
  QApplication::processEvents();
  EXPECT_EQ(rowsBelowTheModes(window), shown);
}

// At the smallest size every control lies inside the window at no less than its own smallest
// height, and the page's bottom margin still fits below the footer.
TEST_F(windowTest, SmallestWindowShowsTheWholeControlTree) {
  window.show();
  window.resize(1, 1);
  QApplication::processEvents();
  ASSERT_EQ(window.size(), window.minimumSize());
  int lowest = 0;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    // Hidden widgets have no place to check, and widgets in another top-level window, such as a
    // popup list, do not count towards this one's area.
    if (!w->isVisible() || w->window() != &window) continue;
    const QRect area(w->mapTo(&window, QPoint(0, 0)), w->size());
    const std::string name = w->metaObject()->className();
    EXPECT_TRUE(window.rect().contains(area)) << name;
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name;
    // QRect's bottom is the last row inside the rectangle, so one is added: a widget at y 500 with
    // height 20 has bottom 519 and ends at 520.
    lowest = std::max(lowest, area.bottom() + 1);
  }
  EXPECT_LE(lowest + design::pageMargins.bottom, window.height());
}

TEST_F(windowTest, EnterConnectsOnlyWhileJoinIsEnabled) {
  int connects = 0;
  events.connect = [&] { ++connects; };
  window.setEvents(events);

  press(Qt::Key_Return);
  EXPECT_EQ(connects, 1);
  press(Qt::Key_Enter);  // the keypad's Enter
  EXPECT_EQ(connects, 2);
  press(Qt::Key_A, QStringLiteral("a"));
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(window.keyEdit()->text().toStdString(), "a");

  // The key still goes to the key box and not to the button, so the Enter rule itself has to look
  // at the button's state.
  view.setEnabled(control::join, false);
  press(Qt::Key_Return);
  EXPECT_EQ(connects, 2);
}

// Enter on a focused button presses it, every time, as Space does; a held key presses it once.
TEST_F(windowTest, EnterOnAButtonPressesIt) {
  int connects = 0;
  events.connect = [&] { ++connects; };
  window.setEvents(events);
  QWidget* join = window.widget(control::join);
  const auto enter = [&](bool repeated = false) {
    // The last argument marks the event as an automatic repeat, which is how a held key reaches a
    // widget. Two separate presses count twice, while a repeat adds nothing.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeated);
    QApplication::sendEvent(join, &event);
  };
  enter();
  enter();
  EXPECT_EQ(connects, 2);
  enter(/*repeated=*/true);
  EXPECT_EQ(connects, 2);
  view.setEnabled(control::join, false);
  enter();
  EXPECT_EQ(connects, 2);
}

// The window comes up with the keyboard focus on the first control of the order that takes it.
TEST_F(windowTest, StartsWithTheFocusOnTheFirstControl) {
  window.show();
  window.activateWindow();
  // The window system grants activation some time after the request, and no widget has the
  // keyboard focus until then, so the test has to wait.
  ASSERT_TRUE(sail::testing::pumpUntil([&] { return window.isActiveWindow(); }));
  EXPECT_EQ(QApplication::focusWidget(), window.widget(control::mode));
}

TEST_F(windowTest, CueTextIsHiddenWhileTheKeyBoxHasTheFocus) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(sail::testing::eventually([&] {
    QApplication::processEvents();
    return window.isActiveWindow();
  }));
  window.keyEdit()->setFocus();
  ASSERT_TRUE(window.keyEdit()->hasFocus());
  // The cue is really taken out of the box while it has the focus, not just painted over, and
  // comes back once the focus moves to another control.
  EXPECT_EQ(window.keyEdit()->placeholderText(), QString());
  window.widget(control::join)->setFocus();
  EXPECT_EQ(window.keyEdit()->placeholderText().toStdString(), design::keyCue);
}

TEST_F(windowTest, SelectingAnotherModeRaisesTheChangeEvent) {
  int changes = 0;
  events.modeChanged = [&] { ++changes; };
  window.setEvents(events);
  // Mode 0 is already selected in a new window, so choosing it again is no change and must raise
  // nothing. Going from 0 to 2 raises exactly one event.
  view.selectMode(0);
  EXPECT_EQ(changes, 0);
  view.selectMode(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(view.modeIndex(), 2);
}

TEST_F(windowTest, DropsHandOverOnlyLocalFiles) {
  std::vector<std::vector<std::string>> drops;
  events.filesDropped = [&](const std::vector<std::string>& p) { drops.push_back(p); };
  window.setEvents(events);
  auto drop = [&](const QList<QUrl>& urls) { sail::testing::dropOn(window, urls); };

  drop({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.com/x"),
        QUrl::fromLocalFile("/tmp/文件.bin")});
  // A drop without a local file must not call the event at all, not even with an empty list, so
  // one entry is expected after two drops. The first drop keeps its two local paths in order, with
  // the space and the Chinese characters intact.
  drop({QUrl("https://example.com/only-remote")});

  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], (std::vector<std::string>{"/tmp/a b.txt", "/tmp/文件.bin"}));
}

TEST_F(windowTest, ClosingRunsTheClosingEvent) {
  int closings = 0;
  events.closing = [&] { ++closings; };
  window.setEvents(events);
  window.show();
  // close handles the close event before it returns, so the count can be read at once. The
  // callback takes no part in deciding whether the window closes.
  window.close();
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(windowTest, LongLinesEndInAnEllipsisAndThePathLosesItsMiddle) {
  window.show();
  // The whole text has 11 + 200 + 45 = 256 characters, too many for a label in this window. The
  // long tail makes sure that the path label keeps far more than its last few characters.
  const std::string tail = std::string(40, 'x') + "/最后一级";
  const std::string longText = "/home/user/" + std::string(200, 'a') + tail;
  const QChar ellipsis(0x2026);
  for (control c : {control::modeHelp, control::pairHelp, control::progressLabel, control::detail,
                    control::directoryLabel}) {
    view.setText(c, longText);
    QApplication::processEvents();
    // The cast is not checked at run time, so the loop's list may hold only controls whose widget
    // is an elidedLabel.
    const QString shown = static_cast<elidedLabel*>(window.widget(c))->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/user/"))) << shown.toStdString();
    if (c == control::directoryLabel) {
      EXPECT_TRUE(shown.contains(ellipsis) && shown.endsWith(QString::fromStdString(tail)))
          << shown.toStdString();
    } else {
      EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
    }
  }
  EXPECT_EQ(window.size(), QSize(760, 610));  // long texts do not widen the window
}

TEST(elidedLabelTest, CutsAtTheEndOrInTheMiddle) {
  const QString path = QStringLiteral("/home/user/很长的目录/one/two/three/four/five/最后一级");
  elidedLabel end(Qt::ElideRight);
  elidedLabel middle(Qt::ElideMiddle);
  for (elidedLabel* l : {&end, &middle}) {
    l->setText(path);
    // Half the text's width forces a cut. Measuring with the label's own font keeps the test
    // independent of the fonts installed.
    l->resize(l->fontMetrics().horizontalAdvance(path) / 2, 20);
  }
  const QString e = end.shownText();
  const QString m = middle.shownText();
  EXPECT_TRUE(e.startsWith(QStringLiteral("/home/user")) && e.endsWith(QChar(0x2026)))
      << e.toStdString();
  EXPECT_TRUE(m.startsWith(QStringLiteral("/home")) && m.endsWith(QStringLiteral("最后一级")) &&
              m.contains(QChar(0x2026)))
      << m.toStdString();
  EXPECT_EQ(end.text(), path);  // the full text stays the label's text

  // Ten pixels more than the text needs leave no reason to cut, so the label must show the full
  // path again after growing.
  end.resize(end.fontMetrics().horizontalAdvance(path) + 10, 20);
  EXPECT_EQ(end.shownText(), path);
  // A minimum width of zero lets a layout shrink the label below its text, so a long path cannot
  // push the window wider.
  EXPECT_EQ(end.minimumSizeHint().width(), 0);
}

}  // namespace
}  // namespace sail
