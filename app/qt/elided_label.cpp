/*
 * Draws the label's text itself, shortened afresh at each paint, so the stored text stays whole
 * and reappears when the label widens.
 */
#include "app/qt/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace sail {

elidedLabel::elidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Ignored lets the layout choose the width whatever the text's length; Fixed holds the height to
  // the size hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QString elidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

QSize elidedLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

void elidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shownText(), foregroundRole());
}

}  // namespace sail
