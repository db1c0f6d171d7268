// What every top-level window of the program needs from Win32, apart from what it shows: the
// window procedure that finds its object, the display's DPI and its changes, and steps posted to
// the UI thread.
//
// The window procedure finds its object through the pointer stored at WM_NCCREATE and forwards
// every message to it. Steps posted from other threads travel as a registered message that
// carries the step; once the window is destroyed, steps still queued or posted later are
// dropped without running.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>

#include "app/win32/box_layout.h"
#include "app/win32/window_parts.h"
#include "base/error.h"

namespace sail {

class baseWindow {
 public:
  baseWindow(const baseWindow&) = delete;
  baseWindow& operator=(const baseWindow&) = delete;

  [[nodiscard]] HWND handle() const { return window_.get(); }
  // Any thread; never waits. `step` runs on the UI thread unless the window is gone by then.
  void post(std::function<void()> step);

 protected:
  baseWindow();
  // A derived window calls `destroy` in its own destructor, so that the last messages still
  // reach it; a window left standing here goes without them.
  virtual ~baseWindow();

  // Registers the class `type` with this window procedure and makes the window, which then
  // takes the DPI of its display. `size` is in pixels at 96 dpi.
  [[nodiscard]] status createWindow(WNDCLASSEXW type, const std::wstring& title, DWORD style,
                                    DWORD extended, layout::size size);
  void destroy() { window_.destroy(); }
  [[nodiscard]] int dpi() const { return dpi_; }

  // Every message but the posted steps and WM_DPICHANGED.
  virtual LRESULT onMessage(UINT message, WPARAM w, LPARAM l) = 0;
  // The window moved to a display of another DPI and stands where the system suggested;
  // `client` is its client area scaled to the new DPI.
  virtual void dpiChanged(layout::size client) = 0;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept;
  LRESULT dispatch(UINT message, WPARAM w, LPARAM l);
  void moveToDpi(int dpi, const RECT& suggested);
  // Stops posting and frees the steps that will never run.
  void closed();

  int dpi_ = 96;
  std::mutex postLock_;
  bool open_ = false;  // under postLock_
  windowParts::ownedWindow window_;
};

}  // namespace sail
