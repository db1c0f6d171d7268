#include "app/qt/main_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QIcon>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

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

QWidget* card(QWidget* parent) {
  auto* w = new QWidget(parent);
  paintBackground(w, look::white);
  return w;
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
  box->addWidget(buildHeader());
  box->addWidget(buildConnectionCard());
  box->addWidget(buildTransferCard());
  box->addWidget(footer());
  box->addStretch();
  orderFocus();
  wire();
  keepTreeWhole();
  resize(startSize.expandedTo(minimumSize()));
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

QWidget* mainWindow::buildHeader() {
  auto* header = new QWidget(this);
  paintBackground(header, look::band);
  auto* box = column(header, design::headerMargins, design::headerSpacing);
  auto* title = label(qtText(design::title), look::white, header);
  title->setFont(look::font(look::titlePoints, true));
  box->addWidget(title);
  box->addWidget(label(qtText(design::subtitle), look::subtitle, header));
  return header;
}

QWidget* mainWindow::buildConnectionCard() {
  auto* c = card(this);
  auto* box = column(c, design::cardMargins, design::connectionSpacing);

  auto* heading = row(box);
  auto* section = label(qtText(design::connectionHeading), look::ink, c);
  section->setFont(look::font(look::sectionPoints, true));
  heading->addWidget(section);
  heading->addStretch();
  auto* state = label(qtText(design::statusText), look::band, c);
  state->setFont(look::font(look::statusPoints, true));
  heading->addWidget(state);
  controls_[control::status] = state;

  auto* modes = row(box);
  modes->addWidget(label(qtText(design::modeCaption), look::ink, c));
  mode_ = new QComboBox(c);
  mode_->setEditable(false);
  mode_->setMinimumWidth(design::modeListMinimumWidth);
  for (const std::string_view name : design::modeNames) mode_->addItem(qtText(name));
  mode_->setCurrentIndex(0);
  modes->addWidget(mode_);
  controls_[control::mode] = mode_;
  auto* settings = button(qtText(design::settingsText), c);
  // Hidden, it keeps its room, so the rows below stay where they are.
  QSizePolicy keepsRoom = settings->sizePolicy();
  keepsRoom.setRetainSizeWhenHidden(true);
  settings->setSizePolicy(keepsRoom);
  modes->addWidget(settings);
  controls_[control::settings] = settings;
  modes->addStretch();

  auto* modeHelp = elided(Qt::ElideRight, QString(), look::muted, c);
  box->addWidget(modeHelp);
  controls_[control::modeHelp] = modeHelp;

  auto* pairing = row(box);
  auto* create = button(qtText(design::createText), c);
  auto* disconnect = button(qtText(design::disconnectText), c);
  pairing->addWidget(create);
  pairing->addWidget(disconnect);
  pairing->addStretch();
  controls_[control::create] = create;
  controls_[control::disconnect] = disconnect;

  auto* keyRow = row(box);
  code_ = new keyBox(qtText(design::keyCue), c);
  keyRow->addWidget(code_, 1);
  auto* join = button(qtText(design::joinText), c);
  auto* copy = button(qtText(design::copyText), c);
  keyRow->addWidget(join);
  keyRow->addWidget(copy);
  controls_[control::code] = code_;
  controls_[control::join] = join;
  controls_[control::copy] = copy;

  auto* pairHelp = elided(Qt::ElideRight, qtText(design::pairHelpText), look::muted, c);
  box->addWidget(pairHelp);
  controls_[control::pairHelp] = pairHelp;
  return c;
}

QWidget* mainWindow::buildTransferCard() {
  auto* c = card(this);
  auto* box = column(c, design::cardMargins, design::transferSpacing);

  auto* heading = row(box);
  auto* section = label(qtText(design::transferHeading), look::ink, c);
  section->setFont(look::font(look::sectionPoints, true));
  heading->addWidget(section);
  heading->addStretch();
  auto* folder = button(qtText(design::folderText), c);
  auto* pick = button(qtText(design::pickText), c);
  heading->addWidget(folder);
  heading->addWidget(pick);
  controls_[control::folder] = folder;
  controls_[control::pick] = pick;

  auto* directory = elided(Qt::ElideMiddle, QString(), look::muted, c);
  box->addWidget(directory);
  controls_[control::directoryLabel] = directory;

  auto* progress = elided(Qt::ElideRight, qtText(design::progressText), look::ink, c);
  box->addWidget(progress);
  controls_[control::progressLabel] = progress;

  bar_ = new QProgressBar(c);
  bar_->setRange(0, design::barMaximum);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  box->addWidget(bar_);
  controls_[control::bar] = bar_;

  auto* detail = elided(Qt::ElideRight, qtText(design::detailText), look::muted, c);
  box->addWidget(detail);
  controls_[control::detail] = detail;
  return c;
}

QWidget* mainWindow::footer() {
  return label(qtText(design::footer), look::muted, this);
}

void mainWindow::wire() {
  auto click = [this](control c, std::function<void()> windowEvents::*event) {
    connect(static_cast<QPushButton*>(controls_.at(c)), &QPushButton::clicked, this,
            [this, event] { fire(events_.*event); });
  };
  click(control::settings, &windowEvents::openSettings);
  click(control::create, &windowEvents::host);
  click(control::disconnect, &windowEvents::reset);
  click(control::join, &windowEvents::connect);
  click(control::copy, &windowEvents::copyInvite);
  click(control::folder, &windowEvents::chooseFolder);
  click(control::pick, &windowEvents::chooseFiles);
  connect(mode_, &QComboBox::currentIndexChanged, this, [this] { fire(events_.modeChanged); });
  connect(code_, &keyBox::enterPressed, this, &mainWindow::enterInKeyBox);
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

void mainWindow::passFocusOn(control from) {
  const auto next = design::focusAfter(from, [this](control c) {
    const QWidget* w = controls_.at(c);
    return w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus) != 0;
  });
  if (next) controls_.at(*next)->setFocus(Qt::TabFocusReason);
}

void mainWindow::fire(const std::function<void()>& event) const {
  if (event) event();
}

// Enter connects only while "连接" itself could be pressed.
void mainWindow::enterInKeyBox() {
  if (controls_.at(control::join)->isEnabled()) fire(events_.connect);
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
