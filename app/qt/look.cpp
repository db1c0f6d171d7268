/*
 * Builds Qt fonts from the design's family lists, whose order is the order in which Qt tries them.
 */
#include "app/qt/look.h"

#include <QStringList>

namespace sail::look {

QFont font(int points, bool bold) {
  QStringList families;
  for (const std::string_view family : design::fontFamilies) families << qtText(family);
  QFont f;
  f.setFamilies(families);
  f.setPointSize(points);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

QFont keyFont() {
  QStringList families;
  for (const std::string_view family : design::keyFontFamilies) families << qtText(family);
  QFont f;
  f.setFamilies(families);
  // Steers Qt to another fixed-width font when no listed family is installed.
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(design::windowPoints);
  return f;
}

}  // namespace sail::look
