// kwsearch-draw-icon: draws the kwsearch icon, a magnifying glass over a
// page of text, at every size the program ships.
//
//   kwsearch-draw-icon OUTPUT_FOLDER
//
// Writes kwsearch-N.png (N = 16, 20, 24, 32, 40, 48, 128, 256; 32 bits per
// pixel with alpha) and kwsearch.ico holding all eight images: the 256-pixel
// one stored as PNG, the others as 32-bit bitmaps, as Windows expects. The
// results are committed under app/resources/; run this again only to change
// the picture.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr std::array kSizes = {256, 128, 48, 40, 32, 24, 20, 16};

// DrawIcon paints on a 256 x 256 design grid, scaled to `size`. Small
// sizes get fewer, bolder lines of text so that they stay legible.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 256.0;
  painter.scale(unit, unit);
  const bool small = size <= 24;
  // A pen never thinner than one pixel, whatever the size.
  const auto pen = [unit](const QColor& color, qreal width) {
    QPen result(color, std::max(width, 1.0 / unit));
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
  };

  // The page, with its top right corner folded.
  QPainterPath page;
  page.moveTo(36, 14);
  page.lineTo(150, 14);
  page.lineTo(196, 60);
  page.lineTo(196, 242);
  page.lineTo(36, 242);
  page.closeSubpath();
  painter.setPen(pen(QColor(0x5f, 0x6b, 0x7a), 8));
  painter.setBrush(QColor(0xfd, 0xfd, 0xf8));
  painter.drawPath(page);
  QPainterPath fold;
  fold.moveTo(150, 14);
  fold.lineTo(150, 60);
  fold.lineTo(196, 60);
  painter.setBrush(QColor(0xd9, 0xde, 0xe5));
  painter.drawPath(fold);

  // Lines of text.
  painter.setPen(pen(QColor(0x9a, 0xa5, 0xb4), small ? 18 : 10));
  const int step = small ? 44 : 26;
  for (int y = small ? 86 : 78; y <= 216; y += step) {
    painter.drawLine(QPointF(62, y), QPointF(y + step > 216 ? 120 : 170, y));  // a short last line
  }

  // The magnifying glass: a tinted lens, its rim, and a handle.
  const QPointF centre(142, 132);
  const qreal radius = 62;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x9c, 0xd3, 0xff, 0x90));
  painter.drawEllipse(centre, radius, radius);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen(QColor(0x1f, 0x4e, 0x8c), small ? 26 : 20));
  painter.drawEllipse(centre, radius, radius);
  painter.setPen(pen(QColor(0x7a, 0x4a, 0x1e), small ? 38 : 30));
  painter.drawLine(QPointF(188, 178), QPointF(232, 222));
  // A highlight on the lens.
  if (!small) {
    painter.setPen(pen(QColor(255, 255, 255, 0xc0), 10));
    painter.drawArc(QRectF(centre.x() - 40, centre.y() - 40, 80, 80), 100 * 16, 60 * 16);
  }
  painter.end();
  return image;
}

QByteArray PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void PutU16(QByteArray& out, quint16 value) {
  const quint16 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void PutU32(QByteArray& out, quint32 value) {
  const quint32 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// BitmapBytes is an icon image as a 32-bit bitmap: the header, the BGRA
// rows from the bottom up, and the 1-bit mask (set where fully clear).
QByteArray BitmapBytes(const QImage& image) {
  const int size = image.width();
  QByteArray out;
  PutU32(out, 40);                              // header size
  PutU32(out, static_cast<quint32>(size));      // width
  PutU32(out, static_cast<quint32>(2 * size));  // height: colour rows and mask rows
  PutU16(out, 1);                               // planes
  PutU16(out, 32);                              // bits per pixel
  for (int i = 0; i < 6; ++i) PutU32(out, 0);   // no compression, sizes, palette
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) PutU32(out, image.pixel(x, y));  // 0xAARRGGBB is B G R A
  }
  const int mask_row_bytes = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    QByteArray row(mask_row_bytes, '\0');
    for (int x = 0; x < size; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    out += row;
  }
  return out;
}

QByteArray IcoBytes(const std::vector<QImage>& images) {
  std::vector<QByteArray> payloads;
  for (const QImage& image : images) {
    payloads.push_back(image.width() >= 256 ? PngBytes(image) : BitmapBytes(image));
  }
  QByteArray out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // icon
  PutU16(out, static_cast<quint16>(images.size()));
  quint32 offset = static_cast<quint32>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = images[i].width();
    out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append('\0');  // no palette
    out.append('\0');
    PutU16(out, 1);   // planes
    PutU16(out, 32);  // bits per pixel
    PutU32(out, static_cast<quint32>(payloads[i].size()));
    PutU32(out, offset);
    offset += static_cast<quint32>(payloads[i].size());
  }
  for (const QByteArray& payload : payloads) out += payload;
  return out;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

// Painting on a QImage needs no application object and no display.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwsearch-draw-icon OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  std::vector<QImage> images;
  for (const int size : kSizes) {
    images.push_back(DrawIcon(size));
    const QString name = folder.filePath(QStringLiteral("kwsearch-%1.png").arg(size));
    if (!images.back().save(name, "PNG")) {
      std::fprintf(stderr, "kwsearch-draw-icon: cannot write %s\n", qPrintable(name));
      return 1;
    }
  }
  const QString ico = folder.filePath(QStringLiteral("kwsearch.ico"));
  if (!WriteFile(ico, IcoBytes(images))) {
    std::fprintf(stderr, "kwsearch-draw-icon: cannot write %s\n", qPrintable(ico));
    return 1;
  }
  return 0;
}
