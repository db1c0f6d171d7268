// The Qt tests run offscreen with one QApplication for the whole program.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/qt/translation.h"

// Qt is not built with ThreadSanitizer, so the synchronisation inside Qt (its raster painter
// spreads large fills over a thread pool) is invisible to it. Memory calls made from within Qt
// are therefore not checked; every access made by this program's own code still is.
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // As the program does at start-up; the window tests check that it took.
  (void)sail::installChineseTranslation(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
