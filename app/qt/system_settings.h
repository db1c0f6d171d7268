// Opening the system's network or Bluetooth settings for a settings URI of the controller
// ("ms-settings:network-wifi", "ms-settings:network-ethernet", "ms-settings:bluetooth").
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace sail {

struct settingsCommand {
  QString program;  // absolute path of the program found
  QStringList arguments;
  bool operator==(const settingsCommand&) const = default;
};

// Finds a program by name, returning its absolute path or an empty text.
using programFinder = std::function<QString(const QString& name)>;

// The first settings program of this desktop that `find` reports for `uri`; nullopt when the URI
// is unknown or no program is installed. `desktopName` is XDG_CURRENT_DESKTOP.
[[nodiscard]] std::optional<settingsCommand> settingsCommandFor(const std::string& uri,
                                                                const QString& desktopName,
                                                                const programFinder& find);

// Starts the matching settings program detached, looking it up on PATH.
[[nodiscard]] status openSettingsUri(const std::string& uri);

}  // namespace sail
