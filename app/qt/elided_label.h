// A one-line plain-text label that cuts a text too wide for it with an ellipsis: at the end, or
// in the middle so that a path keeps its beginning and its end. Its minimum width is zero, so a
// long text never widens the window.
#pragma once

#include <QLabel>

namespace sail {

class elidedLabel : public QLabel {
 public:
  explicit elidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

  // The text as it is drawn at the label's present width.
  [[nodiscard]] QString shownText() const;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::TextElideMode mode_;
};

}  // namespace sail
