// The window asks for attention (its caption and taskbar button flash) only while another window
// is in front: the system tells the flashing window by toggling its caption with WM_NCACTIVATE.
// And the window's life: it is destroyed with its object, once.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include "app/win32/main_window.h"
#include "app/win32/ui_thread.h"
#include "app/win32/win32_view.h"

namespace sail {
namespace {

// Caption toggles sent to `watched` on this thread while it lives.
class captionWatch {
 public:
  explicit captionWatch(HWND watched) {
    watched_ = watched;
    toggles_ = 0;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &captionWatch::seen, nullptr, GetCurrentThreadId());
  }
  ~captionWatch() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  captionWatch(const captionWatch&) = delete;
  captionWatch& operator=(const captionWatch&) = delete;

  [[nodiscard]] bool hooked() const { return hook_ != nullptr; }
  [[nodiscard]] static int toggles() { return toggles_; }

 private:
  static LRESULT CALLBACK seen(int code, WPARAM w, LPARAM l) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(l);
    if (code == HC_ACTION && sent->hwnd == watched_ && sent->message == WM_NCACTIVATE) ++toggles_;
    return CallNextHookEx(nullptr, code, w, l);
  }

  static inline HWND watched_ = nullptr;
  static inline int toggles_ = 0;
  HHOOK hook_ = nullptr;
};

void pumpMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

TEST(windowAttention, FlashesOnlyWhileAnotherWindowIsInFront) {
  const uiThread ui;
  auto window = mainWindow::create(GetModuleHandleW(nullptr));
  ASSERT_TRUE(window) << window.error().text();
  win32View view(**window);
  (*window)->show();
  const HWND main = (*window)->handle();
  const HWND other = CreateWindowExW(0, L"STATIC", L"另一个程序", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);

  const struct {
    HWND front;
    bool flashes;
  } cases[] = {{main, false}, {other, true}};
  for (const auto& c : cases) {
    SetForegroundWindow(c.front);
    pumpMessages();
    ASSERT_EQ(GetForegroundWindow(), c.front);
    const captionWatch watch(main);
    ASSERT_TRUE(watch.hooked());
    view.requestAttention();
    pumpMessages();
    EXPECT_EQ(captionWatch::toggles() > 0, c.flashes) << (c.flashes ? "behind" : "in front");
  }
  DestroyWindow(other);
}

// The window goes with its object; one that is gone already, closed by the user or destroyed
// by the system, is let go and never destroyed again.
TEST(windowLife, GoesWithItsObjectUnlessItIsGoneAlready) {
  const uiThread ui;
  enum class end { withObject, closedByUser, destroyedElsewhere };
  for (const end e : {end::withObject, end::closedByUser, end::destroyedElsewhere}) {
    auto window = mainWindow::create(GetModuleHandleW(nullptr));
    ASSERT_TRUE(window) << window.error().text();
    const HWND made = (*window)->handle();
    ASSERT_TRUE(IsWindow(made));
    if (e == end::closedByUser) SendMessageW(made, WM_CLOSE, 0, 0);
    if (e == end::destroyedElsewhere) DestroyWindow(made);
    if (e != end::withObject) {
      EXPECT_FALSE(IsWindow(made));
      EXPECT_EQ((*window)->handle(), nullptr) << "a window that is gone is let go";
    }
    window->reset();
    EXPECT_FALSE(IsWindow(made));
  }
}

}  // namespace
}  // namespace sail
