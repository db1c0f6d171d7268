// Opening a page of the system's network or Bluetooth settings with the desktop's own settings
// program.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "app/view.h"
#include "base/error.h"

namespace sail {

struct settingsCommand {
  QString program;  // absolute path of the program found
  QStringList arguments;
  bool operator==(const settingsCommand&) const = default;
};

// Finds a program by name, returning its absolute path or an empty text.
using programFinder = std::function<QString(const QString& name)>;

// The first settings program of this desktop that `find` reports for `page`; nullopt when no
// program is installed. `desktopName` is XDG_CURRENT_DESKTOP.
[[nodiscard]] std::optional<settingsCommand> settingsCommandFor(settingsPage page,
                                                                const QString& desktopName,
                                                                const programFinder& find);

// Starts the matching settings program detached, looking it up on PATH.
[[nodiscard]] status openSystemSettings(settingsPage page);

}  // namespace sail
