#include "app/win32/dpi.h"

namespace sail {

int systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int windowDpi(HWND window) {
  // GetDpiForWindow exists from Windows 10 (1607); looked up so the program still starts before.
  using getDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto get = reinterpret_cast<getDpiForWindow>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get != nullptr && window != nullptr) {
    if (const UINT dpi = get(window); dpi != 0) return static_cast<int>(dpi);
  }
  return systemDpi();
}

}  // namespace sail
