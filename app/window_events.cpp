/*
 * Binds each window event to one call on the controller, held by reference, and starts up in a
 * fixed order: events first, so that those raised during showing arrive, then the window, then the
 * controller.
 */
#include "app/window_events.h"

#include "app/desktop.h"

namespace sail {

windowEvents eventsFor(desktop& d) {
  windowEvents events;
  events.modeChanged = [&d] { d.showMode(); };
  events.openSettings = [&d] { d.openSettings(); };
  events.host = [&d] { d.host(); };
  events.reset = [&d] { d.reset(); };
  events.connect = [&d] { d.connect(); };
  events.keyEdited = [&d] { d.keyEdited(); };
  events.copyInvite = [&d] { d.copyInvite(); };
  events.chooseFolder = [&d] { d.chooseFolder(); };
  events.chooseFiles = [&d] { d.chooseFiles(); };
  events.filesDropped = [&d](const std::vector<std::string>& paths) { d.send(paths); };
  events.closing = [&d] { d.reset(); };
  events.fixFirewall = [&d] { d.fixFirewall(); };
  return events;
}

status startDesktop(desktop& d, const windowStart& window) {
  window.setEvents(eventsFor(d));
  if (auto shown = window.show(); !shown) {
    // Empty events drop the callbacks that refer to d, which stays unstarted here.
    window.setEvents({});
    return shown;
  }
  d.start();
  return {};
}

}  // namespace sail
