// The dots per inch that sizes and fonts are scaled to. Newer systems report a DPI per window
// (per monitor); older ones only the system's.
#pragma once

#include <windows.h>

namespace sail {

[[nodiscard]] int systemDpi();
// The DPI of the monitor the window is on, where the system tells it; else the system's.
[[nodiscard]] int windowDpi(HWND window);

}  // namespace sail
