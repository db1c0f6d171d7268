// What the desktop controller needs of a window toolkit. The Qt and the Win32 windows implement
// it, and the controller's tests drive a fake. Nothing of the state machine or of any
// user-facing text lives behind this interface.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/reachability.h"
#include "app/save_room.h"
#include "app/taskbar.h"
#include "base/error.h"
#include "net/interfaces.h"

namespace sail {

// The controls of the main window that the controller addresses. (The enumerator `status` is
// scoped and never meets the type `status`; GCC's -Wshadow reports it all the same.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class control {
  status,          // label: connection state
  pairHelp,        // label: help line under the key row
  directoryLabel,  // label: save directory
  progressLabel,   // label: current transfer
  detail,          // label: transfer figures
  create,          // button "生成配对密钥"
  join,            // button "连接"
  copy,            // button "复制密钥"
  disconnect,      // button "结束配对"
  folder,          // button "选择保存目录"
  pick,            // button "选择文件发送"
  code,            // single-line edit: the key box
  bar,             // progress bar, 0 to 1000
  mode,            // drop-down list of connection modes
  modeHelp,        // label: help of the selected mode
  settings,        // button that opens the system's settings
  firewall,        // button that mends a firewall keeping guests out; hidden unless it can
};
#pragma GCC diagnostic pop

// The pages of the system's settings that the window opens; each toolkit knows its system's own.
enum class settingsPage { network, ethernet, bluetooth };

enum class messageIcon { warning, question, error };
enum class messageButtons { ok, yesNoDefaultNo };
enum class messageAnswer { ok, yes, no };

class view {
 public:
  virtual ~view() = default;

  virtual void setEnabled(control c, bool enabled) = 0;
  virtual void setVisible(control c, bool visible) = 0;
  virtual void setReadOnly(control c, bool readOnly) = 0;
  virtual void setText(control c, const std::string& text) = 0;
  [[nodiscard]] virtual std::string text(control c) const = 0;
  virtual void setToolTip(control c, const std::string& text) = 0;

  [[nodiscard]] virtual int modeIndex() const = 0;
  // Selecting an index that differs from the current one raises the same change event as a
  // user's choice (the controller's showMode runs).
  virtual void selectMode(int index) = 0;
  virtual void setProgress(int thousandths) = 0;

  // A modal message box owned by the main window; returns the button pressed.
  virtual messageAnswer messageBox(const std::string& caption, const std::string& text,
                                   messageIcon icon, messageButtons buttons) = 0;
  // Ends the open yes/no box of `messageBox`, which then returns No; nothing when none is open.
  // Called by a step that runs while the box is open.
  virtual void closeQuestion() = 0;
  // The folder dialog: any folder of the file system, opened at `start` (shown and selected)
  // when it is not empty. nullopt when cancelled.
  [[nodiscard]] virtual result<std::optional<std::string>> chooseFolder(
      const std::string& title, const std::string& start) = 0;
  // The multi-select open-file dialog; absolute paths, empty when cancelled.
  [[nodiscard]] virtual result<std::vector<std::string>> chooseFiles(const std::string& title) = 0;
  [[nodiscard]] virtual status setClipboard(const std::string& text) = 0;
  // Opens the system's own settings page for `page`.
  [[nodiscard]] virtual status openSettings(settingsPage page) = 0;

  // What the system shows of the transfer outside the window; a toolkit without such a place
  // shows nothing.
  virtual void showTaskbar(const taskbarState&) {}
  // Asks for the user's attention when the window is not in front (an incoming batch waits for
  // an answer); a window in front is left alone.
  virtual void requestAttention() {}

  // Runs `step` on the UI thread later. Any thread; never waits; steps run in the order posted.
  virtual void post(std::function<void()> step) = 0;
};

// Facts of the machine that the controller reads.
class environment {
 public:
  virtual ~environment() = default;
  [[nodiscard]] virtual std::vector<netInterface> interfaces() const = 0;
  [[nodiscard]] virtual std::string homeDirectory() const = 0;
  // The folder offered as the first save directory, used when it is an existing directory.
  [[nodiscard]] virtual std::string downloadsDirectory() const = 0;
  // What the system's firewall says of the host's `addresses`; nullopt where it keeps no such
  // firewall. Called on a background thread.
  [[nodiscard]] virtual std::optional<reachFacts> reachability(
      const std::vector<ipv4>& addresses) const {
    (void)addresses;
    return std::nullopt;
  }
  // Whether files can be made in `directory` and the free space of its volume. Called on the UI
  // thread before an incoming batch is asked about. Nothing is known by default.
  [[nodiscard]] virtual saveRoom saveRoomOf(const std::string& directory) const {
    (void)directory;
    return {};
  }
  // The command with which an administrator applies `fix` here, for a user to run by hand; empty
  // where none can be built safely.
  [[nodiscard]] virtual std::string firewallCommand(const firewallFix& fix) const {
    (void)fix;
    return {};
  }
  // Whether `applyFirewallFix` can apply `fix` here: false where no command for it can be built
  // safely (the program's own path cannot be quoted). Called on a background thread.
  [[nodiscard]] virtual bool canApplyFirewallFix(const firewallFix& fix) const {
    (void)fix;
    return false;
  }
  // Applies `fix` with administrator rights and returns once that has ended; false when the
  // user declined or nothing could be run. Called on a background thread.
  [[nodiscard]] virtual bool applyFirewallFix(const firewallFix& fix) const {
    (void)fix;
    return false;
  }
};

}  // namespace sail
