// 帆影速递: loads Qt's Chinese texts, builds the window, picks the default save directory (the
// desktop's download folder, through the environment), shows the initial state and runs the event
// loop until the window closes. Closing the window ends any pairing first.
#include <QApplication>

#include "app/desktop.h"
#include "app/qt/dialogs.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_view.h"
#include "app/qt/translation.h"
#include "app/system_environment.h"
#include "app/window_events.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  (void)sail::installChineseTranslation(app);  // without it only Qt's own buttons stay English
  QApplication::setWindowIcon(sail::appIcon());

  // Declared so that the desktop, whose threads post to the view, goes first.
  sail::qtDialogs modal;
  sail::mainWindow window;
  sail::qtView view(window, modal);
  sail::systemEnvironment machine;
  sail::desktop d(view, machine);

  if (const sail::status built = sail::startDesktop(d, sail::startIn(window)); !built) {
    modal.message(nullptr, QStringLiteral("帆影速递"), QString::fromStdString(built.error().text()),
                  sail::messageIcon::error, sail::messageButtons::ok);
    window.setEvents({});
    return 0;
  }
  QApplication::exec();
  window.setEvents({});
  return 0;
}
