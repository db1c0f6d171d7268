// The window asks for attention (its caption and taskbar button flash) only while another window
// is in front: the system tells the flashing window by toggling its caption with WM_NCACTIVATE.
// And the window's life: it is destroyed with its object, once.
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include "app/win32/main_window.h"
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

// The window goes with its object; one the user closed is gone already and is left alone.
TEST(windowLife, GoesWithItsObjectUnlessTheUserClosedItFirst) {
  const uiThread ui;
  for (const bool closedFirst : {false, true}) {
    auto window = mainWindow::create(GetModuleHandleW(nullptr));
    ASSERT_TRUE(window) << window.error().text();
    const HWND shown = (*window)->handle();
    ASSERT_TRUE(IsWindow(shown));
    if (closedFirst) {
      SendMessageW(shown, WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(shown));
      EXPECT_EQ((*window)->handle(), nullptr) << "a closed window's handle is let go";
    }
    window->reset();
    EXPECT_FALSE(IsWindow(shown)) << (closedFirst ? "closed first" : "still open");
  }
}

}  // namespace
}  // namespace sail
