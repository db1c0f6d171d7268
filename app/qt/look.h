// The window's fonts and colours as Qt takes them (the figures themselves are in app/design.h).
// Every font asks for the design's family first and falls back to an installed CJK family, so
// Chinese never renders as empty boxes.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "app/design.h"

namespace sail::look {

[[nodiscard]] inline QColor qt(design::colour c) {
  return {c.red, c.green, c.blue};
}

[[nodiscard]] inline QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline const QColor page = qt(design::page);
inline const QColor band = qt(design::band);
inline const QColor white = qt(design::white);
inline const QColor subtitle = qt(design::subtitle);
inline const QColor ink = qt(design::ink);
inline const QColor muted = qt(design::muted);

[[nodiscard]] QFont font(design::font spec);

}  // namespace sail::look
