/*
 * Binds one Win32 window to a C++ object and sorts its messages. The object's address travels as
 * the creation parameter, is stored at WM_NCCREATE, and from then on leads each message to
 * dispatch, which runs posted steps, handles a DPI change and hands the rest to the derived class.
 * Posting and closing share open_ under postLock_, so a step is either queued before the final
 * drain or refused.
 */
#include "app/win32/base_window.h"

#include <memory>

#include "app/win32/dpi.h"

namespace sail {
namespace {

// The step message, registered once per process.
UINT stepMessage() {
  static const UINT message = RegisterWindowMessageW(L"SailCourier.Step");
  return message;
}

}  // namespace

baseWindow::baseWindow() = default;

baseWindow::~baseWindow() {
  // Messages sent while the window goes would find no derived window to take them.
  if (handle() != nullptr) SetWindowLongPtrW(handle(), GWLP_USERDATA, 0);
  window_.destroy();
}

status baseWindow::createWindow(WNDCLASSEXW type, const std::wstring& title, DWORD style,
                                DWORD extended, layout::size size) {
  type.cbSize = sizeof type;
  type.lpfnWndProc = &baseWindow::procedure;
  if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(error::wrap("无法创建主窗口：",
                            osError(static_cast<int>(GetLastError()), "RegisterClassExW")));
  }
  // No window exists yet to ask for its DPI, so the first size uses the system's.
  dpi_ = systemDpi();
  if (CreateWindowExW(extended, type.lpszClassName, title.c_str(), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, layout::scaled(size.width, dpi_),
                      layout::scaled(size.height, dpi_), nullptr, nullptr, type.hInstance,
                      this) == nullptr) {
    return fail(error::wrap("无法创建主窗口：",
                            osError(static_cast<int>(GetLastError()), "CreateWindowExW")));
  }
  {
    std::lock_guard lock(postLock_);
    open_ = true;
  }
  dpi_ = windowDpi(handle());
  return {};
}

void baseWindow::post(std::function<void()> step) {
  auto carried = std::make_unique<std::function<void()>>(std::move(step));
  // Held across PostMessageW as well, so that closed cannot shut and drain the queue between the
  // check and the post, which would leave a step there with nobody to free it.
  std::lock_guard lock(postLock_);
  if (!open_) return;
  if (PostMessageW(handle(), stepMessage(), 0, reinterpret_cast<LPARAM>(carried.get())) != 0) {
    carried.release();  // the window's queue owns it now
  }
}

void baseWindow::closed() {
  {
    std::lock_guard lock(postLock_);
    open_ = false;
  }
  MSG queued;
  while (PeekMessageW(&queued, handle(), stepMessage(), stepMessage(), PM_REMOVE) != 0) {
    delete reinterpret_cast<std::function<void()>*>(queued.lParam);
  }
}

LRESULT CALLBACK baseWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<baseWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    // Adopted before the message is dispatched, so that handle() already works for messages sent
    // while CreateWindowExW is still running.
    self->window_.adopt(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<baseWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  const LRESULT answer = self->dispatch(message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_.forget();
  }
  return answer;
}

LRESULT baseWindow::dispatch(UINT message, WPARAM w, LPARAM l) {
  // Registration gives 0 on failure, and 0 is also WM_NULL; without the second test its lParam
  // would be taken for a step.
  if (message == stepMessage() && message != 0) {
    const std::unique_ptr<std::function<void()>> step(reinterpret_cast<std::function<void()>*>(l));
    if (*step) (*step)();
    return 0;
  }
  if (message == WM_DPICHANGED) {
    moveToDpi(HIWORD(w), *reinterpret_cast<const RECT*>(l));
    return 0;
  }
  if (message == WM_DESTROY) closed();
  return onMessage(message, w, l);
}

// The client area keeps its size in the design's pixels; the system's suggestion gives the place.
void baseWindow::moveToDpi(int dpi, const RECT& suggested) {
  RECT client{};
  GetClientRect(handle(), &client);
  const int previous = dpi_;
  // Set before the move, so that messages the move causes see the new DPI. A client width of 960
  // going from 96 to 144 dpi is reported as 1440.
  dpi_ = dpi;
  SetWindowPos(handle(), nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  dpiChanged({MulDiv(client.right, dpi_, previous), MulDiv(client.bottom, dpi_, previous)});
}

}  // namespace sail
