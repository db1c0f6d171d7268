// 帆影速递: builds the window, shows its initial state and runs the event loop until it closes.
#include <QApplication>

#include "app/qt/dialogs.h"
#include "app/qt/main_window.h"
#include "app/qt/qt_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  sail::mainWindow window;
  sail::qtDialogs modal;
  sail::qtView view(window, modal);
  window.show();
  QApplication::exec();
  return 0;
}
