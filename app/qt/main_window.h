// The program's only window: the header band, the connection card and the transfer card, built
// in the order and with the texts, fonts, colours and layout figures of the product's design.
// The window knows nothing of the controller; what its events run is handed in as `windowEvents`.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/view.h"
#include "app/window_design.h"
#include "app/window_events.h"

class QComboBox;
class QIcon;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sail {

class keyBox;

class mainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit mainWindow(QWidget* parent = nullptr);

  void setEvents(windowEvents events);

  // The widget behind a control of the view interface.
  [[nodiscard]] QWidget* widget(control c) const;
  [[nodiscard]] QComboBox* modeList() const { return mode_; }
  [[nodiscard]] QProgressBar* bar() const { return bar_; }
  [[nodiscard]] QLineEdit* keyEdit() const;
  // The focus leaves `from`, which was just disabled, for the next control in the design's order
  // that can take it, so the keyboard keeps working.
  void passFocusOn(control from);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The controls and captions of the design's plan, row by row.
  QWidget* buildBlock(const design::block& b);
  void addLine(QVBoxLayout* box, const design::line& l, QWidget* parent);
  QWidget* make(const design::slot& s, QWidget* parent);
  QWidget* makeControl(control c, QWidget* parent);
  void orderFocus();
  // Enabled, shown and reached by Tab.
  [[nodiscard]] bool takesFocus(control c) const;
  void keepTreeWhole();
  void wire();
  void fire(const std::function<void()>& event) const;
  void enterInKeyBox();

  windowEvents events_;
  std::map<control, QWidget*> controls_;
  QComboBox* mode_ = nullptr;
  QProgressBar* bar_ = nullptr;
  keyBox* code_ = nullptr;
};

// How the controller is started in `window`, which must outlive the result; showing fails when the
// window cannot come on screen.
[[nodiscard]] windowStart startIn(mainWindow& window);

// The program's icon in every size the build embeds.
[[nodiscard]] QIcon appIcon();

// The local files among the URLs of a drag, as absolute paths; empty when there are none.
[[nodiscard]] std::vector<std::string> droppedFiles(const QMimeData* data);

}  // namespace sail
