// Renders the main window in typical states to PNG for the documentation:
//   sail_screenshots <folder>   writes window-idle.png, window-hosting.png, window-transfer.png,
//                               window-key.png and window-key-error.png
// The states are set through the view interface, the way the controller sets them; the key's
// warning is the one the controller shows for the typed key, drawn over the window.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <cstdio>
#include <string>

#include "app/key_help.h"
#include "app/qt/dialogs.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_view.h"

namespace {

using sail::control;

void idle(sail::view& v) {
  v.setText(control::directoryLabel, "保存目录 · /home/lin/下载");
  v.setToolTip(control::directoryLabel, "/home/lin/下载");
  v.setText(control::modeHelp, "让两台电脑接入同一个路由器或交换机，支持有线和无线混用。");
  v.setVisible(control::settings, false);
  for (control c : {control::disconnect, control::copy, control::pick}) v.setEnabled(c, false);
}

// Hosting on a hotspot: its help, and the button that opens the system's network settings.
void pairing(sail::view& v, bool paired) {
  v.selectMode(1);
  v.setText(control::modeHelp, "让两台电脑加入同一个手机或便携热点。启用热点后再生成密钥。");
  v.setVisible(control::settings, true);
  for (control c : {control::create, control::join, control::mode, control::settings}) {
    v.setEnabled(c, false);
  }
  v.setEnabled(control::disconnect, true);
  v.setEnabled(control::copy, true);
  v.setReadOnly(control::code, true);
  v.setText(control::code,
            "SL1.AQHAqAEXCgAABdQLx3vN0pZ9a2Yk8Rr3T1mQeW7uJc5bHhVnqS4oX2dLrEyKgM0tPjB6aIfs");
  v.setText(control::status, paired ? "已连接" : "等待对方");
  v.setText(control::pairHelp, paired ? "已加密配对，可在两台电脑间连续发送文件。"
                                      : "可用地址：192.168.1.23 / 10.42.0.1。请将密钥发送给对方。");
}

void transfer(sail::view& v) {
  v.setEnabled(control::pick, false);
  v.setEnabled(control::folder, false);
  v.setText(control::progressLabel, "发送 · 2024 年夏季旅行照片与视频.zip");
  v.setProgress(427);
  v.setText(control::detail, "42.7%   1.2 GiB / 2.8 GiB   ·   48.3 MiB/s   ·   剩余 34s");
}

// A key typed by hand: l, I, 1, O and 0 stand side by side in the key box's face.
constexpr std::string_view typedKey =
    "SL1.w8vAl1IO0OIlaQLx3vN0pZ9a2Yk8Rr3T1mQeW7uJc5bHhVnqS4oX2dLrEyKgM0tPjB6aIfsW-0_lI1O0Aqg";
// The same key with a slip: "|" typed for "l".
constexpr std::string_view slippedKey =
    "SL1.w8vA|1IO0OIlaQLx3vN0pZ9a2Yk8Rr3T1mQeW7uJc5bHhVnqS4oX2dLrEyKgM0tPjB6aIfsW-0_lI1O0Aqg";

void keyTyped(sail::view& v, std::string_view key) {
  v.setText(control::code, std::string(key));
  v.setToolTip(control::code, sail::groupedKey(key));
}

// The window with the warning box in front of it, as the user sees them.
QPixmap withWarning(sail::mainWindow& window, const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("帆影速递"), QString::fromStdString(text),
                  QMessageBox::Ok, &window);
  box.show();
  QApplication::processEvents();
  QPixmap shot = window.grab();
  QPainter painter(&shot);
  const QPixmap front = box.grab();
  // Under the key row, so the key with its slip stays in sight.
  const QWidget* key = window.keyEdit();
  const int top = key->mapTo(&window, QPoint(0, key->height())).y() + key->height();
  painter.drawPixmap((shot.width() - front.width()) / 2, top, front);
  return shot;
}

// The window with the key box's tip on show under the key row.
QPixmap withKeyTip(sail::mainWindow& window) {
  QWidget* key = window.keyEdit();
  const QPoint under = key->mapTo(&window, QPoint(key->width() / 3, key->height() + 4));
  QToolTip::showText(key->mapToGlobal(QPoint(0, key->height())), key->toolTip(), key);
  QApplication::processEvents();
  QPixmap shot = window.grab();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->inherits("QTipLabel")) {
      QPainter(&shot).drawPixmap(under, w->grab());
    }
  }
  QToolTip::hideText();
  return shot;
}

bool save(sail::mainWindow& window, const QString& file) {
  QApplication::processEvents();
  return window.grab().save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: sail_screenshots <folder>\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  sail::mainWindow window;
  sail::qtDialogs modal;
  sail::qtView view(window, modal);
  window.show();

  idle(view);
  bool ok = save(window, folder + QStringLiteral("/window-idle.png"));
  keyTyped(view, typedKey);
  ok = withKeyTip(window).save(folder + QStringLiteral("/window-key.png"), "PNG") && ok;
  keyTyped(view, slippedKey);
  const auto read = sail::readTypedKey(slippedKey);
  ok = !read &&
       withWarning(window, read.error().text())
           .save(folder + QStringLiteral("/window-key-error.png"), "PNG") &&
       ok;
  keyTyped(view, "");
  pairing(view, false);
  ok = save(window, folder + QStringLiteral("/window-hosting.png")) && ok;
  pairing(view, true);
  transfer(view);
  ok = save(window, folder + QStringLiteral("/window-transfer.png")) && ok;
  return ok ? 0 : 1;
}
