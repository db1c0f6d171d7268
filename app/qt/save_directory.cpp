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
  return existingDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

}  // namespace sail
