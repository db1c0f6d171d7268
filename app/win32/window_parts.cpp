/*
 * Turns the design's toolkit-free colours and point sizes into GDI brushes and fonts, and reads
 * text back from windows. Brushes take their colour from groundColour, so a caller that sets a
 * text background from it matches the brush behind. The brushes are shared and stay with this
 * code, while each font is a new object that the caller must delete.
 */
#include "app/win32/window_parts.h"

#include <array>

#include "base/utf16_windows.h"

namespace sail::windowParts {

design::colour groundColour(ground g) {
  switch (g) {
    case ground::header:
      return design::band;
    case ground::card:
      return design::white;
    case ground::plain:
      break;
  }
  return design::page;
}

HBRUSH brush(ground g) {
  // The order must follow the ground enumeration (plain, header, card), because the value of g is
  // the index.
  static const std::array<HBRUSH, 3> brushes{
      CreateSolidBrush(colorref(groundColour(ground::plain))),
      CreateSolidBrush(colorref(groundColour(ground::header))),
      CreateSolidBrush(colorref(groundColour(ground::card)))};
  return brushes[static_cast<size_t>(g)];
}

ground groundOf(int box) {
  // Box 301 gives block 1, a card; 299 gives -1 and 303 gives 3, past the last block, so both
  // count as plain.
  const int block = box - firstBox;
  if (block < 0 || static_cast<std::size_t>(block) >= design::blocks.size()) return ground::plain;
  return design::blocks[static_cast<std::size_t>(block)].background;
}

std::wstring windowText(HWND w) {
  // The extra character is room for the terminating null, which the returned length leaves out.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
  return text;
}

namespace {

int CALLBACK familyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration, as one match is enough.
  return 0;
}

bool installed(const std::wstring& family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // The face name must fit with its terminating null, which the zeroed structure supplies.
  if (family.size() >= LF_FACESIZE) return false;
  family.copy(wanted.lfFaceName, family.size());
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, &familyFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

HFONT makeKeyFont(int dpi) {
  // The first family of the list that is installed; without any, the system's own fixed-width
  // choice, which FIXED_PITCH asks for.
  std::wstring family;
  for (const std::string_view name : design::keyFontFamilies) {
    if (installed(wide(name))) {
      family = wide(name);
      break;
    }
  }
  constexpr int pointsPerInch = 72;
  return CreateFontW(-MulDiv(design::windowPoints, dpi, pointsPerInch), 0, 0, 0, FW_NORMAL, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, family.c_str());
}

HFONT makeFont(int points, bool bold, int dpi) {
  // The system substitutes its own choice when the first family is missing.
  const std::wstring family = wide(design::fontFamilies.front());
  constexpr int pointsPerInch = 72;
  // A negative height sets the character height without internal leading: 10 points at 96 dpi give
  // -13.
  return CreateFontW(-MulDiv(points, dpi, pointsPerInch), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                     FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family.c_str());
}

}  // namespace sail::windowParts
