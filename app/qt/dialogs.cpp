#include "app/qt/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace sail {
namespace {

QMessageBox::Icon boxIcon(messageIcon icon) {
  switch (icon) {
    case messageIcon::warning:
      return QMessageBox::Warning;
    case messageIcon::question:
      return QMessageBox::Question;
    case messageIcon::error:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

messageAnswer qtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                                 messageIcon icon, messageButtons buttons) {
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, owner);
  // Error texts may hold file names with "<" or "&": never read them as rich text.
  box.setTextFormat(Qt::PlainText);
  if (buttons == messageButtons::yesNoDefaultNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
  }
  // A question asked while another is open ends first; the outer one is the open one again then.
  const QPointer<QMessageBox> outer = question_;
  if (buttons == messageButtons::yesNoDefaultNo) question_ = &box;
  const int pressed = box.exec();
  question_ = outer;
  if (buttons == messageButtons::ok) return messageAnswer::ok;
  return pressed == QMessageBox::Yes ? messageAnswer::yes : messageAnswer::no;
}

void qtDialogs::closeQuestion() {
  if (question_) question_->done(QMessageBox::No);
}

std::optional<QString> qtDialogs::folder(QWidget* owner, const QString& title,
                                         const QString& start) {
  const QString chosen = QFileDialog::getExistingDirectory(
      owner, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

QStringList qtDialogs::files(QWidget* owner, const QString& title) {
  // "*" rather than "*.*": on this system a file name need not contain a dot.
  return QFileDialog::getOpenFileNames(owner, title, QString(), QStringLiteral("所有文件 (*)"));
}

}  // namespace sail
