#include "app/qt/qt_environment.h"

#include <QDir>

namespace sail {

std::vector<netInterface> qtEnvironment::interfaces() const {
  return systemInterfaces();
}

std::string qtEnvironment::homeDirectory() const {
  return QDir::homePath().toStdString();
}

}  // namespace sail
