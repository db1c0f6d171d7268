// Draws the program's icon, a sail over a hull on the header band's green, at every size the
// program ships, and packs the same images into an .ico for the Windows build:
//   make_icons <folder>   writes sail-courier-<size>.png and sail-courier.ico
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

constexpr int sizes[] = {16, 24, 32, 48, 64, 128, 256};

// Drawn on a 256-unit canvas and scaled, so every size has the same shape.
void drawSail(QPainter& p, int size) {
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);

  QLinearGradient sea(0, 0, 0, 256);
  sea.setColorAt(0, QColor(0x1F, 0x5A, 0x48));
  sea.setColorAt(1, QColor(0x14, 0x37, 0x2D));
  p.setPen(Qt::NoPen);
  p.setBrush(sea);
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

  // Mainsail: a tall triangle whose leech bellies out with the wind.
  QPainterPath main;
  main.moveTo(124, 34);
  main.cubicTo(168, 76, 196, 140, 200, 176);
  main.lineTo(124, 176);
  main.closeSubpath();
  p.setBrush(QColor(0xFF, 0xFF, 0xFF));
  p.drawPath(main);

  // Jib in front of the mast.
  QPainterPath jib;
  jib.moveTo(112, 58);
  jib.lineTo(112, 176);
  jib.cubicTo(90, 170, 68, 168, 52, 170);
  jib.cubicTo(78, 136, 98, 96, 112, 58);
  p.setBrush(QColor(0xBC, 0xE5, 0xD0));
  p.drawPath(jib);

  // Hull.
  QPainterPath hull;
  hull.moveTo(44, 188);
  hull.lineTo(212, 188);
  hull.cubicTo(200, 208, 184, 216, 164, 216);
  hull.lineTo(92, 216);
  hull.cubicTo(72, 216, 56, 208, 44, 188);
  p.setBrush(QColor(0xF2, 0xA5, 0x41));
  p.drawPath(hull);

  // A wave line, left out where it would only blur.
  if (size >= 32) {
    QPen wave(QColor(0xBC, 0xE5, 0xD0), 7, Qt::SolidLine, Qt::RoundCap);
    p.setPen(wave);
    p.setBrush(Qt::NoBrush);
    QPainterPath line;
    line.moveTo(40, 230);
    line.cubicTo(70, 220, 90, 240, 128, 230);
    line.cubicTo(166, 220, 186, 240, 216, 230);
    p.drawPath(line);
  }
}

QByteArray png(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  drawSail(p, size);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

template <class T>
void put(QByteArray& out, T value) {
  const T little = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// ICO container: a 6-byte header, one 16-byte entry per image, then the PNG payloads.
QByteArray ico(const std::vector<std::pair<int, QByteArray>>& images) {
  constexpr quint32 headerSize = 6;
  constexpr quint32 entrySize = 16;
  QByteArray out;
  put<quint16>(out, 0);  // reserved
  put<quint16>(out, 1);  // type: icon
  put<quint16>(out, static_cast<quint16>(images.size()));
  quint32 offset = headerSize + entrySize * static_cast<quint32>(images.size());
  for (const auto& [size, data] : images) {
    const auto side = static_cast<quint8>(size >= 256 ? 0 : size);  // 0 stands for 256
    put<quint8>(out, side);
    put<quint8>(out, side);
    put<quint8>(out, 0);    // no palette
    put<quint8>(out, 0);    // reserved
    put<quint16>(out, 1);   // colour planes
    put<quint16>(out, 32);  // bits per pixel
    put<quint32>(out, static_cast<quint32>(data.size()));
    put<quint32>(out, offset);
    offset += static_cast<quint32>(data.size());
  }
  for (const auto& image : images) out.append(image.second);
  return out;
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: make_icons <folder>\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  std::vector<std::pair<int, QByteArray>> images;
  for (int size : sizes) {
    images.emplace_back(size, png(size));
    if (!write(QStringLiteral("%1/sail-courier-%2.png").arg(folder).arg(size),
               images.back().second)) {
      return 1;
    }
  }
  return write(folder + QStringLiteral("/sail-courier.ico"), ico(images)) ? 0 : 1;
}
