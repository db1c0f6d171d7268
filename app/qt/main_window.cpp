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

using look::qt;

// The design's figures are pixels at 96 dpi; Qt scales them with the display.
QSize qt(design::extent e) {
  return {e.width, e.height};
}

QMargins qt(design::margins m) {
  return {m.left, m.top, m.right, m.bottom};
}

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
QLabel* label(std::string_view text, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(qt(text), parent);
  l->setTextFormat(Qt::PlainText);
  paintText(l, colour);
  return l;
}

elidedLabel* elided(Qt::TextElideMode mode, std::string_view text, const QColor& colour,
                    QWidget* parent) {
  auto* l = new elidedLabel(mode, parent);
  l->setText(qt(text));
  paintText(l, colour);
  return l;
}

QVBoxLayout* column(QWidget* owner, design::boxFigures figures) {
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(qt(figures.around));
  box->setSpacing(figures.spacing);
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
QPushButton* button(std::string_view text, QWidget* parent) {
  auto* b = new QPushButton(qt(text), parent);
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
  setWindowTitle(qt(design::text::windowTitle));
  setWindowIcon(appIcon());
  setFont(look::font(design::windowFont));
  paintBackground(this, look::page);
  setMinimumSize(qt(design::minimumSize));
  resize(qt(design::startSize));
  setAcceptDrops(true);

  auto* box = column(this, design::windowBox);
  box->addWidget(buildHeader());
  box->addWidget(buildConnectionCard());
  box->addWidget(buildTransferCard());
  box->addWidget(footer());
  box->addStretch();
  wire();
}

QWidget* mainWindow::buildHeader() {
  auto* header = new QWidget(this);
  paintBackground(header, look::band);
  auto* box = column(header, design::headerBox);
  auto* title = label(design::text::title, look::white, header);
  title->setFont(look::font(design::titleFont));
  box->addWidget(title);
  box->addWidget(label(design::text::subtitle, look::subtitle, header));
  return header;
}

QWidget* mainWindow::buildConnectionCard() {
  auto* c = card(this);
  auto* box = column(c, design::connectionCard);

  auto* heading = row(box);
  auto* section = label(design::text::connectionHeading, look::ink, c);
  section->setFont(look::font(design::sectionFont));
  heading->addWidget(section);
  heading->addStretch();
  auto* state = label(design::text::status, look::band, c);
  state->setFont(look::font(design::statusFont));
  heading->addWidget(state);
  controls_[control::status] = state;

  auto* modes = row(box);
  modes->addWidget(label(design::text::modeCaption, look::ink, c));
  mode_ = new QComboBox(c);
  mode_->setEditable(false);
  mode_->setMinimumWidth(design::modeListMinimumWidth);
  for (std::string_view item : design::text::modes) mode_->addItem(qt(item));
  mode_->setCurrentIndex(0);
  modes->addWidget(mode_);
  controls_[control::mode] = mode_;
  auto* settings = button(design::text::settings, c);
  modes->addWidget(settings);
  controls_[control::settings] = settings;
  modes->addStretch();

  auto* modeHelp = elided(Qt::ElideRight, {}, look::muted, c);
  box->addWidget(modeHelp);
  controls_[control::modeHelp] = modeHelp;

  auto* pairing = row(box);
  auto* create = button(design::text::create, c);
  auto* disconnect = button(design::text::disconnect, c);
  pairing->addWidget(create);
  pairing->addWidget(disconnect);
  pairing->addStretch();
  controls_[control::create] = create;
  controls_[control::disconnect] = disconnect;

  auto* keyRow = row(box);
  code_ = new keyBox(qt(design::text::keyCue), c);
  keyRow->addWidget(code_, 1);
  auto* join = button(design::text::join, c);
  auto* copy = button(design::text::copy, c);
  keyRow->addWidget(join);
  keyRow->addWidget(copy);
  controls_[control::code] = code_;
  controls_[control::join] = join;
  controls_[control::copy] = copy;

  auto* pairHelp = elided(Qt::ElideRight, design::text::pairHelp, look::muted, c);
  box->addWidget(pairHelp);
  controls_[control::pairHelp] = pairHelp;
  return c;
}

QWidget* mainWindow::buildTransferCard() {
  auto* c = card(this);
  auto* box = column(c, design::transferCard);

  auto* heading = row(box);
  auto* section = label(design::text::transferHeading, look::ink, c);
  section->setFont(look::font(design::sectionFont));
  heading->addWidget(section);
  heading->addStretch();
  auto* folder = button(design::text::folder, c);
  auto* pick = button(design::text::pick, c);
  heading->addWidget(folder);
  heading->addWidget(pick);
  controls_[control::folder] = folder;
  controls_[control::pick] = pick;

  auto* directory = elided(Qt::ElideMiddle, {}, look::muted, c);
  box->addWidget(directory);
  controls_[control::directoryLabel] = directory;

  auto* progress = elided(Qt::ElideRight, design::text::progress, look::ink, c);
  box->addWidget(progress);
  controls_[control::progressLabel] = progress;

  bar_ = new QProgressBar(c);
  bar_->setRange(0, design::barMaximum);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  box->addWidget(bar_);
  controls_[control::bar] = bar_;

  auto* detail = elided(Qt::ElideRight, design::text::detail, look::muted, c);
  box->addWidget(detail);
  controls_[control::detail] = detail;
  return c;
}

QWidget* mainWindow::footer() {
  return label(design::text::footer, look::muted, this);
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
