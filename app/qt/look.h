// The window's fonts and colours. Every font asks for Microsoft YaHei UI first and falls back to
// an installed CJK family, so Chinese never renders as empty boxes.
#pragma once

#include <QColor>
#include <QFont>

namespace sail::look {

inline const QColor page{0xF3, 0xF8, 0xF5};      // window background
inline const QColor band{0x14, 0x37, 0x2D};      // header band; status text
inline const QColor white{0xFF, 0xFF, 0xFF};     // title text; card backgrounds
inline const QColor subtitle{0xBC, 0xE5, 0xD0};  // subtitle text
inline const QColor ink{0x16, 0x2D, 0x24};       // headings, mode caption, transfer line
inline const QColor muted{0x46, 0x60, 0x55};     // help lines, directory, figures, footer

// Sizes in points.
inline constexpr int windowPoints = 10;
inline constexpr int titlePoints = 23;
inline constexpr int sectionPoints = 13;
inline constexpr int statusPoints = 10;

[[nodiscard]] QFont font(int points, bool bold = false);

}  // namespace sail::look
