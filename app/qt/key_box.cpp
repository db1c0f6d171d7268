#include "app/qt/key_box.h"

#include <QKeyEvent>

namespace sail {

keyBox::keyBox(QString cue, QWidget* parent) : QLineEdit(parent), cue_(std::move(cue)) {
  setPlaceholderText(cue_);
  // Files dropped here belong to the window, not to the edit as URL text.
  setAcceptDrops(false);
}

void keyBox::keyPressEvent(QKeyEvent* event) {
  QLineEdit::keyPressEvent(event);
  // Both the main and the keypad Enter key.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) emit enterPressed();
}

void keyBox::focusInEvent(QFocusEvent* event) {
  setPlaceholderText(QString());
  QLineEdit::focusInEvent(event);
}

void keyBox::focusOutEvent(QFocusEvent* event) {
  setPlaceholderText(cue_);
  QLineEdit::focusOutEvent(event);
}

}  // namespace sail
