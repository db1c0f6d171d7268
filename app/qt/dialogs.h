// The modal parts of the window: message boxes and file dialogs. The view reaches them through
// this interface so that tests can answer them; `qtDialogs` shows the real ones.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/view.h"

class QWidget;

namespace sail {

class dialogs {
 public:
  virtual ~dialogs() = default;
  // A modal message box; `owner` null makes it a box without owner.
  virtual messageAnswer message(QWidget* owner, const QString& caption, const QString& text,
                                messageIcon icon, messageButtons buttons) = 0;
  // Ends the open yes/no box of `message`, which then returns No; nothing when none is open.
  virtual void closeQuestion() = 0;
  // Any folder, the dialog opening at `start` when it is not empty; nullopt when cancelled.
  virtual std::optional<QString> folder(QWidget* owner, const QString& title,
                                        const QString& start) = 0;
  // Existing files, several selectable, as absolute paths; empty when cancelled.
  virtual QStringList files(QWidget* owner, const QString& title) = 0;
};

class qtDialogs final : public dialogs {
 public:
  messageAnswer message(QWidget* owner, const QString& caption, const QString& text,
                        messageIcon icon, messageButtons buttons) override;
  void closeQuestion() override;
  std::optional<QString> folder(QWidget* owner, const QString& title,
                                const QString& start) override;
  QStringList files(QWidget* owner, const QString& title) override;

 private:
  QPointer<QMessageBox> question_;  // the yes/no box while it is open
};

}  // namespace sail
