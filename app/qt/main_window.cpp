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

// Layout figures in pixels at 96 dpi; Qt scales them with the display.
constexpr QSize startSize{760, 610};
constexpr QSize smallestSize{650, 550};
constexpr int rowSpacing = 6;
constexpr int modeListMinimumWidth = 168;
constexpr int barMaximum = 1000;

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

QVBoxLayout* column(QWidget* owner, QMargins margins, int spacing) {
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(margins);
  box->setSpacing(spacing);
  return box;
}

QHBoxLayout* row(QVBoxLayout* parent) {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(rowSpacing);
  parent->addLayout(box);
  return box;
}

// A push button with some room around its text.
QPushButton* button(const QString& text, QWidget* parent) {
  constexpr int padding = 16;
  auto* b = new QPushButton(text, parent);
  b->setMinimumWidth(b->sizeHint().width() + padding);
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
  setWindowTitle(QStringLiteral("帆影速递 · Windows 离线版"));
  setWindowIcon(appIcon());
  setFont(look::font(look::windowPoints));
  paintBackground(this, look::page);
  setMinimumSize(smallestSize);
  resize(startSize);
  setAcceptDrops(true);

  auto* box = column(this, {18, 18, 18, 14}, 12);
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
  auto* box = column(header, {20, 15, 20, 16}, 4);
  auto* title = label(QStringLiteral("帆影速递"), look::white, header);
  title->setFont(look::font(look::titlePoints, true));
  box->addWidget(title);
  box->addWidget(
      label(QStringLiteral("无互联网也能传 · 热点、网线和蓝牙均可选"), look::subtitle, header));
  return header;
}

QWidget* mainWindow::buildConnectionCard() {
  auto* c = card(this);
  auto* box = column(c, {16, 12, 16, 13}, 8);

  auto* heading = row(box);
  auto* section = label(QStringLiteral("连接设备"), look::ink, c);
  section->setFont(look::font(look::sectionPoints, true));
  heading->addWidget(section);
  heading->addStretch();
  auto* state = label(QStringLiteral("未连接"), look::band, c);
  state->setFont(look::font(look::statusPoints, true));
  heading->addWidget(state);
  controls_[control::status] = state;

  auto* modes = row(box);
  modes->addWidget(label(QStringLiteral("连接方式"), look::ink, c));
  mode_ = new QComboBox(c);
  mode_->setEditable(false);
  mode_->setMinimumWidth(modeListMinimumWidth);
  mode_->addItems({QStringLiteral("现有局域网"), QStringLiteral("本地热点"),
                   QStringLiteral("网线直连"), QStringLiteral("蓝牙直连")});
  mode_->setCurrentIndex(0);
  modes->addWidget(mode_);
  controls_[control::mode] = mode_;
  auto* settings = button(QStringLiteral("打开 Windows 设置"), c);
  modes->addWidget(settings);
  controls_[control::settings] = settings;
  modes->addStretch();

  auto* modeHelp = elided(Qt::ElideRight, QString(), look::muted, c);
  box->addWidget(modeHelp);
  controls_[control::modeHelp] = modeHelp;

  auto* pairing = row(box);
  auto* create = button(QStringLiteral("生成配对密钥"), c);
  auto* disconnect = button(QStringLiteral("结束配对"), c);
  pairing->addWidget(create);
  pairing->addWidget(disconnect);
  pairing->addStretch();
  controls_[control::create] = create;
  controls_[control::disconnect] = disconnect;

  auto* keyRow = row(box);
  code_ = new keyBox(QStringLiteral("粘贴对方的配对密钥"), c);
  keyRow->addWidget(code_, 1);
  auto* join = button(QStringLiteral("连接"), c);
  auto* copy = button(QStringLiteral("复制密钥"), c);
  keyRow->addWidget(join);
  keyRow->addWidget(copy);
  controls_[control::code] = code_;
  controls_[control::join] = join;
  controls_[control::copy] = copy;

  auto* pairHelp =
      elided(Qt::ElideRight, QStringLiteral("一台电脑生成密钥，另一台电脑粘贴密钥并连接。"),
             look::muted, c);
  box->addWidget(pairHelp);
  controls_[control::pairHelp] = pairHelp;
  return c;
}

QWidget* mainWindow::buildTransferCard() {
  auto* c = card(this);
  auto* box = column(c, {16, 12, 16, 13}, 9);

  auto* heading = row(box);
  auto* section = label(QStringLiteral("文件传输"), look::ink, c);
  section->setFont(look::font(look::sectionPoints, true));
  heading->addWidget(section);
  heading->addStretch();
  auto* folder = button(QStringLiteral("选择保存目录"), c);
  auto* pick = button(QStringLiteral("选择文件发送"), c);
  heading->addWidget(folder);
  heading->addWidget(pick);
  controls_[control::folder] = folder;
  controls_[control::pick] = pick;

  auto* directory = elided(Qt::ElideMiddle, QString(), look::muted, c);
  box->addWidget(directory);
  controls_[control::directoryLabel] = directory;

  auto* progress =
      elided(Qt::ElideRight, QStringLiteral("配对后可选择文件，或将文件拖入窗口。"), look::ink, c);
  box->addWidget(progress);
  controls_[control::progressLabel] = progress;

  bar_ = new QProgressBar(c);
  bar_->setRange(0, barMaximum);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  box->addWidget(bar_);
  controls_[control::bar] = bar_;

  auto* detail = elided(Qt::ElideRight, QStringLiteral("等待传输"), look::muted, c);
  box->addWidget(detail);
  controls_[control::detail] = detail;
  return c;
}

QWidget* mainWindow::footer() {
  return label(QStringLiteral("请保持双方窗口打开。每次接收前都需要确认文件清单。"), look::muted,
               this);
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
