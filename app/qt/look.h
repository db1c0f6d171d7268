// The window's design (app/window_design.h) in Qt's terms. Every font asks for Microsoft YaHei UI
// first and falls back to an installed CJK family, so Chinese never renders as empty boxes.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <string_view>

#include "app/window_design.h"

namespace sail::look {

[[nodiscard]] inline QColor qtColour(design::colour c) {
  return {c.red, c.green, c.blue};
}
[[nodiscard]] inline QMargins qtMargins(design::margins m) {
  return {m.left, m.top, m.right, m.bottom};
}
[[nodiscard]] inline QString qtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline const QColor page = qtColour(design::page);
inline const QColor band = qtColour(design::band);
inline const QColor white = qtColour(design::white);
inline const QColor subtitle = qtColour(design::subtitleInk);
inline const QColor ink = qtColour(design::ink);
inline const QColor muted = qtColour(design::muted);

inline constexpr int windowPoints = design::windowPoints;
inline constexpr int titlePoints = design::titlePoints;
inline constexpr int sectionPoints = design::sectionPoints;
inline constexpr int statusPoints = design::statusPoints;

[[nodiscard]] QFont font(int points, bool bold = false);
// The key box's fixed-width font.
[[nodiscard]] QFont keyFont();

}  // namespace sail::look
