#include "app/qt/qt_environment.h"

#include <QDir>

#include "app/qt/save_directory.h"

namespace sail {

std::vector<netInterface> qtEnvironment::interfaces() const {
  return systemInterfaces();
}

std::string qtEnvironment::homeDirectory() const {
  return QDir::homePath().toStdString();
}

std::string qtEnvironment::downloadsDirectory() const {
  return defaultSaveDirectory();
}

}  // namespace sail
