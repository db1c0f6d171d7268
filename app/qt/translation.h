// Qt's own texts (standard buttons, file and folder dialogs) in Simplified Chinese, whatever the
// locale: the program speaks nothing else.
#pragma once

#include <QCoreApplication>

namespace sail {

// Loads Qt's Simplified-Chinese translation ("qtbase_zh_CN") from Qt's translations folder or
// from a "translations" folder beside the program, and installs it in `app`, which owns it.
// False when it was found nowhere (Qt's texts then stay English).
bool installChineseTranslation(QCoreApplication& app);

}  // namespace sail
