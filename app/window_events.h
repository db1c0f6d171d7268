// What the main window's events run, and how a front end starts the controller in its window.
// The window knows nothing of the controller; every front end hands its window the same events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace sail {

class desktop;

// What the window's events run. Unset entries do nothing.
struct windowEvents {
  std::function<void()> modeChanged;
  std::function<void()> openSettings;
  std::function<void()> host;
  std::function<void()> reset;  // the "结束配对" button
  std::function<void()> connect;
  std::function<void()> keyEdited;  // the key box's text changed, by the user or by the program
  std::function<void()> copyInvite;
  std::function<void()> chooseFolder;
  std::function<void()> chooseFiles;
  std::function<void(const std::vector<std::string>&)> filesDropped;  // absolute paths
  std::function<void()> closing;      // every close, before the window goes away
  std::function<void()> fixFirewall;  // the button shown while the firewall keeps guests out
};

// Every event wired to its operation of `d`; closing runs `reset`. `d` must outlive the events.
[[nodiscard]] windowEvents eventsFor(desktop& d);

// What a front end's window offers for starting up.
struct windowStart {
  std::function<void(windowEvents)> setEvents;
  // Shows the window; fails when it cannot come on screen.
  std::function<status()> show;
};

// Wires the window's events to `d`, shows the window and starts `d`, which takes its first save
// directory from its environment. When the window cannot come on screen its events are taken
// away again and the error returned.
[[nodiscard]] status startDesktop(desktop& d, const windowStart& window);

}  // namespace sail
