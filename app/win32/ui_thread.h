// The thread that owns the main window: what it needs before it makes the window, and its
// message loop.
#pragma once

#include <windows.h>

#include "app/win32/main_window.h"

namespace sail {

// What the UI thread needs before it makes the window: a single-threaded COM apartment, which
// the folder browser asks for, and the common controls. The apartment ends with the object, so
// it must outlive the window.
class uiThread {
 public:
  uiThread();
  ~uiThread();
  uiThread(const uiThread&) = delete;
  uiThread& operator=(const uiThread&) = delete;

 private:
  bool apartment_ = false;  // this object entered it and leaves it
};

// Runs the message loop until the window is destroyed.
void runMessageLoop(mainWindow& window);

}  // namespace sail
