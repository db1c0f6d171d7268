#include "app/qt/look.h"

#include <QStringList>

namespace sail::look {

QFont font(int points, bool bold) {
  QFont f;
  f.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                 QStringLiteral("Source Han Sans SC")});
  f.setPointSize(points);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

}  // namespace sail::look
