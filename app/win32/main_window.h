// The program's only window on Win32: the header band, the connection card and the transfer
// card, built from the shared design's row plan (app/window_design.h) and laid out by one box tree.
// The window knows nothing of the controller; what its events run is handed in as `windowEvents`.
// What it shares with any Win32 window (its procedure, the DPI, posting) is `baseWindow`'s.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/view.h"
#include "app/win32/base_window.h"
#include "app/win32/box_layout.h"
#include "app/win32/window_parts.h"
#include "app/window_events.h"

namespace sail {

class mainWindow final : public baseWindow {
 public:
  // Creates the window and every control, not yet shown. Call on the UI thread.
  [[nodiscard]] static result<std::unique_ptr<mainWindow>> create(HINSTANCE instance);
  ~mainWindow() override;

  void setEvents(windowEvents events);
  void show();

  [[nodiscard]] HWND item(control c) const;
  // Labels and buttons; the status line is laid out again since its width follows its text.
  void setText(control c, const std::string& text);
  void setVisible(control c, bool visible);
  // Empty text removes the tooltip.
  void setToolTip(control c, const std::string& text);
  // The focus leaves `from`, which was just disabled, for the next control in the design's order
  // that can take it, so the keyboard keeps working.
  void passFocusOn(control from);
  // Runs the mode list's change event, as a user's choice does.
  void modeChanged();
  // Enter on one of the window's buttons presses it, the same way every time; true when
  // `message` was such a key press (it is then handled). The key box has a rule of its own.
  [[nodiscard]] bool enterOnButton(const MSG& message);

 private:
  mainWindow();
  static LRESULT CALLBACK keyBoxProcedure(HWND edit, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                          DWORD_PTR self) noexcept;
  LRESULT onMessage(UINT message, WPARAM w, LPARAM l) override;
  void dpiChanged(layout::size client) override;

  [[nodiscard]] status build(HINSTANCE instance);
  [[nodiscard]] status createFrame(HINSTANCE instance);
  // Every control and caption of the design's plan, in the plan's order.
  [[nodiscard]] status addControls();
  [[nodiscard]] status addSlot(const design::slot& s, design::ground ground);
  // The mode list's items, the key box's cue and Enter rule, the bar's range.
  void fillControls();
  // Tab follows the design's control order (the window's own captions take no focus).
  void orderTabs();
  void applyFonts();
  void arrange();
  // The window's frame (outer size less client area) as it is drawn now.
  [[nodiscard]] layout::size measureFrame() const;
  // The smallest client area that shows the whole control tree, and never less than the
  // design's minimum.
  [[nodiscard]] layout::size smallestClient() const;
  // Sizes the window so that its client area is `client`, or the smallest one when that is more.
  void resizeClient(layout::size client);
  [[nodiscard]] layout::box tree() const;
  void addLine(layout::box& into, const design::line& l) const;
  [[nodiscard]] layout::size measure(int id) const;
  [[nodiscard]] layout::size textSize(design::face f, const std::wstring& text) const;
  void paint(HDC dc) const;
  void dropped(HDROP drop);
  void command(int id, int code);
  void modeNotice(int code);
  // Enabled, shown and a tab stop.
  [[nodiscard]] bool takesFocus(control c) const;
  void enterInKeyBox();
  void setIcons(HINSTANCE instance);
  LRESULT colours(HDC dc, HWND child, UINT message, WPARAM w, LPARAM l);
  void restoreFocus();
  void fire(const std::function<void()>& event) const;

  HWND tooltip_ = nullptr;  // owned by the window, destroyed with it
  HWND keyTip_ = nullptr;   // the key box's own, in the key's face; owned likewise
  // The control that had the focus when the window was left; at first the one that starts with it.
  HWND focused_ = nullptr;
  layout::size frame_;  // what the frame adds to the client area
  bool built_ = false;  // every control exists
  std::map<int, windowParts::part> parts_;
  std::unique_ptr<windowParts::fontSet> fonts_;
  std::vector<layout::placement> grounds_;  // the band and the cards, painted by the window
  std::set<HWND> tipped_;
  windowParts::ownedIcon bigIcon_;
  windowParts::ownedIcon smallIcon_;
  windowEvents events_;
  bool quitWhenDestroyed_ = false;
};

// How the controller is started in `window`, which must outlive the result; a window that exists
// can always be shown.
[[nodiscard]] windowStart startIn(mainWindow& window);

}  // namespace sail
