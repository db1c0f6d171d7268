/*
 * Shows the transfer's state on the window's taskbar button through the shell's ITaskbarList3
 * object, which is fetched on first use and released with the button. Without that object progress
 * is silently skipped; flashing does not depend on it.
 */
#include "app/win32/taskbar.h"

#include <shobjidl.h>

namespace sail {
namespace {

TBPFLAG flagOf(taskbarMode mode) {
  switch (mode) {
    case taskbarMode::indeterminate:
      return TBPF_INDETERMINATE;
    case taskbarMode::normal:
      return TBPF_NORMAL;
    case taskbarMode::error:
      return TBPF_ERROR;
    case taskbarMode::none:
      break;
  }
  return TBPF_NOPROGRESS;
}

}  // namespace

taskbarButton::~taskbarButton() {
  if (list_ != nullptr) list_->Release();
}

ITaskbarList3* taskbarButton::list() {
  // A failed attempt counts too: later calls return null at once and do not ask the shell again.
  if (tried_) return list_;
  tried_ = true;
  ITaskbarList3* made = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&made)))) {
    return nullptr;
  }
  // HrInit must succeed before other calls on the object, so list_ is set only after it.
  if (FAILED(made->HrInit())) {
    made->Release();
    return nullptr;
  }
  list_ = made;
  return list_;
}

void taskbarButton::show(const taskbarState& state) {
  ITaskbarList3* shell = list();
  if (shell == nullptr) return;
  // The value goes first: setting it while no progress is shown would show it as normal.
  if (state.mode == taskbarMode::normal || state.mode == taskbarMode::error) {
    (void)shell->SetProgressValue(window_, static_cast<ULONGLONG>(state.thousandths), 1000);
  }
  (void)shell->SetProgressState(window_, flagOf(state.mode));
}

void taskbarButton::flashUnlessInFront() const {
  const HWND front = GetForegroundWindow();
  // GA_ROOTOWNER climbs the chain of owners, so a message box owned by the window counts as the
  // window in front.
  if (front != nullptr && GetAncestor(front, GA_ROOTOWNER) == window_) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = window_;
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  (void)FlashWindowEx(&flash);
}

}  // namespace sail
