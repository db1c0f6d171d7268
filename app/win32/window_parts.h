// The pieces the main window is made of, shared by its files: control identifiers, the grounds
// the controls stand on, the fonts at one DPI, the record kept for every control and the owners
// of the window's handles. Nothing here knows the window itself.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/window_design.h"

namespace sail::windowParts {

// Control identifiers: the named controls of the view, then the window's own captions, then the
// boxes of the plan that paint a background.
constexpr int named(control c) {
  return 100 + static_cast<int>(c);
}
constexpr int captioned(design::caption c) {
  return 200 + static_cast<int>(c);
}
constexpr int firstBox = 300;
constexpr int boxId(std::size_t block) {
  return firstBox + static_cast<int>(block);
}
// The identifier of the control or caption in `s`, which is not a stretch.
constexpr int idOf(const design::slot& s) {
  return s.is == design::slot::kind::control ? named(s.named) : captioned(s.text);
}

using design::ground;
enum class kind { label, button, edit, list, bar };

[[nodiscard]] inline COLORREF colorref(design::colour c) {
  return RGB(c.red, c.green, c.blue);
}

[[nodiscard]] design::colour groundColour(ground g);
// One brush per ground colour for the life of the process.
[[nodiscard]] HBRUSH brush(ground g);
// The ground of the box whose identifier is `box`.
[[nodiscard]] ground groundOf(int box);

[[nodiscard]] std::wstring windowText(HWND w);
[[nodiscard]] inline bool shown(HWND w) {
  return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

struct deleteObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using gdiHandle = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, deleteObject>;

// An icon that is destroyed with its owner, as the fonts are.
struct iconDestroyer {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using ownedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, iconDestroyer>;

// A top-level window that is destroyed with its owner unless the system destroyed it first.
// The window procedure adopts the handle when the window is being created and forgets it once
// the window is gone, so a window closed by the user is never destroyed twice.
class ownedWindow {
 public:
  ownedWindow() = default;
  ~ownedWindow() { destroy(); }
  ownedWindow(const ownedWindow&) = delete;
  ownedWindow& operator=(const ownedWindow&) = delete;

  void adopt(HWND window) { window_ = window; }
  void forget() { window_ = nullptr; }
  // The handle stays valid while the window takes its last messages.
  void destroy() {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
  }
  [[nodiscard]] HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// A font of the design's family, `points` high at `dpi`.
[[nodiscard]] HFONT makeFont(int points, bool bold, int dpi);

// What the window keeps of each control.
struct part {
  HWND hwnd = nullptr;
  windowParts::kind kind = windowParts::kind::label;
  design::face face = design::face::window;
  design::colour ink = design::ink;
  windowParts::ground ground = windowParts::ground::card;
};

// The key box's fixed-width font at `dpi`.
[[nodiscard]] HFONT makeKeyFont(int dpi);

// The fonts of the design at one DPI.
struct fontSet {
  explicit fontSet(int dpi)
      : window(makeFont(design::windowPoints, false, dpi)),
        banner(makeFont(design::titlePoints, true, dpi)),
        section(makeFont(design::sectionPoints, true, dpi)),
        status(makeFont(design::statusPoints, true, dpi)),
        key(makeKeyFont(dpi)) {}

  [[nodiscard]] HFONT of(design::face f) const {
    switch (f) {
      case design::face::banner:
        return static_cast<HFONT>(banner.get());
      case design::face::section:
        return static_cast<HFONT>(section.get());
      case design::face::statusLine:
        return static_cast<HFONT>(status.get());
      case design::face::key:
        return static_cast<HFONT>(key.get());
      case design::face::window:
        break;
    }
    return static_cast<HFONT>(window.get());
  }

  gdiHandle window;
  gdiHandle banner;
  gdiHandle section;
  gdiHandle status;
  gdiHandle key;
};

}  // namespace sail::windowParts
