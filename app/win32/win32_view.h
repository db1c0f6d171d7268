// The view interface of the desktop controller, carried out on the Win32 main window.
#pragma once

#include "app/view.h"
#include "app/win32/main_window.h"
#include "app/win32/taskbar.h"

namespace sail {

class win32View final : public view {
 public:
  // Use on the UI thread; `post` alone may be called from any thread. The window must outlive
  // the view and every thread that posts to it.
  explicit win32View(mainWindow& window) : window_(window), taskbar_(window.handle()) {}

  void setEnabled(control c, bool enabled) override;
  void setVisible(control c, bool visible) override;
  void setReadOnly(control c, bool readOnly) override;
  void setText(control c, const std::string& text) override;
  [[nodiscard]] std::string text(control c) const override;
  void setToolTip(control c, const std::string& text) override;

  [[nodiscard]] int modeIndex() const override;
  void selectMode(int index) override;
  void setProgress(int thousandths) override;

  messageAnswer messageBox(const std::string& caption, const std::string& text, messageIcon icon,
                           messageButtons buttons) override;
  void closeQuestion() override;
  [[nodiscard]] result<std::optional<std::string>> chooseFolder(const std::string& title,
                                                                const std::string& start) override;
  [[nodiscard]] result<std::vector<std::string>> chooseFiles(const std::string& title) override;
  [[nodiscard]] status setClipboard(const std::string& text) override;
  [[nodiscard]] status openSettings(settingsPage page) override;
  void showTaskbar(const taskbarState& state) override;
  void requestAttention() override;

  // Dropped once the window is gone.
  void post(std::function<void()> step) override;

 private:
  mainWindow& window_;
  taskbarButton taskbar_;
  HWND question_ = nullptr;  // the yes/no box while it is open
};

}  // namespace sail
