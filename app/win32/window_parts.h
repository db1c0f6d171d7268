// The pieces the main window is made of, shared by its files: control identifiers, the grounds
// the controls stand on, the fonts at one DPI and the record kept for every control.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/win32/main_window.h"
#include "app/window_design.h"

namespace sail {
namespace windowParts {

// Control identifiers: the named controls of the view, then the window's own labels, then the
// boxes that paint a background.
constexpr int named(control c) {
  return 100 + static_cast<int>(c);
}
enum piece : int {
  titleLabel = 200,
  subtitleLabel,
  connectionHeading,
  modeCaption,
  transferHeading,
  footerLabel,
  headerBand = 300,
  connectionCard,
  transferCard,
};

enum class ground { page, band, card };
enum class kind { label, button, edit, list, bar };

[[nodiscard]] inline COLORREF colorref(design::colour c) {
  return RGB(c.red, c.green, c.blue);
}

[[nodiscard]] design::colour groundColour(ground g);
// One brush per ground colour for the life of the process.
[[nodiscard]] HBRUSH brush(ground g);
[[nodiscard]] inline ground groundOf(int box) {
  return box == headerBand ? ground::band : ground::card;
}

[[nodiscard]] std::wstring windowText(HWND w);
[[nodiscard]] inline bool shown(HWND w) {
  return (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

struct deleteObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using gdiHandle = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, deleteObject>;

// A font of the design's family, `points` high at `dpi`.
[[nodiscard]] HFONT makeFont(int points, bool bold, int dpi);

}  // namespace windowParts

struct mainWindow::part {
  HWND hwnd = nullptr;
  windowParts::kind kind = windowParts::kind::label;
  mainWindow::face face = mainWindow::face::window;
  design::colour ink = design::ink;
  windowParts::ground ground = windowParts::ground::card;
};

// The four fonts of the design at one DPI.
struct mainWindow::fontSet {
  explicit fontSet(int dpi)
      : window(windowParts::makeFont(design::windowPoints, false, dpi)),
        title(windowParts::makeFont(design::titlePoints, true, dpi)),
        section(windowParts::makeFont(design::sectionPoints, true, dpi)),
        status(windowParts::makeFont(design::statusPoints, true, dpi)) {}

  [[nodiscard]] HFONT of(face f) const {
    switch (f) {
      case face::title:
        return static_cast<HFONT>(title.get());
      case face::section:
        return static_cast<HFONT>(section.get());
      case face::statusLine:
        return static_cast<HFONT>(status.get());
      case face::window:
        break;
    }
    return static_cast<HFONT>(window.get());
  }

  windowParts::gdiHandle window;
  windowParts::gdiHandle title;
  windowParts::gdiHandle section;
  windowParts::gdiHandle status;
};

}  // namespace sail
