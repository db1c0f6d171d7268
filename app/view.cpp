/*
 * Derives a default downloads folder from the home directory, without checking that it exists.
 */
#include "app/view.h"

#include <filesystem>

namespace sail {

std::string environment::downloadsDirectory() const {
  const std::string home = homeDirectory();
  if (home.empty()) return {};
  return (std::filesystem::path(home) / "Downloads").string();
}

}  // namespace sail
