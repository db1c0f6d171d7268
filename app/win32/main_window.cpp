#include "app/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>

#include "app/win32/dpi.h"
#include "app/win32/wide.h"
#include "app/win32/window_parts.h"
#include "app/window_design.h"

namespace sail {
namespace {

using namespace windowParts;

constexpr wchar_t className[] = L"SailCourier.MainWindow";
constexpr int iconResource = 1;

// The step message, registered once per process.
UINT stepMessage() {
  static const UINT message = RegisterWindowMessageW(L"SailCourier.Step");
  return message;
}

}  // namespace

using namespace windowParts;

mainWindow::mainWindow() = default;

mainWindow::~mainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);  // before the icons it shows go
}

result<std::unique_ptr<mainWindow>> mainWindow::create(HINSTANCE instance) {
  std::unique_ptr<mainWindow> w(new mainWindow);
  if (status built = w->build(instance); !built) return fail(built.error());
  return w;
}

status mainWindow::build(HINSTANCE instance) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = &mainWindow::procedure;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = className;
  type.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON,
                                             0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(error::wrap("无法创建主窗口：",
                            osError(static_cast<int>(GetLastError()), "RegisterClassExW")));
  }
  dpi_ = systemDpi();
  const std::wstring title = wide(design::windowTitle);
  if (CreateWindowExW(
          WS_EX_CONTROLPARENT, className, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
          CW_USEDEFAULT, CW_USEDEFAULT, layout::scaled(design::startWidth, dpi_),
          layout::scaled(design::startHeight, dpi_), nullptr, nullptr, instance, this) == nullptr) {
    return fail(error::wrap("无法创建主窗口：",
                            osError(static_cast<int>(GetLastError()), "CreateWindowExW")));
  }
  {
    std::lock_guard lock(postLock_);
    open_ = true;
  }
  dpi_ = windowDpi(window_);
  frame_ = measureFrame();
  fonts_ = std::make_unique<fontSet>(dpi_);

  namespace t = design;
  const DWORD label = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;
  const DWORD line = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY;  // may carry a tooltip
  const DWORD pushButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const part muted{.ink = design::muted};
  const part pushed{.kind = kind::button};
  const std::array steps{
      // Header band.
      addPart(titleLabel, {.face = face::title, .ink = design::white, .ground = ground::band},
              WC_STATICW, label, std::string(t::title)),
      addPart(subtitleLabel, {.ink = design::subtitleInk, .ground = ground::band}, WC_STATICW,
              label, std::string(t::subtitle)),
      // Connection card.
      addPart(connectionHeading, {.face = face::section}, WC_STATICW, label,
              std::string(t::connectionHeading)),
      addPart(named(control::status), {.face = face::statusLine, .ink = design::band}, WC_STATICW,
              label, std::string(t::statusText)),
      addPart(modeCaption, {}, WC_STATICW, label, std::string(t::modeCaption)),
      addPart(named(control::mode), {.kind = kind::list}, WC_COMBOBOXW,
              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, {}),
      addPart(named(control::settings), pushed, WC_BUTTONW, pushButton,
              std::string(t::settingsText)),
      addPart(named(control::modeHelp), muted, WC_STATICW, line | SS_ENDELLIPSIS, {}),
      addPart(named(control::create), pushed, WC_BUTTONW, pushButton, std::string(t::createText)),
      addPart(named(control::disconnect), pushed, WC_BUTTONW, pushButton,
              std::string(t::disconnectText)),
      // Hidden until the firewall keeps guests out; then it sits in the free room of its row.
      addPart(named(control::firewall), pushed, WC_BUTTONW, pushButton & ~DWORD{WS_VISIBLE}, {}),
      addPart(named(control::code), {.kind = kind::edit}, WC_EDITW,
              WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, {}, WS_EX_CLIENTEDGE),
      addPart(named(control::join), pushed, WC_BUTTONW, pushButton, std::string(t::joinText)),
      addPart(named(control::copy), pushed, WC_BUTTONW, pushButton, std::string(t::copyText)),
      addPart(named(control::pairHelp), muted, WC_STATICW, line | SS_ENDELLIPSIS,
              std::string(t::pairHelpText)),
      // Transfer card.
      addPart(transferHeading, {.face = face::section}, WC_STATICW, label,
              std::string(t::transferHeading)),
      addPart(named(control::folder), pushed, WC_BUTTONW, pushButton, std::string(t::folderText)),
      addPart(named(control::pick), pushed, WC_BUTTONW, pushButton, std::string(t::pickText)),
      addPart(named(control::directoryLabel), muted, WC_STATICW,
              line | SS_PATHELLIPSIS | SS_NOPREFIX, {}),
      addPart(named(control::progressLabel), {}, WC_STATICW, line | SS_ENDELLIPSIS | SS_NOPREFIX,
              std::string(t::progressText)),
      addPart(named(control::bar), {.kind = kind::bar}, PROGRESS_CLASSW, WS_CHILD | WS_VISIBLE, {}),
      addPart(named(control::detail), muted, WC_STATICW, line | SS_ENDELLIPSIS,
              std::string(t::detailText)),
      // Below the cards.
      addPart(footerLabel, {.ink = design::muted, .ground = ground::page}, WC_STATICW, label,
              std::string(t::footer)),
  };
  for (const status& s : steps) {
    if (!s) return s;
  }

  HWND modes = item(control::mode);
  for (std::string_view text : t::modeNames) {
    const std::wstring w = wide(text);
    SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  SendMessageW(modes, CB_SETCURSEL, 0, 0);
  const std::wstring cue = wide(t::keyCue);
  // FALSE: the cue disappears while the key box has the focus.
  SendMessageW(item(control::code), EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(cue.c_str()));
  SetWindowSubclass(item(control::code), &mainWindow::keyBoxProcedure, 1,
                    reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(item(control::bar), PBM_SETRANGE32, 0, design::barMaximum);
  SendMessageW(item(control::bar), PBM_SETPOS, 0, 0);

  // Tab follows the design's control order (the window's own labels take no focus).
  HWND previous = HWND_TOP;
  for (const control c : design::controlOrder) {
    SetWindowPos(item(c), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = item(c);
  }
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
  DragAcceptFiles(window_, TRUE);
  setIcons(instance);
  applyFonts();
  built_ = true;
  const layout::size start{layout::scaled(design::startWidth, dpi_),
                           layout::scaled(design::startHeight, dpi_)};
  resizeClient(start);
  arrange();
  return {};
}

status mainWindow::addPart(int id, part p, const wchar_t* type, DWORD style,
                           const std::string& text, DWORD extended) {
  const std::wstring caption = wide(text);
  p.hwnd = CreateWindowExW(extended, type, caption.c_str(), style, 0, 0, 0, 0, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE)),
                           nullptr);
  if (p.hwnd == nullptr) {
    return fail(error::wrap("无法创建主窗口的控件：",
                            osError(static_cast<int>(GetLastError()), "CreateWindowExW")));
  }
  parts_[id] = p;
  return {};
}

void mainWindow::setIcons(HINSTANCE instance) {
  // The program file's own icon; without it the window keeps the system's default.
  auto load = [&](int size) {
    return ownedIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconResource),
                                                   IMAGE_ICON, layout::scaled(size, dpi_),
                                                   layout::scaled(size, dpi_), LR_DEFAULTCOLOR)));
  };
  // The window lets go of an icon only when it has the next one; one that fails to load leaves
  // the previous in place.
  auto use = [this](ownedIcon next, WPARAM which, ownedIcon& kept) {
    if (!next) return;
    SendMessageW(window_, WM_SETICON, which, reinterpret_cast<LPARAM>(next.get()));
    kept = std::move(next);
  };
  constexpr int big = 32;
  constexpr int small = 16;
  use(load(big), ICON_BIG, bigIcon_);
  use(load(small), ICON_SMALL, smallIcon_);
}

void mainWindow::applyFonts() {
  for (const auto& [id, p] : parts_) {
    SendMessageW(p.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->of(p.face)), FALSE);
  }
  SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->of(face::window)), FALSE);
  constexpr int tipWidth = 600;
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, layout::scaled(tipWidth, dpi_));
  InvalidateRect(window_, nullptr, TRUE);
}

void mainWindow::setEvents(windowEvents events) {
  events_ = std::move(events);
}

void mainWindow::show() {
  quitWhenDestroyed_ = true;
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

HWND mainWindow::item(control c) const {
  const auto found = parts_.find(named(c));
  return found == parts_.end() ? nullptr : found->second.hwnd;
}

void mainWindow::setText(control c, const std::string& text) {
  SetWindowTextW(item(c), wide(text).c_str());
  if (c == control::status) arrange();
}

void mainWindow::setVisible(control c, bool visible) {
  ShowWindow(item(c), visible ? SW_SHOWNA : SW_HIDE);
  arrange();
}

void mainWindow::setToolTip(control c, const std::string& text) {
  HWND target = item(c);
  std::wstring tip = wide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(target);
  tool.lpszText = tip.data();
  if (tip.empty()) {
    if (tipped_.erase(target) != 0)
      SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (tipped_.insert(target).second) {
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void mainWindow::passFocusOn(control from) {
  const auto next = design::focusAfter(from, [this](control c) {
    HWND w = item(c);
    return IsWindowEnabled(w) != 0 && shown(w) && (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) != 0;
  });
  if (next) SetFocus(item(*next));
}

// Back to the control that had the focus, or past it when it was disabled meanwhile.
void mainWindow::restoreFocus() {
  if (IsWindowEnabled(focused_) != 0) {
    SetFocus(focused_);
    return;
  }
  for (const control c : design::controlOrder) {
    if (item(c) == focused_) return passFocusOn(c);
  }
}

void mainWindow::modeChanged() {
  fire(events_.modeChanged);
}

void mainWindow::post(std::function<void()> step) {
  auto carried = std::make_unique<std::function<void()>>(std::move(step));
  std::lock_guard lock(postLock_);
  if (!open_) return;
  if (PostMessageW(window_, stepMessage(), 0, reinterpret_cast<LPARAM>(carried.get())) != 0) {
    carried.release();  // the window's queue owns it now
  }
}

// Stops posting and frees the steps that will never run.
void mainWindow::closed() {
  {
    std::lock_guard lock(postLock_);
    open_ = false;
  }
  MSG queued;
  while (PeekMessageW(&queued, window_, stepMessage(), stepMessage(), PM_REMOVE) != 0) {
    delete reinterpret_cast<std::function<void()>*>(queued.lParam);
  }
}

void mainWindow::fire(const std::function<void()>& event) const {
  if (event) event();
}

// ----- messages -----------------------------------------------------------------------------

LRESULT CALLBACK mainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) noexcept {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<mainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<mainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  const LRESULT answer = self->handle(message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
  }
  return answer;
}

LRESULT mainWindow::handle(UINT message, WPARAM w, LPARAM l) {
  if (message == stepMessage() && message != 0) {
    const std::unique_ptr<std::function<void()>> step(reinterpret_cast<std::function<void()>*>(l));
    if (*step) (*step)();
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      command(LOWORD(w), HIWORD(w));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return colours(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l), message, w, l);
    case WM_ERASEBKGND:
      paint(reinterpret_cast<HDC>(w));
      return 1;
    case WM_SIZE:
      arrange();
      return 0;
    case WM_GETMINMAXINFO: {
      const layout::size smallest = smallestClient();
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {smallest.width + frame_.width,
                                                          smallest.height + frame_.height};
      return 0;
    }
    case WM_DPICHANGED:
      dpiChanged(HIWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_ACTIVATE:
      // Keyboard focus stays on the control that had it when the user comes back.
      if (LOWORD(w) == WA_INACTIVE) {
        focused_ = GetFocus();
      } else if (focused_ != nullptr && IsChild(window_, focused_) != 0) {
        restoreFocus();
        return 0;
      }
      break;
    case WM_DROPFILES:
      dropped(reinterpret_cast<HDROP>(w));
      return 0;
    case WM_CLOSE:
      fire(events_.closing);
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      closed();
      // A window that was never shown ends no message loop: the error box that follows a
      // failed start needs one.
      if (quitWhenDestroyed_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

// The client area keeps its size in the design's pixels; the system's suggestion gives the place.
void mainWindow::dpiChanged(int dpi, const RECT& suggested) {
  RECT client{};
  GetClientRect(window_, &client);
  const int previous = dpi_;
  dpi_ = dpi;
  fonts_ = std::make_unique<fontSet>(dpi_);
  applyFonts();
  setIcons(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE)));
  SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  frame_ = measureFrame();
  resizeClient({MulDiv(client.right, dpi_, previous), MulDiv(client.bottom, dpi_, previous)});
  arrange();
}

LRESULT mainWindow::colours(HDC dc, HWND child, UINT message, WPARAM w, LPARAM l) {
  const auto found = std::find_if(parts_.begin(), parts_.end(), [child](const auto& entry) {
    return entry.second.hwnd == child;
  });
  if (found == parts_.end()) return DefWindowProcW(window_, message, w, l);
  const part& p = found->second;
  if (p.kind == kind::edit || p.kind == kind::list) return DefWindowProcW(window_, message, w, l);
  SetTextColor(dc, colorref(p.ink));
  SetBkColor(dc, colorref(groundColour(p.ground)));
  return reinterpret_cast<LRESULT>(brush(p.ground));
}

void mainWindow::command(int id, int code) {
  if (id == named(control::mode)) {
    if (code == CBN_SELCHANGE) fire(events_.modeChanged);
    return;
  }
  if (code != BN_CLICKED) return;
  const auto found = parts_.find(id);
  if (found == parts_.end() || found->second.kind != kind::button) return;
  static const std::map<int, std::function<void()> windowEvents::*> clicks{
      {named(control::settings), &windowEvents::openSettings},
      {named(control::create), &windowEvents::host},
      {named(control::disconnect), &windowEvents::reset},
      {named(control::firewall), &windowEvents::fixFirewall},
      {named(control::join), &windowEvents::connect},
      {named(control::copy), &windowEvents::copyInvite},
      {named(control::folder), &windowEvents::chooseFolder},
      {named(control::pick), &windowEvents::chooseFiles},
  };
  if (const auto event = clicks.find(id); event != clicks.end()) fire(events_.*(event->second));
}

void mainWindow::dropped(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    if (!path.empty()) paths.push_back(utf8(path));
  }
  DragFinish(drop);
  if (!paths.empty() && events_.filesDropped) events_.filesDropped(paths);
}

windowStart startIn(mainWindow& window) {
  return {.setEvents = [&window](windowEvents e) { window.setEvents(std::move(e)); },
          .show =
              [&window] {
                window.show();
                return status{};
              }};
}

void runMessageLoop(const mainWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab between the controls as in a dialog.
    if (window.handle() != nullptr && IsDialogMessageW(window.handle(), &message) != 0) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace sail
