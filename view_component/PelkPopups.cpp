#include "PelkPopups.h"

#include <QMenu>
#include <QPainter>
#include <QPolygon>

namespace {

// A page with a folded corner and a band in the kind's colour, with a small pattern that tells the kinds apart.
QImage DrawFileIcon(int Index) {
  QImage img(TResourceForm::IconSize, TResourceForm::IconSize, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const QColor band = QColor::fromHsv((Index * 360 / TResourceForm::IconCount) % 360, 200, 200);
  const QPolygon page({QPoint(5, 1), QPoint(20, 1), QPoint(27, 8), QPoint(27, 30), QPoint(5, 30)});
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.setBrush(QColor(200, 200, 200));
  p.drawPolygon(QPolygon({QPoint(20, 1), QPoint(20, 8), QPoint(27, 8)}));
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  p.drawRect(6, 21, 21, 8);
  // Index in binary as five dots on the band; text lines above it.
  p.setBrush(Qt::white);
  for (int bit = 0; bit < 5; ++bit)
    if (Index & (1 << bit)) p.drawRect(8 + bit * 4, 24, 2, 2);
  p.setPen(band.darker(150));
  for (int line = 0; line < 3; ++line) p.drawLine(8, 11 + line * 3, 24 - (line * 5 + Index) % 9, 11 + line * 3);
  return img;
}

// A frame with a crossed-out picture: shown for an image that cannot be loaded.
QImage DrawDefaultBitmap() {
  QImage img(28, 30, QImage::Format_RGB32);
  img.fill(QColor(255, 255, 255));
  QPainter p(&img);
  p.setPen(QColor(128, 128, 128));
  p.drawRect(0, 0, 27, 29);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 170, 220));
  p.drawRect(4, 5, 20, 13);
  p.setBrush(QColor(90, 150, 80));
  p.drawPolygon(QPolygon({QPoint(4, 18), QPoint(11, 10), QPoint(17, 15), QPoint(24, 8), QPoint(24, 18)}));
  p.setPen(QPen(QColor(200, 0, 0), 2));
  p.drawLine(6, 21, 21, 27);
  p.drawLine(21, 21, 6, 27);
  return img;
}

// A small ship's anchor: where a float is anchored in the text.
QImage DrawAnchorBitmap() {
  QImage img(9, 11, QImage::Format_RGB32);
  img.fill(QColor(255, 255, 255));
  QPainter p(&img);
  p.setPen(QColor(0, 0, 128));
  p.drawEllipse(3, 0, 2, 2);
  p.drawLine(4, 3, 4, 9);
  p.drawLine(2, 4, 6, 4);
  p.drawLine(0, 7, 3, 10);
  p.drawLine(8, 7, 5, 10);
  p.drawLine(3, 10, 5, 10);
  return img;
}

// A menu picture: a rounded tile in the item's colour with a white glyph whose strokes tell the 48 pictures apart
// (three bands of sixteen: a bar, a slash and a dot pattern by the index's bits).
QImage DrawMenuImage(int Index) {
  const int n = TResourceForm::MenuImageSize;
  QImage img(n, n, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor tile = QColor::fromHsv((Index * 360 / TResourceForm::MenuImageCount * 7) % 360, 170, 190);
  p.setPen(tile.darker(140));
  p.setBrush(tile);
  p.drawRoundedRect(1, 1, n - 3, n - 3, 3, 3);
  p.setPen(QPen(Qt::white, 1));
  switch (Index / 16) {
    case 0: p.drawLine(4, 7, 11, 7); break;
    case 1: p.drawLine(4, 11, 11, 4); break;
    default: p.drawEllipse(5, 5, 5, 5); break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int bit = 0; bit < 4; ++bit)
    if (Index & (1 << bit)) p.drawRect(3 + bit * 3, 11, 2, 2);
  return img;
}

}  // namespace

TResourceForm::TResourceForm()
    : IconsLst{{"   ", 18}, {"3DS", 1},   {"AIF", 2},   {"AVI", 3},  {"BMP", 4},   {"CGM", 0},  {"DOC", 5},
               {"EXE", 19}, {"GIF", 6},   {"HTM", 20},  {"HTML", 20}, {"JPEG", 7}, {"JPG", 7},  {"MAX", 8},
               {"MID", 9},  {"MIDI", 9},  {"MOV", 10},  {"MP3", 11}, {"MPEG", 12}, {"MPG", 12}, {"PDF", 21},
               {"PPT", 22}, {"PSD", 13},  {"RAR", 23},  {"RTF", 14}, {"SAT", 24},  {"SGM", 15}, {"SGML", 15},
               {"TIF", 0},  {"TIFF", 0},  {"TXT", 15},  {"WAV", 16}, {"WRL", 25},  {"XLS", 17}, {"ZIP", 23}},
      DefaultBitmapImg(DrawDefaultBitmap()),
      AnchorBitmapImg(DrawAnchorBitmap()) {
  for (int i = 0; i < IconCount; ++i) IconsImgs[static_cast<std::size_t>(i)] = DrawFileIcon(i);
  for (int i = 0; i < MenuImageCount; ++i) MenuImages[static_cast<std::size_t>(i)] = DrawMenuImage(i);
  BuildMenus();
}
