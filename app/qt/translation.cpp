/*
 * Tries two folders in turn for Qt's Chinese texts and changes the application's translator and
 * default locale only once a load has succeeded.
 */
#include "app/qt/translation.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sail {

bool installChineseTranslation(QCoreApplication& app) {
  // Beside the program first: a deployed copy travels with its own Qt.
  const QStringList folders = {
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
  };
  auto* translator = new QTranslator(&app);
  for (const QString& folder : folders) {
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
      QCoreApplication::installTranslator(translator);
      QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
      return true;
    }
  }
  // Nothing was loaded, so it is freed now instead of staying a child of the application until
  // exit.
  delete translator;
  return false;
}

}  // namespace sail
