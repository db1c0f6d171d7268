/*
 * Picks a settings program for a page and launches it. openSystemSettings reads the desktop's name
 * from the environment and hands settingsCommandFor a PATH lookup as its finder; that reduces the
 * name to a KDE flag and has firstFound walk the page's candidates. The choice itself depends only
 * on its arguments, so a different finder can replace the lookup.
 */
#include <QProcess>
#include <QStandardPaths>
#include <vector>

#include "app/qt/system_settings.h"

namespace sail {
namespace {

// Holds bare pointers, which stay valid because the table below fills them with string literals.
struct candidate {
  const char* program;
  std::vector<const char*> arguments;
  bool kde = false;  // preferred on a KDE desktop
};

std::vector<candidate> candidates(settingsPage p) {
  switch (p) {
    case settingsPage::network:
      return {{"gnome-control-center", {"wifi"}},
              {"systemsettings", {"kcm_networkmanagement"}, true},
              {"nm-connection-editor", {}}};
    case settingsPage::ethernet:
      return {{"gnome-control-center", {"network"}},
              {"systemsettings", {"kcm_networkmanagement"}, true},
              {"nm-connection-editor", {}}};
    case settingsPage::bluetooth:
      return {{"gnome-control-center", {"bluetooth"}},
              {"systemsettings", {"kcm_bluetooth"}, true},
              {"blueman-manager", {}}};
  }
  return {};
}

// For the network page on KDE, the first pass asks only for systemsettings; if that is absent, the
// second asks for all three in list order, so gnome-control-center comes next.
std::optional<settingsCommand> firstFound(const std::vector<candidate>& list, bool kde,
                                          const programFinder& find) {
  // Two passes: this desktop's own program first, then anything installed.
  for (bool preferredPass : {true, false}) {
    for (const candidate& c : list) {
      if (preferredPass && c.kde != kde) continue;
      const QString path = find(QString::fromUtf8(c.program));
      if (path.isEmpty()) continue;
      settingsCommand command{path, {}};
      for (const char* a : c.arguments) command.arguments << QString::fromUtf8(a);
      return command;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<settingsCommand> settingsCommandFor(settingsPage page, const QString& desktopName,
                                                  const programFinder& find) {
  // Matches anywhere in the text, since the variable can hold a colon-separated list. An unset
  // variable gives an empty text, which counts as not KDE.
  const bool kde = desktopName.contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
  return firstFound(candidates(page), kde, find);
}

status openSystemSettings(settingsPage page) {
  const auto command =
      settingsCommandFor(page, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                         [](const QString& name) { return QStandardPaths::findExecutable(name); });
  if (!command) {
    return fail("没有找到可打开的系统设置程序。请在系统设置中手动打开网络或蓝牙设置。");
  }
  // Success means only that the program started; its exit is not awaited.
  if (!QProcess::startDetached(command->program, command->arguments)) {
    return fail("无法启动系统设置程序 " + command->program.toStdString() + "。");
  }
  return {};
}

}  // namespace sail
