#include "app/qt/save_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sail {

std::string existingDirectory(const QString& candidate) {
  if (candidate.isEmpty()) return {};
  const QFileInfo info(candidate);
  if (!info.isDir()) return {};
  return QDir::toNativeSeparators(info.absoluteFilePath()).toStdString();
}

std::string defaultSaveDirectory() {
  QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // user-dirs.dirs switches a folder off by naming the home folder itself, and Qt then reports
  // the home folder: fall back to the "Downloads" folder in it.
  if (QDir(location) == QDir::home()) location = QDir::home().filePath(QStringLiteral("Downloads"));
  return existingDirectory(location);
}

}  // namespace sail
