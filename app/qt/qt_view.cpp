/*
 * Carries the controller's calls to the window's widgets and to the modal dialogs, converting
 * between UTF-8 strings and Qt's. Calls that touch a control look its widget up first and do
 * nothing, or return an empty value, once the window is gone. Work from other threads comes in
 * through `post`, which queues it for the thread that `postbox_` lives in; the other methods act
 * at once and belong on the UI thread.
 */
#include "app/qt/qt_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>

#include "app/qt/system_settings.h"

namespace sail {
namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

qtView::qtView(mainWindow& window, dialogs& modal) : window_(&window), modal_(modal) {}

QWidget* qtView::widget(control c) const {
  return window_ ? window_->widget(c) : nullptr;
}

void qtView::setEnabled(control c, bool enabled) {
  QWidget* w = widget(c);
  if (w == nullptr) return;
  // Read before disabling, because Qt itself moves the focus off a widget that gets disabled.
  const bool focused = !enabled && w->window()->focusWidget() == w;
  w->setEnabled(enabled);
  // Must follow the disabling: the search for the next control passes over disabled ones, so `c`
  // cannot be picked again.
  if (focused) window_->passFocusOn(c);
}

void qtView::setVisible(control c, bool visible) {
  if (auto* w = widget(c)) w->setVisible(visible);
}

void qtView::setReadOnly(control c, bool readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget(c))) edit->setReadOnly(readOnly);
}

void qtView::setText(control c, const std::string& text) {
  QWidget* w = widget(c);
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(q(text));
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(q(text));
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(q(text));
    e->setCursorPosition(0);  // a long key shows its beginning, prefix first
  }
}

std::string qtView::text(control c) const {
  QWidget* w = widget(c);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QComboBox*>(w)) return m->currentText().toStdString();
  return {};
}

void qtView::setToolTip(control c, const std::string& text) {
  QWidget* w = widget(c);
  if (w == nullptr) return;
  // Escaping comes before the line breaks are put in, or the <br> tags would be escaped too:
  // "a<b", newline, "c" becomes "a&lt;b<br>c".
  if (c == control::code && !text.empty()) {
    // The key in groups keeps the key box's fixed-width face and its lines.
    const QString lines = q(text).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    // Both values go into one arg call, so a "%2" inside the first is not taken for a placeholder.
    w->setToolTip(QStringLiteral("<p style=\"font-family:'%1'; white-space:pre\">%2</p>")
                      .arg(QFontInfo(w->font()).family(), lines));
    return;
  }
  w->setToolTip(q(text));
}

int qtView::modeIndex() const {
  return window_ ? window_->modeList()->currentIndex() : 0;
}

void qtView::selectMode(int index) {
  if (window_) window_->modeList()->setCurrentIndex(index);
}

void qtView::setProgress(int thousandths) {
  if (window_) window_->bar()->setValue(thousandths);
}

messageAnswer qtView::messageBox(const std::string& caption, const std::string& text,
                                 messageIcon icon, messageButtons buttons) {
  return modal_.message(window_, q(caption), q(text), icon, buttons);
}

void qtView::closeQuestion() {
  modal_.closeQuestion();
}

result<std::optional<std::string>> qtView::chooseFolder(const std::string& title,
                                                        const std::string& start) {
  const auto chosen = modal_.folder(window_, q(title), q(start));
  // Cancelling is a success that holds no folder, not an error.
  if (!chosen || chosen->isEmpty()) return std::optional<std::string>{};
  return std::optional<std::string>{chosen->toStdString()};
}

result<std::vector<std::string>> qtView::chooseFiles(const std::string& title) {
  std::vector<std::string> paths;
  for (const QString& file : modal_.files(window_, q(title))) paths.push_back(file.toStdString());
  return paths;
}

status qtView::setClipboard(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return fail("无法访问剪贴板。");
  clipboard->setText(q(text));
  // QClipboard::setText reports no failure, so reading the text back is how a refused write is
  // noticed.
  if (clipboard->text() != q(text)) return fail("无法写入剪贴板。");
  return {};
}

status qtView::openSettings(settingsPage page) {
  return openSystemSettings(page);
}

// Qt leaves an active window alone and otherwise asks the window manager to mark it.
void qtView::requestAttention() {
  if (window_) QApplication::alert(window_);
}

void qtView::post(std::function<void()> step) {
  // Queued even when called on the UI thread, so a step never runs inside the call that posts it.
  // With `postbox_` as the context object, Qt drops steps still waiting when it is destroyed.
  QMetaObject::invokeMethod(
      &postbox_,
      [this, step = std::move(step)] {
        // Checked when the step runs, not when it is posted, as the window may go in between.
        if (window_) step();
      },
      Qt::QueuedConnection);
}

}  // namespace sail
