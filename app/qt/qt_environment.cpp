/*
 * Answers each question about the machine by forwarding it to a free function, keeping no state
 * between calls.
 */
#include "app/qt/qt_environment.h"

#include "app/known_folders.h"

namespace sail {

std::vector<netInterface> qtEnvironment::interfaces() const {
  return systemInterfaces();
}

std::string qtEnvironment::homeDirectory() const {
  return homeFolder();
}

std::string qtEnvironment::downloadsDirectory() const {
  return downloadsFolder();
}

}  // namespace sail
