// Drives and inspects a running sail-courier.exe from outside, the way a user's clicks would:
// the window is found by its title, its controls by class and text. Used by
// win32_window_test.sh under Wine; every wait is bounded.
//
//   win32_probe initial [DPI]  checks the start-up state, the layout order, the start and
//                              minimum sizes of the client area (scaled to DPI, 96 unless given),
//                              the whole control tree inside the client area at both, and that
//                              the window shows the same after that resizing as after a full
//                              repaint
//   win32_probe rescale DPI    moves the window to a monitor of that DPI, as the system would
//                              (WM_DPICHANGED), and checks that the controls grew with it
//   win32_probe mode INDEX     chooses a connection mode as a user does; checks its help text and
//                              that the settings button shows for every mode but the first
//   win32_probe steady         checks that showing the settings button moves no row below it
//   win32_probe dropdown       tells the window what its mode list tells when the user moves on
//                              to the next mode in the dropped list and closes it with Esc;
//                              checks that the help line and the settings button follow the mode
//                              the list shows again
//   win32_probe join KEY       pastes the key and presses Enter in the key box
//   win32_probe paste KEY      pastes the key
//   win32_probe press BUTTON TYPE TEXT
//                              clicks BUTTON, which disables itself, and waits until the focus
//                              is on the control of TYPE whose text starts with TEXT
//   win32_probe focus TYPE TEXT
//                              waits until the focus is on the control of TYPE whose text starts
//                              with TEXT
//   win32_probe tabs TYPE TEXT [TYPE TEXT]...
//                              presses Tab until the focus is on the first control, then once for
//                              each next one, which must take the focus in turn
//   win32_probe enter BUTTON   presses Tab until the focus is on BUTTON, then Enter
//   win32_probe asked          waits until the receive question is on screen
//   win32_probe gone CAPTION   waits until no box captioned CAPTION is on screen
//   win32_probe absent TYPE TEXT
//                              checks that no shown control of TYPE has a text starting with TEXT
//   win32_probe startfolder    opens the folder dialog and checks that it shows the save
//                              directory selected inside the whole tree, then chooses it
//   win32_probe wait TEXT      waits until a control shows TEXT
//   win32_probe accept         answers Yes to the receive question, whose default is No
//   win32_probe send PATH      sends one file through the open-file dialog
//   win32_probe directory      prints the save directory line
//   win32_probe dismiss [TEXT] closes a warning box, checking its text when given
//   win32_probe close          closes the window and waits until it is gone
// windows.h comes before the other system headers, which build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <dlgs.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_design.h"
#include "base/system_words.h"
#include "tests/support.h"

namespace {

using namespace std::chrono_literals;
using sail::testing::eventually;

namespace design = sail::design;
namespace words = sail::words;

constexpr auto patience = 30s;

std::wstring wide(std::string_view text) {
  std::wstring out(text.size(), L'\0');
  out.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                                     static_cast<int>(text.size()), out.data(),
                                                     static_cast<int>(out.size()))));
  return out;
}

const std::wstring title = wide(design::windowTitle);
const std::wstring settingsText = wide(design::settingsText);
// The help of each connection mode.
const std::wstring modeHelp[] = {
    L"让两台电脑接入同一个路由器或交换机，支持有线和无线混用。",
    L"让两台电脑加入同一个手机或便携热点。启用热点后再生成密钥。",
    wide(words::ethernetModeHelp),
    wide(words::bluetoothModeHelp),
};

struct child {
  HWND hwnd;
  std::wstring type;
  std::wstring text;
};

std::wstring textOf(HWND w) {
  wchar_t buffer[1024] = {};
  SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
  return buffer;
}

std::vector<child> children(HWND parent) {
  std::vector<child> found;
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM list) -> BOOL {
        wchar_t type[64] = {};
        GetClassNameW(w, type, 64);
        reinterpret_cast<std::vector<child>*>(list)->push_back({w, type, textOf(w)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string utf8(const std::wstring& w) {
  std::string out(w.size() * 4, '\0');
  out.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(),
                          static_cast<int>(out.size()), nullptr, nullptr)));
  return out;
}

int failed(const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  return 1;
}

HWND mainWindow() {
  HWND w = nullptr;
  eventually([&] { return (w = FindWindowW(L"SailCourier.MainWindow", title.c_str())) != nullptr; },
             patience);
  return w;
}

// A dialog or box, once shown (it is set up by then).
HWND topLevel(const wchar_t* caption) {
  HWND w = nullptr;
  eventually(
      [&] {
        w = FindWindowW(L"#32770", caption);
        return w != nullptr && IsWindowVisible(w) != 0;
      },
      patience);
  return w;
}

// The control of `type` whose text starts with `text`.
HWND control(HWND parent, const std::wstring& type, const std::wstring& text) {
  for (const child& c : children(parent)) {
    if (c.type == type && c.text.starts_with(text)) return c.hwnd;
  }
  return nullptr;
}

bool has(HWND w, LONG style) {
  return (GetWindowLongW(w, GWL_STYLE) & style) == style;
}

RECT placeOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// The client area in screen coordinates.
RECT clientOf(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(w, nullptr, corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The window's thread's keyboard focus.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) == 0) return nullptr;
  return info.hwndFocus;
}

struct expected {
  std::string_view name;  // how the layout's rows name it
  const wchar_t* type;
  std::wstring text;  // a prefix for the directory line
  bool enabled;
  bool visible;
  LONG style;
};

// A length at 96 dpi at `dpi`, as the window rounds it.
int scaled(int length, int dpi) {
  return (length * dpi + 48) / 96;
}

std::string sizeText(const RECT& r) {
  return std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

bool sized(const RECT& r, int width, int height) {
  return r.right - r.left == width && r.bottom - r.top == height;
}

// The window's client area as the screen shows it, pixel by pixel.
std::vector<COLORREF> onScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int width = client.right;
  const int height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<COLORREF> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The screen once it has stayed the same for a while (bounded), so that no picture is taken
// halfway through painting.
std::vector<COLORREF> settled(HWND window) {
  constexpr auto still = 400ms;
  std::vector<COLORREF> last = onScreen(window);
  auto changed = std::chrono::steady_clock::now();
  eventually(
      [&] {
        std::vector<COLORREF> now = onScreen(window);
        if (now != last) {
          last = std::move(now);
          changed = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - changed >= still;
      },
      patience);
  return last;
}

// After the window was resized, the screen must show what a complete repaint draws: controls
// that moved leave no pieces of themselves on their neighbours. A blinking caret only delays the
// match.
int paintedAsNew(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  const std::vector<COLORREF> shown = settled(window);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  if (!eventually([&] { return onScreen(window) == shown; }, patience)) {
    return failed("the resized window differs from a fresh repaint");
  }
  return 0;
}

// Top to bottom in the order of the design, rows left to right, every shown control and the
// page's bottom margin inside the client area. `found` holds the controls by name.
int laidOut(HWND window, const std::map<std::string_view, HWND>& found, int dpi) {
  const std::vector<std::vector<std::string_view>> rows = {
      {"title"},
      {"subtitle"},
      {"connectionHeading", "status"},
      {"modeCaption", "mode"},  // the settings button is hidden in the first mode
      {"modeHelp"},
      {"create", "disconnect"},
      {"code", "join", "copy"},
      {"pairHelp"},
      {"transferHeading", "folder", "pick"},
      {"directoryLabel"},
      {"progressLabel"},
      {"bar"},
      {"detail"},
      {"footer"},
  };
  const RECT client = clientOf(window);
  LONG previousBottom = client.top;
  for (const auto& row : rows) {
    LONG bottom = previousBottom;
    LONG right = client.left;
    for (std::string_view control : row) {
      const RECT r = placeOf(found.at(control));
      const std::string name(control);
      if (r.top < previousBottom) return failed(name + " overlaps the row above");
      if (r.left < right) return failed(name + " left of its neighbour");
      if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return failed(name + " has no size");
      if (!inside(r, client)) return failed(name + " outside the client area");
      right = r.right;
      bottom = std::max(bottom, r.bottom);
    }
    previousBottom = bottom;
  }
  if (previousBottom + scaled(design::pageMargins.bottom, dpi) > client.bottom) {
    return failed("no room for the page's bottom margin below the footer");
  }
  return 0;
}

int initial(HWND window, int dpi) {
  const expected controls[] = {
      {"title", L"Static", wide(design::title), true, true, 0},
      {"subtitle", L"Static", wide(design::subtitle), true, true, 0},
      {"connectionHeading", L"Static", wide(design::connectionHeading), true, true, 0},
      {"status", L"Static", wide(design::statusText), true, true, 0},
      {"modeCaption", L"Static", wide(design::modeCaption), true, true, 0},
      {"mode", L"ComboBox", L"", true, true, CBS_DROPDOWNLIST},
      {"settings", L"Button", settingsText, true, false, 0},
      {"modeHelp", L"Static", modeHelp[0], true, true, SS_ENDELLIPSIS},
      {"create", L"Button", wide(design::createText), true, true, 0},
      {"disconnect", L"Button", wide(design::disconnectText), false, true, 0},
      {"code", L"Edit", L"", true, true, 0},
      {"join", L"Button", wide(design::joinText), true, true, 0},
      {"copy", L"Button", wide(design::copyText), false, true, 0},
      {"pairHelp", L"Static", wide(design::pairHelpText), true, true, SS_ENDELLIPSIS},
      {"transferHeading", L"Static", wide(design::transferHeading), true, true, 0},
      {"folder", L"Button", wide(design::folderText), true, true, 0},
      {"pick", L"Button", wide(design::pickText), false, true, 0},
      {"directoryLabel", L"Static", L"保存目录 · ", true, true, SS_PATHELLIPSIS | SS_NOPREFIX},
      {"progressLabel", L"Static", wide(design::progressText), true, true,
       SS_ENDELLIPSIS | SS_NOPREFIX},
      {"bar", L"msctls_progress32", L"", true, true, 0},
      {"detail", L"Static", wide(design::detailText), true, true, SS_ENDELLIPSIS},
      {"footer", L"Static", wide(design::footer), true, true, 0},
  };
  // Wait for the controller's first texts.
  eventually([&] { return control(window, L"Static", modeHelp[0]) != nullptr; }, patience);
  std::map<std::string_view, HWND> found;
  int faults = 0;
  for (const expected& e : controls) {
    HWND w = control(window, e.type, e.text);
    const std::string name = utf8(e.type) + " \"" + utf8(e.text) + "\"";
    if (w == nullptr) {
      faults += failed(name + " missing");
      continue;
    }
    found[e.name] = w;
    if ((IsWindowEnabled(w) != 0) != e.enabled) faults += failed(name + " enabled state");
    if (has(w, WS_VISIBLE) != e.visible) faults += failed(name + " visibility");
    if (e.style != 0 && !has(w, e.style)) faults += failed(name + " style");
  }
  if (faults != 0) return 1;

  HWND modes = found.at("mode");
  if (SendMessageW(modes, CB_GETCOUNT, 0, 0) != static_cast<LRESULT>(design::modeNames.size())) {
    return failed("every connection mode listed");
  }
  for (size_t i = 0; i < design::modeNames.size(); ++i) {
    wchar_t item[64] = {};
    SendMessageW(modes, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    if (std::wstring(item) != wide(design::modeNames[i]))
      return failed("mode " + std::to_string(i));
  }
  if (SendMessageW(modes, CB_GETCURSEL, 0, 0) != 0) return failed("first mode selected");
  if (has(found.at("code"), ES_READONLY)) return failed("key box editable");
  HWND bar = found.at("bar");
  if (SendMessageW(bar, PBM_GETRANGE, TRUE, 0) != 0 ||
      SendMessageW(bar, PBM_GETRANGE, FALSE, 0) != design::barMaximum ||
      SendMessageW(bar, PBM_GETPOS, 0, 0) != 0) {
    return failed("progress range 0 to 1000 at 0");
  }

  const RECT start = placeOf(window);
  const RECT startClient = clientOf(window);
  if (!sized(startClient, scaled(design::startWidth, dpi), scaled(design::startHeight, dpi))) {
    return failed("start size of the client area " + sizeText(startClient));
  }
  if (laidOut(window, found, dpi) != 0) return failed("at the start size");
  SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT smallest = clientOf(window);
  const int shape = laidOut(window, found, dpi);
  SetWindowPos(window, nullptr, 0, 0, start.right - start.left, start.bottom - start.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::printf("smallest client area at %d dpi: %s\n", dpi, sizeText(smallest).c_str());
  if (smallest.right - smallest.left != scaled(design::smallestWidth, dpi) ||
      smallest.bottom - smallest.top < scaled(design::smallestHeight, dpi)) {
    return failed("minimum size of the client area " + sizeText(smallest));
  }
  if (shape != 0) return failed("at the minimum size");
  return paintedAsNew(window);
}

int height(HWND w) {
  const RECT r = placeOf(w);
  return r.bottom - r.top;
}

// The system hands WM_DPICHANGED the suggested window rectangle by pointer, so the rectangle is
// written into the window's own process first.
int rescale(HWND window, int dpi) {
  HWND button = control(window, L"Button", wide(design::createText));
  if (button == nullptr) return failed("no button to measure");
  const int before = height(button);
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, id);
  if (process == nullptr) return failed("cannot open the window's process");
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  const RECT now = placeOf(window);
  const RECT suggested{now.left, now.top, now.left + scaled(design::startWidth, dpi),
                       now.top + scaled(design::startHeight, dpi)};
  const bool written = remote != nullptr &&
                       WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr);
  DWORD_PTR ignored = 0;
  if (written) {
    SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                        reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000, &ignored);
  }
  if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  if (!written) return failed("cannot hand over the suggested rectangle");
  const int after = height(button);
  // Fonts and frames scale together; integer rounding keeps it a little off the exact ratio.
  if (after * 96 < before * dpi * 9 / 10) {
    return failed("button height " + std::to_string(before) + " became " + std::to_string(after));
  }
  return 0;
}

int mode(HWND window, int index) {
  HWND modes = control(window, L"ComboBox", L"");
  HWND settings = control(window, L"Button", settingsText);
  if (modes == nullptr || settings == nullptr || index < 0 || index > 3) return failed("modes");
  SendMessageW(modes, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // What the list tells its parent when the user picks an item.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(modes), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(modes));
  if (!eventually([&] { return control(window, L"Static", modeHelp[index]) != nullptr; },
                  patience)) {
    return failed("help text of mode " + std::to_string(index));
  }
  if (!eventually([&] { return has(settings, WS_VISIBLE) == (index != 0); }, patience)) {
    return failed("settings button for mode " + std::to_string(index));
  }
  return 0;
}

// Chooses a mode as the user does and waits until the settings button follows it.
bool choose(HWND window, int index) {
  HWND modes = control(window, L"ComboBox", L"");
  HWND settings = control(window, L"Button", settingsText);
  if (modes == nullptr || settings == nullptr) return false;
  SendMessageW(modes, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(modes), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(modes));
  return eventually([&] { return has(settings, WS_VISIBLE) == (index != 0); }, patience);
}

int steady(HWND window) {
  // The help line, found by the words that the help of the first two modes starts with.
  const std::wstring helpStart(modeHelp[0].begin(),
                               std::ranges::mismatch(modeHelp[0], modeHelp[1]).in1);
  const std::pair<const wchar_t*, std::wstring> below[] = {{L"Static", helpStart},
                                                           {L"Button", wide(design::createText)},
                                                           {L"Edit", L""},
                                                           {L"Button", wide(design::folderText)},
                                                           {L"msctls_progress32", L""}};
  auto tops = [&] {
    std::vector<LONG> found;
    for (const auto& [type, text] : below) {
      HWND w = control(window, type, text);
      found.push_back(w == nullptr ? -1 : placeOf(w).top);
    }
    return found;
  };
  if (!choose(window, 1)) return failed("settings button shown");
  const std::vector<LONG> shown = tops();
  if (!choose(window, 0)) return failed("settings button hidden");
  if (tops() != shown) return failed("the rows moved when the settings button was hidden");
  return 0;
}

// A key pressed on the control that has the focus, through the window's message loop, as the
// keyboard delivers it.
void key(HWND window, WPARAM code) {
  HWND target = focusOf(window);
  PostMessageW(target != nullptr ? target : window, WM_KEYDOWN, code, 1);
  PostMessageW(target != nullptr ? target : window, WM_KEYUP, code, 1 | (3u << 30));
}

int focus(HWND window, const std::wstring& type, const std::wstring& text) {
  HWND wanted = nullptr;
  eventually([&] { return (wanted = control(window, type, text)) != nullptr; }, patience);
  if (wanted == nullptr) return failed("no control \"" + utf8(text) + "\"");
  if (eventually([&] { return focusOf(window) == wanted; }, patience)) return 0;
  return failed("the focus is not on \"" + utf8(text) + "\"");
}

// Tab until the focus is on `wanted`, at most once round the window.
bool tabTo(HWND window, HWND wanted) {
  constexpr int most = 30;
  for (int i = 0; i < most && focusOf(window) != wanted; ++i) {
    HWND before = focusOf(window);
    key(window, VK_TAB);
    eventually([&] { return focusOf(window) != before; }, 2s);
  }
  return focusOf(window) == wanted;
}

int tabs(HWND window, const std::vector<std::wstring>& controls) {
  std::vector<HWND> order;
  for (std::size_t i = 0; i + 1 < controls.size(); i += 2) {
    order.push_back(control(window, controls[i], controls[i + 1]));
    if (order.back() == nullptr) return failed("no control \"" + utf8(controls[i + 1]) + "\"");
  }
  if (order.empty() || !tabTo(window, order.front())) return failed("Tab never reaches the first");
  for (std::size_t i = 1; i < order.size(); ++i) {
    key(window, VK_TAB);
    if (!eventually([&] { return focusOf(window) == order[i]; }, patience)) {
      return failed("Tab does not lead on to \"" + utf8(controls[2 * i + 1]) + "\"");
    }
  }
  return 0;
}

int enter(HWND window, const std::wstring& button) {
  HWND pressed = control(window, L"Button", button);
  if (pressed == nullptr || !tabTo(window, pressed)) return failed("Tab does not reach the button");
  key(window, VK_RETURN);
  return 0;
}

// What the list tells its parent when the user moves through its dropped items with the arrow
// keys and then closes it with Esc: a changed selection for every move; then, having taken back
// its first selection, which it tells nobody (as CB_SETCURSEL does not), only that it was closed
// without a choice.
int dropdown(HWND window) {
  HWND modes = control(window, L"ComboBox", L"");
  HWND settings = control(window, L"Button", settingsText);
  if (modes == nullptr || settings == nullptr) return failed("modes");
  const auto tell = [&](WORD notice) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(modes), notice),
                 reinterpret_cast<LPARAM>(modes));
  };
  const auto shown = SendMessageW(modes, CB_GETCURSEL, 0, 0);
  if (shown < 0 || shown > 2) return failed("no mode to move on from");
  const auto moved = shown + 1;
  tell(CBN_DROPDOWN);
  SendMessageW(modes, CB_SETCURSEL, static_cast<WPARAM>(moved), 0);
  tell(CBN_SELCHANGE);
  if (!eventually([&] { return control(window, L"Static", modeHelp[moved]) != nullptr; },
                  patience)) {
    return failed("the help line does not follow the list moving on");
  }
  SendMessageW(modes, CB_SETCURSEL, static_cast<WPARAM>(shown), 0);
  tell(CBN_SELENDCANCEL);
  tell(CBN_CLOSEUP);
  if (!eventually(
          [&] {
            return control(window, L"Static", modeHelp[shown]) != nullptr &&
                   has(settings, WS_VISIBLE) == (shown != 0);
          },
          patience)) {
    return failed("the help line or the settings button do not follow mode " +
                  std::to_string(shown) + ", which the list shows again");
  }
  return 0;
}

int press(HWND window, const std::wstring& button, const std::wstring& type,
          const std::wstring& text) {
  HWND pressed = control(window, L"Button", button);
  HWND next = control(window, type, text);
  if (pressed == nullptr || next == nullptr) return failed("no such controls");
  if (!eventually([&] { return IsWindowEnabled(pressed) != 0; }, patience)) {
    return failed(utf8(button) + " not enabled");
  }
  PostMessageW(pressed, BM_CLICK, 0, 0);
  if (!eventually([&] { return IsWindowEnabled(pressed) == 0 && focusOf(window) == next; },
                  patience)) {
    return failed("after " + utf8(button) + " the focus is not on \"" + utf8(text) + "\"");
  }
  return 0;
}

// The text of a tree item in another process: the item record and its text buffer live there.
std::wstring itemText(HWND tree, HTREEITEM item) {
  DWORD id = 0;
  GetWindowThreadProcessId(tree, &id);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
  if (process == nullptr) return {};
  constexpr int units = 260;
  auto* remote = static_cast<char*>(
      VirtualAllocEx(process, nullptr, sizeof(TVITEMW) + units * 2, MEM_COMMIT, PAGE_READWRITE));
  std::wstring text;
  if (remote != nullptr) {
    TVITEMW record{};
    record.mask = TVIF_TEXT | TVIF_HANDLE;
    record.hItem = item;
    record.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
    record.cchTextMax = units;
    wchar_t buffer[units] = {};
    DWORD_PTR ignored = 0;
    if (WriteProcessMemory(process, remote, &record, sizeof record, nullptr) != 0 &&
        SendMessageTimeoutW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 5000, &ignored) != 0 &&
        ReadProcessMemory(process, remote + sizeof(TVITEMW), buffer, sizeof buffer, nullptr) != 0) {
      text = buffer;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return text;
}

// A dialog of the window's process that shows `text` somewhere inside.
HWND dialogShowing(HWND window, const std::wstring& text) {
  struct search {
    DWORD process;
    const std::wstring* text;
    HWND found;
  } s{0, &text, nullptr};
  GetWindowThreadProcessId(window, &s.process);
  eventually(
      [&] {
        EnumWindows(
            [](HWND w, LPARAM data) -> BOOL {
              auto* wanted = reinterpret_cast<search*>(data);
              DWORD owner = 0;
              GetWindowThreadProcessId(w, &owner);
              if (owner != wanted->process || IsWindowVisible(w) == 0) return TRUE;
              wchar_t type[64] = {};
              GetClassNameW(w, type, 64);
              if (std::wstring(type) != L"#32770" ||
                  control(w, L"Static", *wanted->text) == nullptr) {
                return TRUE;
              }
              wanted->found = w;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&s));
        return s.found != nullptr;
      },
      patience);
  return s.found;
}

int startFolder(HWND window) {
  HWND line = control(window, L"Static", L"保存目录 · ");
  HWND folder = control(window, L"Button", wide(design::folderText));
  if (line == nullptr || folder == nullptr) return failed("no directory line or folder button");
  const std::wstring before = textOf(line);
  const std::wstring directory = before.substr(std::wstring(L"保存目录 · ").size());
  const std::wstring leaf = directory.substr(directory.find_last_of(L'\\') + 1);
  PostMessageW(folder, BM_CLICK, 0, 0);
  HWND dialog = dialogShowing(window, L"选择接收文件的目录");
  if (dialog == nullptr) return failed("no folder dialog");
  HWND tree = control(dialog, L"SysTreeView32", L"");
  if (tree == nullptr) return failed("no folder tree");
  HTREEITEM selected = nullptr;
  eventually(
      [&] {
        selected = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        return selected != nullptr && itemText(tree, selected) == leaf;
      },
      patience);
  int faults = 0;
  if (selected == nullptr || itemText(tree, selected) != leaf) {
    faults += failed("the save directory " + utf8(directory) + " is not selected");
  } else if (SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selected)) ==
             0) {
    faults += failed("the tree ends at the save directory: nothing above it can be chosen");
  }
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(faults == 0 ? IDOK : IDCANCEL, BN_CLICKED), 0);
  if (!eventually([&] { return IsWindow(dialog) == 0; }, patience)) return failed("dialog stays");
  if (faults != 0) return 1;
  if (!eventually([&] { return textOf(line) == before; }, patience)) {
    return failed("choosing the selected folder changed the directory line");
  }
  return 0;
}

int paste(HWND window, const std::wstring& keyText) {
  HWND box = control(window, L"Edit", L"");
  if (box == nullptr) return failed("key box");
  SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(keyText.c_str()));
  return 0;
}

int join(HWND window, const std::wstring& keyText) {
  if (paste(window, keyText) != 0) return 1;
  // Through the message loop, as a key press arrives.
  PostMessageW(control(window, L"Edit", keyText), WM_KEYDOWN, VK_RETURN, 1);
  return 0;
}

// A visible box of the window's process captioned `caption`, or none.
bool boxShown(const wchar_t* caption) {
  HWND box = FindWindowW(L"#32770", caption);
  return box != nullptr && IsWindowVisible(box) != 0;
}

int wait(HWND window, const std::wstring& text) {
  if (eventually([&] { return control(window, L"Static", text) != nullptr; }, patience)) return 0;
  return failed("no control shows \"" + utf8(text) + "\"");
}

// `expectedDefault` is the button that Enter would press; `text`, when given, what the box says.
int answer(const wchar_t* caption, int button, int expectedDefault, const std::wstring& text = {}) {
  HWND box = topLevel(caption);
  if (box == nullptr) return failed("no box \"" + utf8(caption) + "\"");
  if (!text.empty() && control(box, L"Static", text) == nullptr) {
    std::string shown;
    for (const child& c : children(box)) shown += " \"" + utf8(c.text) + "\"";
    return failed("the box does not say \"" + utf8(text) + "\" but" + shown);
  }
  // The default button is drawn as such; Enter presses it.
  const LONG style = GetWindowLongW(GetDlgItem(box, expectedDefault), GWL_STYLE);
  if ((style & BS_TYPEMASK) != BS_DEFPUSHBUTTON) {
    return failed("default button of \"" + utf8(caption) + "\"");
  }
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  return eventually([&] { return IsWindow(box) == 0; }, patience) ? 0 : failed("box stays");
}

int send(HWND window, const std::wstring& path) {
  HWND pick = control(window, L"Button", wide(design::pickText));
  if (pick == nullptr || !eventually([&] { return IsWindowEnabled(pick) != 0; }, patience)) {
    return failed("选择文件发送 not enabled");
  }
  PostMessageW(pick, BM_CLICK, 0, 0);
  HWND dialog = topLevel(L"选择要发送的文件");
  if (dialog == nullptr) return failed("no open-file dialog");
  HWND name = nullptr;
  eventually(
      [&] {
        return (name = GetDlgItem(dialog, cmb13)) != nullptr ||
               (name = GetDlgItem(dialog, edt1)) != nullptr;
      },
      patience);
  if (name == nullptr) return failed("no file name box");
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  return eventually([&] { return IsWindow(dialog) == 0; }, patience) ? 0 : failed("dialog stays");
}

int directory(HWND window) {
  HWND line = control(window, L"Static", L"保存目录 · ");
  if (line == nullptr) return failed("no directory line");
  std::printf("%s\n", utf8(textOf(line)).c_str());
  return 0;
}

int close(HWND window) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return eventually([&] { return IsWindow(window) == 0; }, patience) ? 0 : failed("still open");
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::vector<std::wstring> arg(args, args + count);
  LocalFree(args);
  if (arg.size() < 2) return failed("no command");
  HWND window = mainWindow();
  if (window == nullptr) return failed("no window titled " + utf8(title));
  const std::wstring& command = arg[1];
  const std::wstring operand = arg.size() > 2 ? arg[2] : L"";
  if (command == L"initial") return initial(window, operand.empty() ? 96 : std::stoi(operand));
  if (command == L"rescale") return rescale(window, std::stoi(operand));
  if (command == L"mode") return mode(window, std::stoi(operand));
  if (command == L"join") return join(window, operand);
  if (command == L"wait") return wait(window, operand);
  if (command == L"accept") return answer(L"接收文件？", IDYES, IDNO);
  if (command == L"dismiss") return answer(L"帆影速递", IDOK, IDOK, operand);
  if (command == L"steady") return steady(window);
  if (command == L"press" && arg.size() > 4) return press(window, arg[2], arg[3], arg[4]);
  if (command == L"paste") return paste(window, operand);
  if (command == L"focus" && arg.size() > 3) return focus(window, arg[2], arg[3]);
  if (command == L"tabs") return tabs(window, {arg.begin() + 2, arg.end()});
  if (command == L"enter") return enter(window, operand);
  if (command == L"dropdown") return dropdown(window);
  if (command == L"asked") return topLevel(L"接收文件？") != nullptr ? 0 : failed("no question");
  if (command == L"absent" && arg.size() > 3) {
    HWND found = control(window, arg[2], arg[3]);
    return found == nullptr || !has(found, WS_VISIBLE) ? 0
                                                       : failed("\"" + utf8(arg[3]) + "\" shown");
  }
  if (command == L"gone") {
    if (eventually([&] { return !boxShown(operand.c_str()); }, patience)) return 0;
    return failed("the box \"" + utf8(operand) + "\" stays");
  }
  if (command == L"startfolder") return startFolder(window);
  if (command == L"send") return send(window, operand);
  if (command == L"directory") return directory(window);
  if (command == L"close") return close(window);
  return failed("unknown command");
}
