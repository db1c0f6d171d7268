#include "app/win32/main_window.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <array>

#include "app/win32/dpi.h"
#include "app/window_design.h"
#include "base/utf16_windows.h"

namespace sail {

using namespace windowParts;

namespace {

constexpr wchar_t className[] = L"SailCourier.MainWindow";
constexpr int iconResource = 1;

// The step message, registered once per process.
UINT stepMessage() {
  static const UINT message = RegisterWindowMessageW(L"SailCourier.Step");
  return message;
}

// How one control of the plan is made: its window class, style and first text, and how it is
// drawn.
struct blueprint {
  const wchar_t* type = WC_STATICW;
  DWORD style = 0;
  std::string_view text;
  windowParts::kind kind = windowParts::kind::label;
  design::face face = design::face::window;
  design::colour ink = design::ink;
  DWORD extended = 0;
};

constexpr DWORD label = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;
constexpr DWORD line = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY;  // may carry a tooltip
constexpr DWORD pushButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

blueprint button(std::string_view text) {
  return {.type = WC_BUTTONW, .style = pushButton, .text = text, .kind = kind::button};
}

blueprint mutedLine(DWORD style, std::string_view text = {}) {
  return {.style = line | style, .text = text, .ink = design::muted};
}

blueprint blueprintOf(control c) {
  switch (c) {
    case control::status:
      return {.style = label,
              .text = design::statusText,
              .face = design::face::statusLine,
              .ink = design::band};
    case control::mode:
      return {.type = WC_COMBOBOXW,
              .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
              .text = {},
              .kind = kind::list};
    case control::settings:
      return button(design::settingsText);
    case control::modeHelp:
      return mutedLine(SS_ENDELLIPSIS);
    case control::create:
      return button(design::createText);
    case control::disconnect:
      return button(design::disconnectText);
    case control::firewall:
      return button({});
    case control::code:
      return {.type = WC_EDITW,
              .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
              .text = {},
              .kind = kind::edit,
              .extended = WS_EX_CLIENTEDGE};
    case control::join:
      return button(design::joinText);
    case control::copy:
      return button(design::copyText);
    case control::pairHelp:
      return mutedLine(SS_ENDELLIPSIS, design::pairHelpText);
    case control::folder:
      return button(design::folderText);
    case control::pick:
      return button(design::pickText);
    case control::directoryLabel:
      return mutedLine(SS_PATHELLIPSIS | SS_NOPREFIX);
    case control::progressLabel:
      return {.style = line | SS_ENDELLIPSIS | SS_NOPREFIX, .text = design::progressText};
    case control::bar:
      return {
          .type = PROGRESS_CLASSW, .style = WS_CHILD | WS_VISIBLE, .text = {}, .kind = kind::bar};
    case control::detail:
      break;
  }
  return mutedLine(SS_ENDELLIPSIS, design::detailText);
}

blueprint blueprintOf(design::caption c) {
  const design::captionLook look = design::lookOf(c);
  return {.style = label, .text = design::textOf(c), .face = look.face, .ink = look.ink};
}

}  // namespace

mainWindow::mainWindow() = default;

mainWindow::~mainWindow() {
  window_.destroy();  // while everything its last messages reach is still here
}

result<std::unique_ptr<mainWindow>> mainWindow::create(HINSTANCE instance) {
  std::unique_ptr<mainWindow> w(new mainWindow);
  if (status built = w->build(instance); !built) return fail(built.error());
  return w;
}

status mainWindow::build(HINSTANCE instance) {
  if (status framed = createFrame(instance); !framed) return framed;
  {
    std::lock_guard lock(postLock_);
    open_ = true;
  }
  dpi_ = windowDpi(handle());
  frame_ = measureFrame();
  fonts_ = std::make_unique<fontSet>(dpi_);
  if (status added = addControls(); !added) return added;
  fillControls();
  orderTabs();
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, handle(), nullptr, instance, nullptr);
  DragAcceptFiles(handle(), TRUE);
  setIcons(instance);
  applyFonts();
  built_ = true;
  const layout::size start{layout::scaled(design::startWidth, dpi_),
                           layout::scaled(design::startHeight, dpi_)};
  resizeClient(start);
  arrange();
  return {};
}

// The window itself, without its controls; the window procedure adopts the handle.
status mainWindow::createFrame(HINSTANCE instance) {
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
  return {};
}

status mainWindow::addControls() {
  for (const design::block& b : design::blocks) {
    for (const design::line& l : b) {
      for (const design::slot& s : l) {
        if (status added = addSlot(s, b.background); !added) return added;
      }
    }
  }
  for (const design::slot& s : design::belowBlocks) {
    if (status added = addSlot(s, ground::plain); !added) return added;
  }
  return {};
}

status mainWindow::addSlot(const design::slot& s, design::ground ground) {
  if (s.is == design::slot::kind::stretch) return {};
  const blueprint b =
      s.is == design::slot::kind::control ? blueprintOf(s.named) : blueprintOf(s.text);
  const DWORD style = s.startsHidden ? b.style & ~DWORD{WS_VISIBLE} : b.style;
  const int id = idOf(s);
  const std::wstring caption = wide(b.text);
  HWND made = CreateWindowExW(
      b.extended, b.type, caption.c_str(), style, 0, 0, 0, 0, handle(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle(), GWLP_HINSTANCE)), nullptr);
  if (made == nullptr) {
    return fail(error::wrap("无法创建主窗口的控件：",
                            osError(static_cast<int>(GetLastError()), "CreateWindowExW")));
  }
  parts_[id] = {.hwnd = made, .kind = b.kind, .face = b.face, .ink = b.ink, .ground = ground};
  return {};
}

void mainWindow::fillControls() {
  HWND modes = item(control::mode);
  for (std::string_view text : design::modeNames) {
    const std::wstring w = wide(text);
    SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  SendMessageW(modes, CB_SETCURSEL, 0, 0);
  const std::wstring cue = wide(design::keyCue);
  // FALSE: the cue disappears while the key box has the focus.
  SendMessageW(item(control::code), EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(cue.c_str()));
  SetWindowSubclass(item(control::code), &mainWindow::keyBoxProcedure, 1,
                    reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(item(control::bar), PBM_SETRANGE32, 0, design::barMaximum);
  SendMessageW(item(control::bar), PBM_SETPOS, 0, 0);
}

void mainWindow::orderTabs() {
  HWND previous = HWND_TOP;
  for (const control c : design::controlOrder) {
    SetWindowPos(item(c), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = item(c);
  }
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
    SendMessageW(handle(), WM_SETICON, which, reinterpret_cast<LPARAM>(next.get()));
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
  SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->of(design::face::window)),
               FALSE);
  constexpr int tipWidth = 600;
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, layout::scaled(tipWidth, dpi_));
  InvalidateRect(handle(), nullptr, TRUE);
}

void mainWindow::setEvents(windowEvents events) {
  events_ = std::move(events);
}

void mainWindow::show() {
  quitWhenDestroyed_ = true;
  // The first control in the order takes the keyboard focus, now and whenever the window is
  // activated before the user has moved it.
  const auto first = design::firstFocus([this](control c) { return takesFocus(c); });
  focused_ = first ? item(*first) : nullptr;
  ShowWindow(handle(), SW_SHOWNORMAL);
  UpdateWindow(handle());
  if (focused_ != nullptr) SetFocus(focused_);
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
  tool.hwnd = handle();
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

bool mainWindow::takesFocus(control c) const {
  HWND w = item(c);
  return IsWindowEnabled(w) != 0 && shown(w) && (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) != 0;
}

void mainWindow::passFocusOn(control from) {
  const auto next = design::focusAfter(from, [this](control c) { return takesFocus(c); });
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
  if (PostMessageW(handle(), stepMessage(), 0, reinterpret_cast<LPARAM>(carried.get())) != 0) {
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
  while (PeekMessageW(&queued, handle(), stepMessage(), stepMessage(), PM_REMOVE) != 0) {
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
    self->window_.adopt(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<mainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  const LRESULT answer = self->handle(message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_.forget();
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
      } else if (focused_ != nullptr && IsChild(handle(), focused_) != 0) {
        restoreFocus();
        return 0;
      }
      break;
    case WM_DROPFILES:
      dropped(reinterpret_cast<HDROP>(w));
      return 0;
    case WM_CLOSE:
      fire(events_.closing);
      window_.destroy();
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
  return DefWindowProcW(handle(), message, w, l);
}

// The client area keeps its size in the design's pixels; the system's suggestion gives the place.
void mainWindow::dpiChanged(int dpi, const RECT& suggested) {
  RECT client{};
  GetClientRect(handle(), &client);
  const int previous = dpi_;
  dpi_ = dpi;
  fonts_ = std::make_unique<fontSet>(dpi_);
  applyFonts();
  setIcons(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle(), GWLP_HINSTANCE)));
  SetWindowPos(handle(), nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  frame_ = measureFrame();
  resizeClient({MulDiv(client.right, dpi_, previous), MulDiv(client.bottom, dpi_, previous)});
  arrange();
}

LRESULT mainWindow::colours(HDC dc, HWND child, UINT message, WPARAM w, LPARAM l) {
  const auto found = std::find_if(parts_.begin(), parts_.end(), [child](const auto& entry) {
    return entry.second.hwnd == child;
  });
  if (found == parts_.end()) return DefWindowProcW(handle(), message, w, l);
  const part& p = found->second;
  if (p.kind == kind::edit || p.kind == kind::list) return DefWindowProcW(handle(), message, w, l);
  SetTextColor(dc, colorref(p.ink));
  SetBkColor(dc, colorref(groundColour(p.ground)));
  return reinterpret_cast<LRESULT>(brush(p.ground));
}

void mainWindow::command(int id, int code) {
  if (id == named(control::mode)) {
    modeNotice(code);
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

// The list tells of a changed selection, but not of one it takes back: a drop-down closed with Esc
// shows the item it had before again without a word. On every other notice (the list dropped,
// closed, cancelled, lost the focus) the mode is read again from what the list shows, once the
// list has finished with what it is doing.
void mainWindow::modeNotice(int code) {
  if (code == CBN_SELCHANGE) {
    fire(events_.modeChanged);
  } else {
    post([this] { fire(events_.modeChanged); });
  }
}

bool mainWindow::enterOnButton(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
  const auto found = std::find_if(parts_.begin(), parts_.end(), [&](const auto& entry) {
    return entry.second.hwnd == message.hwnd && entry.second.kind == kind::button;
  });
  if (found == parts_.end()) return false;
  // One press of the key presses the button once: the focus may have moved on to a button that
  // the repeats of a held key must not press.
  constexpr LPARAM repeated = LPARAM{1} << 30;
  if ((message.lParam & repeated) == 0 && IsWindowEnabled(message.hwnd) != 0) {
    command(found->first, BN_CLICKED);
  }
  return true;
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

uiThread::uiThread()
    : apartment_(
          SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                     ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
}

uiThread::~uiThread() {
  if (apartment_) CoUninitialize();
}

void runMessageLoop(mainWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.enterOnButton(message)) continue;
    // Tab between the controls as in a dialog.
    if (window.handle() != nullptr && IsDialogMessageW(window.handle(), &message) != 0) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace sail
