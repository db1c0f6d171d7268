/*
 * Builds the main window from the design tables and carries out what the view asks of its
 * controls. Each slot of the plan becomes a blueprint and then a child window, recorded in parts_
 * under its id; item, fonts and focus all work through those records. build has a fixed order,
 * since the frame supplies the parent and the DPI and the controls must exist before they are
 * filled, ordered and given fonts. User actions leave through the callbacks in events_, which may
 * be empty.
 */
#include "app/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>

#include "app/window_design.h"
#include "base/utf16_windows.h"

namespace sail {

using namespace windowParts;

namespace {

constexpr wchar_t className[] = L"SailCourier.MainWindow";
// Used for both the class icon and the window's own icons, so it has to match the icon's id in the
// program's resources.
constexpr int iconResource = 1;

// How one control of the plan is made: its window class, style and first text, and how it is
// drawn.
struct blueprint {
  // The defaults describe a plain label, so each blueprint names only what differs from one.
  const wchar_t* type = WC_STATICW;
  DWORD style = 0;
  std::string_view text{};
  windowParts::kind kind = windowParts::kind::label;
  design::face face = design::face::window;
  design::colour ink = design::ink;
  DWORD extended = 0;
};

constexpr DWORD label = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;
// Without SS_NOTIFY a static control lets the mouse fall through to its parent, and a tooltip tied
// to the control would not appear.
constexpr DWORD line = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY;  // may carry a tooltip

// The window class, style and kind of record of a control of `r`.
blueprint blueprintOf(design::role r) {
  switch (r) {
    case design::role::statusLine:
      return {.style = label};
    case design::role::helpLine:
      return {.style = line | SS_ENDELLIPSIS};
    case design::role::pathLine:
      // SS_NOPREFIX keeps an ampersand in a folder name visible; otherwise it would vanish and
      // underline the next character.
      return {.style = line | SS_PATHELLIPSIS | SS_NOPREFIX};
    case design::role::transferLine:
      return {.style = line | SS_ENDELLIPSIS | SS_NOPREFIX};
    case design::role::button:
      return {.type = WC_BUTTONW,
              .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
              .kind = kind::button};
    case design::role::modeList:
      return {.type = WC_COMBOBOXW,
              .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
              .kind = kind::list};
    case design::role::keyEdit:
      return {.type = WC_EDITW,
              .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
              .kind = kind::edit,
              .extended = WS_EX_CLIENTEDGE};
    case design::role::bar:
      // The bar is handled after the switch, so that the function returns a blueprint on every
      // path.
      break;
  }
  return {.type = PROGRESS_CLASSW, .style = WS_CHILD | WS_VISIBLE, .kind = kind::bar};
}

blueprint blueprintOf(control c) {
  // The role decides class, style and look, while the first text belongs to the single control.
  const design::role r = design::kindOf(c).is;
  blueprint b = blueprintOf(r);
  const design::captionLook look = design::lookOf(r);
  b.text = design::firstTextOf(c);
  b.face = look.face;
  b.ink = look.ink;
  return b;
}

blueprint blueprintOf(design::caption c) {
  const design::captionLook look = design::lookOf(c);
  return {.style = label, .text = design::textOf(c), .face = look.face, .ink = look.ink};
}

}  // namespace

mainWindow::mainWindow() = default;

mainWindow::~mainWindow() {
  destroy();  // while everything its last messages reach is still here
}

result<std::unique_ptr<mainWindow>> mainWindow::create(HINSTANCE instance) {
  std::unique_ptr<mainWindow> w(new mainWindow);
  // On failure the unique_ptr destroys the half-built object and, through its destructor, the
  // window made so far.
  if (status built = w->build(instance); !built) return fail(built.error());
  return w;
}

status mainWindow::build(HINSTANCE instance) {
  if (status framed = createFrame(instance); !framed) return framed;
  frame_ = measureFrame();
  fonts_ = std::make_unique<fontSet>(dpi());
  if (status added = addControls(); !added) return added;
  fillControls();
  orderTabs();
  // Both tips are popups owned by the main window, so the system destroys them along with it.
  // There are two because a tooltip window has one font for all its texts.
  const auto makeTip = [&] {
    return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, handle(), nullptr, instance, nullptr);
  };
  tooltip_ = makeTip();
  keyTip_ = makeTip();
  DragAcceptFiles(handle(), TRUE);
  setIcons(instance);
  applyFonts();
  built_ = true;
  // createFrame passed the design's size as the outer size, at the system's DPI. It is worked out
  // again here with the DPI of the window's own display.
  const layout::size start{layout::scaled(design::startWidth, dpi()),
                           layout::scaled(design::startHeight, dpi())};
  resizeClient(start);
  arrange();
  return {};
}

// The window itself, without its controls.
status mainWindow::createFrame(HINSTANCE instance) {
  WNDCLASSEXW type{};
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = className;
  // LR_SHARED leaves the icon with the system, so it is not to be destroyed here, unlike the ones
  // that setIcons loads.
  type.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON,
                                             0, 0, LR_DEFAULTSIZE | LR_SHARED));
  return baseWindow::createWindow(type, wide(design::windowTitle),
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                                  {design::startWidth, design::startHeight});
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
  // A stretch is only empty space for the layout and needs no window.
  if (s.is == design::slot::kind::stretch) return {};
  const blueprint b =
      s.is == design::slot::kind::control ? blueprintOf(s.named) : blueprintOf(s.text);
  // Clears the one bit and keeps the rest of the style, so the control exists from the start and
  // can be shown later.
  const DWORD style = s.startsHidden ? b.style & ~DWORD{WS_VISIBLE} : b.style;
  // For a child window the menu argument of CreateWindowExW carries the control's id; the same
  // number is the key in parts_.
  const int id = idOf(s);
  const std::wstring caption = wide(b.text);
  // Position and size stay zero until the controls are first arranged.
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
  // The list has no sorting style, so an entry's index is its place in modeNames.
  for (std::string_view text : design::modeNames) {
    const std::wstring w = wide(text);
    SendMessageW(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  // Selecting by message sends no CBN_SELCHANGE, so this does not count as a change by the user.
  SendMessageW(modes, CB_SETCURSEL, 0, 0);
  const std::wstring cue = wide(design::keyCue);
  // FALSE: the cue disappears while the key box has the focus.
  SendMessageW(item(control::code), EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(cue.c_str()));
  // The object goes along as reference data, since the key box's procedure is static and has no
  // other way to reach it.
  SetWindowSubclass(item(control::code), &mainWindow::keyBoxProcedure, 1,
                    reinterpret_cast<DWORD_PTR>(this));
  SendMessageW(item(control::bar), PBM_SETRANGE32, 0, design::barMaximum);
  SendMessageW(item(control::bar), PBM_SETPOS, 0, 0);
}

void mainWindow::orderTabs() {
  // Tab moves through the controls in their stacking order, so each one is put directly behind the
  // one before it. The order in which the plan created them does not matter after this.
  HWND previous = HWND_TOP;
  for (const control c : design::controlOrder) {
    SetWindowPos(item(c), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = item(c);
  }
}

void mainWindow::setIcons(HINSTANCE instance) {
  // The program file's own icon; without it the window keeps the system's default.
  auto load = [&](int size) {
    // Loaded at the exact pixel size, so that the system need not stretch it: 16 becomes 24 at 144
    // dpi. Without LR_SHARED the icon is the program's to destroy, hence the owning wrapper.
    return ownedIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconResource),
                                                   IMAGE_ICON, layout::scaled(size, dpi()),
                                                   layout::scaled(size, dpi()), LR_DEFAULTCOLOR)));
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
  // WM_SETFONT hands over no ownership, so the fonts in fonts_ must live as long as a control uses
  // them. FALSE puts off the redraw, which the single InvalidateRect at the end covers for the
  // whole window.
  for (const auto& [id, p] : parts_) {
    SendMessageW(p.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->of(p.face)), FALSE);
  }
  SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->of(design::face::window)),
               FALSE);
  constexpr int tipWidth = 600;
  // Setting a maximum width also lets a tip break into several lines; without one it stays on a
  // single line. At 144 dpi the limit is 900 pixels.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, layout::scaled(tipWidth, dpi()));
  SendMessageW(keyTip_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->of(design::face::key)), FALSE);
  SendMessageW(keyTip_, TTM_SETMAXTIPWIDTH, 0, layout::scaled(tipWidth, dpi()));
  InvalidateRect(handle(), nullptr, TRUE);
}

// Replaces the whole set at once; an empty set silences the window, as the program does after its
// message loop.
void mainWindow::setEvents(windowEvents events) {
  events_ = std::move(events);
}

void mainWindow::show() {
  quitWhenDestroyed_ = true;
  // The first control in the order takes the keyboard focus, now and whenever the window is
  // activated before the user has moved it.
  const auto first = design::firstFocus([this](control c) { return takesFocus(c); });
  // Chosen before ShowWindow, because showing activates the window and the activation messages
  // arrive before that call returns.
  focused_ = first ? item(*first) : nullptr;
  ShowWindow(handle(), SW_SHOWNORMAL);
  UpdateWindow(handle());
  if (focused_ != nullptr) SetFocus(focused_);
}

// Gives null for a control that has no record, as before addControls has run.
HWND mainWindow::item(control c) const {
  const auto found = parts_.find(named(c));
  return found == parts_.end() ? nullptr : found->second.hwnd;
}

void mainWindow::setText(control c, const std::string& text) {
  SetWindowTextW(item(c), wide(text).c_str());
  // Of the texts set here only the status leads to a new layout; the others are drawn in the
  // rectangle they already have.
  if (c == control::status) arrange();
}

void mainWindow::setVisible(control c, bool visible) {
  // SW_SHOWNA shows the control without activating it. The layout follows, once its visibility has
  // changed.
  ShowWindow(item(c), visible ? SW_SHOWNA : SW_HIDE);
  arrange();
}

void mainWindow::setToolTip(control c, const std::string& text) {
  HWND target = item(c);
  // The key in groups shows in the key box's own fixed-width face.
  HWND tooltip = c == control::code ? keyTip_ : tooltip_;
  std::wstring tip = wide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // With TTF_IDISHWND the tool is named by the control's handle in uId, and TTF_SUBCLASS lets the
  // tooltip watch the control's mouse messages by itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = handle();
  tool.uId = reinterpret_cast<UINT_PTR>(target);
  tool.lpszText = tip.data();
  // tipped_ holds the controls that have a tool registered, which decides between the three
  // messages. The first text adds a tool, a later one only changes its text, and an empty one
  // removes it; an empty text for a control without a tool does nothing.
  if (tip.empty()) {
    if (tipped_.erase(target) != 0)
      SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else if (tipped_.insert(target).second) {
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

bool mainWindow::takesFocus(control c) const {
  HWND w = item(c);
  // The tab stop style rules out labels and the progress bar, which are enabled and visible but
  // take no keyboard input.
  return IsWindowEnabled(w) != 0 && shown(w) && (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP) != 0;
}

void mainWindow::passFocusOn(control from) {
  const auto next = design::focusAfter(from, [this](control c) { return takesFocus(c); });
  // With no control left to take the focus, it stays where it is.
  if (next) SetFocus(item(*next));
}

// Back to the control that had the focus, or past it when it was disabled meanwhile.
void mainWindow::restoreFocus() {
  if (IsWindowEnabled(focused_) != 0) {
    SetFocus(focused_);
    return;
  }
  // focused_ is only a handle, so the control it belongs to is looked up first; the search for the
  // next one starts from that control's place in the order.
  for (const control c : design::controlOrder) {
    if (item(c) == focused_) return passFocusOn(c);
  }
}

void mainWindow::modeChanged() {
  fire(events_.modeChanged);
}

void mainWindow::fire(const std::function<void()>& event) const {
  // Calling an empty std::function would throw, and events_ is empty until setEvents runs and
  // again after it is cleared.
  if (event) event();
}

windowStart startIn(mainWindow& window) {
  // Both callbacks hold the window by reference, so it has to outlive the returned value.
  return {.setEvents = [&window](windowEvents e) { window.setEvents(std::move(e)); },
          .show =
              [&window] {
                window.show();
                // The window already exists at this point, so showing it reports success in every
                // case.
                return status{};
              }};
}

}  // namespace sail
