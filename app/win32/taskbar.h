// The main window's button on the taskbar: the transfer's progress (ITaskbarList3) and a flash
// when the user is wanted while the window is not in front. Failures of the shell are ignored:
// the window shows everything itself as well.
#pragma once

#include <windows.h>

#include "app/taskbar.h"

struct ITaskbarList3;

namespace sail {

class taskbarButton {
 public:
  // Use on the UI thread, in a COM apartment that outlives this object.
  explicit taskbarButton(HWND window) : window_(window) {}
  ~taskbarButton();
  taskbarButton(const taskbarButton&) = delete;
  taskbarButton& operator=(const taskbarButton&) = delete;

  void show(const taskbarState& state);
  // Flashes the button until the window comes to the front; a window in front is left alone.
  void flashUnlessInFront() const;

 private:
  ITaskbarList3* list();

  HWND window_;
  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;  // the shell's object is asked for once
};

}  // namespace sail
