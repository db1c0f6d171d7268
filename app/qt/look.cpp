#include "app/qt/look.h"

#include <QStringList>

namespace sail::look {

QFont font(design::font spec) {
  QFont f;
  f.setFamilies({qt(design::fontFamily), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                 QStringLiteral("Source Han Sans SC")});
  f.setPointSize(spec.points);
  f.setWeight(spec.bold ? QFont::Bold : QFont::Normal);
  return f;
}

}  // namespace sail::look
