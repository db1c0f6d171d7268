// The key box: a single-line edit whose cue text disappears while it has the focus, and which
// reports the Enter key after the edit's own handling.
#pragma once

#include <QLineEdit>

namespace sail {

class keyBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit keyBox(QString cue, QWidget* parent = nullptr);

 signals:
  void enterPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString cue_;
};

}  // namespace sail
