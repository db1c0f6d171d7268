// Helpers of the Qt tests: pumping the event loop until a condition holds, dropping files on a
// widget the way the platform does, and dialogs that the test answers.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <vector>

#include "app/qt/dialogs.h"
#include "tests/support.h"

namespace sail::testing {

inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return eventually(
      [&] {
        QApplication::processEvents();
        return condition();
      },
      limit);
}

// A drop follows only a drag whose entry the widget accepted.
inline void dropOn(QWidget& target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
}

// Records every message box and answers questions with `questionAnswer`.
class scriptedDialogs final : public dialogs {
 public:
  struct shown {
    std::string caption, text;
    messageIcon icon;
    messageButtons buttons;
  };

  messageAnswer message(QWidget*, const QString& caption, const QString& text, messageIcon icon,
                        messageButtons buttons) override {
    boxes.push_back({caption.toStdString(), text.toStdString(), icon, buttons});
    if (buttons == messageButtons::ok) return messageAnswer::ok;
    return whileAsked ? whileAsked() : questionAnswer;
  }
  void closeQuestion() override { ++questionsClosed; }
  std::optional<QString> folder(QWidget*, const QString&, const QString&) override {
    return std::nullopt;
  }
  QStringList files(QWidget*, const QString&) override { return {}; }

  std::vector<shown> boxes;
  messageAnswer questionAnswer = messageAnswer::no;
  // When set, runs while a question is open and gives its answer in place of `questionAnswer`.
  std::function<messageAnswer()> whileAsked;
  int questionsClosed = 0;
};

}  // namespace sail::testing
