// Connects the main window to the desktop controller and brings both to their initial state.
#pragma once

#include "app/desktop.h"
#include "app/qt/main_window.h"
#include "base/error.h"

namespace sail {

// Every button, the mode list, the Enter rule of the key box, dropped files and closing (which
// runs `reset`). `d` must outlive the window's events: clear them before `d` goes away.
void wire(mainWindow& window, desktop& d);

// Wires the window, shows it and starts the controller, which takes its first save directory
// from its environment. Fails when the window could not be created on screen.
[[nodiscard]] status build(mainWindow& window, desktop& d);

}  // namespace sail
