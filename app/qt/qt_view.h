// The view interface of the desktop controller, carried out on the Qt main window.
#pragma once

#include <QObject>
#include <QPointer>

#include "app/qt/dialogs.h"
#include "app/qt/main_window.h"
#include "app/view.h"

namespace sail {

class qtView final : public view {
 public:
  // Create and use on the UI thread; `post` alone may be called from any thread. The view must
  // outlive every thread that posts to it; `modal` must outlive the view.
  qtView(mainWindow& window, dialogs& modal);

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
  void requestAttention() override;

  // Queued on the UI thread; dropped once the window is gone.
  void post(std::function<void()> step) override;

 private:
  [[nodiscard]] QWidget* widget(control c) const;

  QPointer<mainWindow> window_;
  dialogs& modal_;
  QObject postbox_;  // lives on the UI thread; steps posted to it die with the view
};

}  // namespace sail
