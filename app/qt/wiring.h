// Brings the Qt window and the desktop controller to their initial state together.
#pragma once

#include "app/desktop.h"
#include "app/qt/main_window.h"
#include "base/error.h"

namespace sail {

// Hands the window every event of `d` (closing runs `reset`), shows it and starts `d`. Fails when
// the window could not be created on screen. `d` must outlive the window's events: clear them
// before `d` goes away.
[[nodiscard]] status build(mainWindow& window, desktop& d);

}  // namespace sail
