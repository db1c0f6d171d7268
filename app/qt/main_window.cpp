#include "app/qt/main_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#include "app/qt/elided_label.h"
#include "app/qt/key_box.h"
#include "app/qt/look.h"

namespace sail {
namespace {

using look::qtText;

// Layout figures in pixels at 96 dpi; Qt scales them with the display.
constexpr QSize startSize{design::startWidth, design::startHeight};
constexpr QSize smallestSize{design::smallestWidth, design::smallestHeight};

void paintBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void paintText(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}

// A plain-text label: an ampersand shows as itself.
QLabel* label(const QString& text, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  paintText(l, colour);
  return l;
}

elidedLabel* elided(Qt::TextElideMode mode, const QString& text, const QColor& colour,
                    QWidget* parent) {
  auto* l = new elidedLabel(mode, parent);
  l->setText(text);
  paintText(l, colour);
  return l;
}

QVBoxLayout* column(QWidget* owner, design::margins margins, int spacing) {
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(look::qtMargins(margins));
  box->setSpacing(spacing);
  return box;
}

QHBoxLayout* row(QVBoxLayout* parent) {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(design::rowSpacing);
  parent->addLayout(box);
  return box;
}

// A push button with some room around its text.
QPushButton* button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setMinimumWidth(b->sizeHint().width() + design::buttonPadding);
  return b;
}

// The window's font is inherited; the bold ones are set.
void setFace(QWidget* w, design::face f) {
  switch (f) {
    case design::face::banner:
      w->setFont(look::font(look::titlePoints, true));
      break;
    case design::face::section:
      w->setFont(look::font(look::sectionPoints, true));
      break;
    case design::face::statusLine:
      w->setFont(look::font(look::statusPoints, true));
      break;
    case design::face::key:
      w->setFont(look::keyFont());
      break;
    case design::face::window:
      break;
  }
}

}  // namespace

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/sail-courier-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

mainWindow::mainWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(qtText(design::windowTitle));
  setWindowIcon(appIcon());
  setFont(look::font(look::windowPoints));
  paintBackground(this, look::page);
  setAcceptDrops(true);

  auto* box = column(this, design::pageMargins, design::pageSpacing);
  for (const design::block& b : design::blocks) box->addWidget(buildBlock(b));
  addLine(box, design::belowBlocks, this);
  box->addStretch();
  orderFocus();
  wire();
  keepTreeWhole();
  resize(startSize.expandedTo(minimumSize()));
  // The first control in the order has the keyboard focus once the window is up.
  const auto first = design::firstFocus([this](control c) { return takesFocus(c); });
  if (first) controls_.at(*first)->setFocus(Qt::OtherFocusReason);
}

// The design's sizes are the client area's. The window never gets smaller than the design's
// minimum, nor than what its controls need with the fonts at hand, so nothing is ever cut off.
void mainWindow::keepTreeWhole() {
  setMinimumSize(smallestSize.expandedTo(layout()->minimumSize()));
}

bool mainWindow::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::LayoutRequest) keepTreeWhole();
  return handled;
}

// Tab moves through the controls in the design's order.
void mainWindow::orderFocus() {
  QWidget* previous = nullptr;
  for (const control c : design::controlOrder) {
    QWidget* w = controls_.at(c);
    if (w->focusPolicy() == Qt::NoFocus) continue;
    if (previous != nullptr) setTabOrder(previous, w);
    previous = w;
  }
}

// The header band or a card of the design's plan.
QWidget* mainWindow::buildBlock(const design::block& b) {
  auto* w = new QWidget(this);
  paintBackground(w, b.background == design::ground::header ? look::band : look::white);
  auto* box = column(w, b.around, b.spacing);
  for (const design::line& l : b) addLine(box, l, w);
  return w;
}

// A line on its own takes the whole width of its box; a row gives its controls their own widths.
void mainWindow::addLine(QVBoxLayout* box, const design::line& l, QWidget* parent) {
  if (!l.isRow) {
    box->addWidget(make(*l.begin(), parent));
    return;
  }
  auto* r = row(box);
  for (const design::slot& s : l) {
    if (s.is == design::slot::kind::stretch) {
      r->addStretch();
    } else {
      r->addWidget(make(s, parent), s.grows);
    }
  }
}

QWidget* mainWindow::make(const design::slot& s, QWidget* parent) {
  if (s.is == design::slot::kind::caption) {
    const design::captionLook drawn = design::lookOf(s.text);
    auto* l = label(qtText(design::textOf(s.text)), look::qtColour(drawn.ink), parent);
    setFace(l, drawn.face);
    return l;
  }
  QWidget* w = makeControl(s.named, parent);
  if (s.keepsRoom) {
    QSizePolicy keepsRoom = w->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    w->setSizePolicy(keepsRoom);
  }
  if (s.startsHidden) w->hide();
  controls_[s.named] = w;
  return w;
}

QWidget* mainWindow::makeControl(control c, QWidget* parent) {
  const design::controlKind& kind = design::kindOf(c);
  const QString text = qtText(design::firstTextOf(c));
  const QColor ink = look::qtColour(design::lookOf(kind.is).ink);
  switch (kind.is) {
    case design::role::statusLine: {
      auto* l = label(text, ink, parent);
      setFace(l, design::lookOf(kind.is).face);
      return l;
    }
    case design::role::helpLine:
    case design::role::transferLine:
      return elided(Qt::ElideRight, text, ink, parent);
    case design::role::pathLine:
      return elided(Qt::ElideMiddle, text, ink, parent);
    case design::role::button:
      return button(text, parent);
    case design::role::modeList:
      mode_ = new QComboBox(parent);
      mode_->setEditable(false);
      mode_->setMinimumWidth(design::modeListMinimumWidth);
      for (const std::string_view name : design::modeNames) mode_->addItem(qtText(name));
      mode_->setCurrentIndex(0);
      return mode_;
    case design::role::keyEdit:
      code_ = new keyBox(qtText(design::keyCue), parent);
      setFace(code_, design::face::key);
      return code_;
    case design::role::bar:
      break;
  }
  bar_ = new QProgressBar(parent);
  bar_->setRange(0, design::barMaximum);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  return bar_;
}

void mainWindow::wire() {
  auto click = [this](control c, std::function<void()> windowEvents::*event) {
    connect(static_cast<QPushButton*>(controls_.at(c)), &QPushButton::clicked, this,
            [this, event] { fire(events_.*event); });
  };
  click(control::settings, &windowEvents::openSettings);
  click(control::create, &windowEvents::host);
  click(control::disconnect, &windowEvents::reset);
  click(control::firewall, &windowEvents::fixFirewall);
  click(control::join, &windowEvents::connect);
  click(control::copy, &windowEvents::copyInvite);
  click(control::folder, &windowEvents::chooseFolder);
  click(control::pick, &windowEvents::chooseFiles);
  for (const auto& [c, w] : controls_) {
    if (qobject_cast<QPushButton*>(w) != nullptr) w->installEventFilter(this);
  }
  connect(mode_, &QComboBox::currentIndexChanged, this, [this] { fire(events_.modeChanged); });
  connect(code_, &keyBox::enterPressed, this, &mainWindow::enterInKeyBox);
  connect(code_, &QLineEdit::textChanged, this, [this] { fire(events_.keyEdited); });
}

void mainWindow::setEvents(windowEvents events) {
  events_ = std::move(events);
}

QWidget* mainWindow::widget(control c) const {
  return controls_.at(c);
}

QLineEdit* mainWindow::keyEdit() const {
  return code_;
}

bool mainWindow::takesFocus(control c) const {
  const QWidget* w = controls_.at(c);
  return w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus) != 0;
}

void mainWindow::passFocusOn(control from) {
  const auto next = design::focusAfter(from, [this](control c) { return takesFocus(c); });
  if (next) controls_.at(*next)->setFocus(Qt::TabFocusReason);
}

// Enter on one of the window's buttons presses it, as Space does; a button outside a dialog
// would leave it alone. The key box has a rule of its own.
bool mainWindow::eventFilter(QObject* watched, QEvent* e) {
  auto* pressed = qobject_cast<QPushButton*>(watched);
  if (pressed == nullptr || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
  const auto* key = static_cast<const QKeyEvent*>(e);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
    return QWidget::eventFilter(watched, e);
  }
  // One press of the key presses the button once: the focus may have moved on to a button that
  // the repeats of a held key must not press.
  if (!key->isAutoRepeat() && pressed->isEnabled()) pressed->click();
  return true;
}

void mainWindow::fire(const std::function<void()>& event) const {
  if (event) event();
}

// Enter connects only while "连接" itself could be pressed.
void mainWindow::enterInKeyBox() {
  if (controls_.at(control::join)->isEnabled()) fire(events_.connect);
}

windowStart startIn(mainWindow& window) {
  return {.setEvents = [&window](windowEvents e) { window.setEvents(std::move(e)); },
          .show = [&window]() -> status {
            window.show();
            if (window.windowHandle() == nullptr) return fail("无法创建主窗口。");
            return {};
          }};
}

std::vector<std::string> droppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

void mainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void mainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!droppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void mainWindow::dropEvent(QDropEvent* event) {
  const auto paths = droppedFiles(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  if (events_.filesDropped) events_.filesDropped(paths);
}

void mainWindow::closeEvent(QCloseEvent* event) {
  fire(events_.closing);
  event->accept();
}

}  // namespace sail
