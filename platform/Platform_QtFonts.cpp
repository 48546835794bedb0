#include "Platform_QtFonts.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QtEndian>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "Platform_QtText.h"
#include "Platform_Text.h"

namespace platform {

QFont MakeQFont(std::string_view face, int pixelSize, bool bold, bool italic, bool underline) {
  QFont f(QString::fromStdString(ResolveFontFace(face)));
  f.setPixelSize(pixelSize > 0 ? pixelSize : 1);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  return f;
}

namespace {

using Key = std::tuple<std::string, int, bool, bool>;

struct QtCache {
  std::map<Key, std::unique_ptr<TFontMetrics>> metrics;
  std::map<Key, std::unique_ptr<QRawFont>> raw;
};

QtCache& Cache() {
  static QtCache c;
  return c;
}

int ReadOs2(const QByteArray& os2, int offset) {
  if (os2.size() < offset + 2) return 0;
  return qFromBigEndian<qint16>(os2.constData() + offset);
}

const QRawFont& RawFont(const std::string& face, int size, bool bold, bool italic) {
  Key key{face, size, bold, italic};
  auto& slot = Cache().raw[key];
  if (!slot) slot = std::make_unique<QRawFont>(QRawFont::fromFont(MakeQFont(face, size, bold, italic)));
  return *slot;
}

// Glyph index of every byte in the raw font (0 when the face lacks it: its fallback glyph). Bytes are CP1251
// characters, except in the symbol faces, whose bytes go through the face's table.
std::array<quint32, 256> GlyphIndexes(const QRawFont& raw, std::string_view face) {
  std::array<quint32, 256> glyphs{};
  for (int b = 0; b < 256; ++b) {
    char32_t cp = FaceCharToUnicode(face, static_cast<unsigned char>(b));
    if (b == 10 || b < 32) cp = 32;
    if (cp == 0) continue;
    const QString ch = QString::fromUcs4(&cp, 1);
    quint32 index[2] = {0, 0};
    int count = 2;
    if (raw.glyphIndexesForChars(ch.constData(), static_cast<int>(ch.size()), index, &count) && count >= 1)
      glyphs[b] = index[0];
  }
  return glyphs;
}

struct GlyphTable {
  std::map<Key, std::array<quint32, 256>> table;
};

const std::array<quint32, 256>& Glyphs(const std::string& face, int size, bool bold, bool italic) {
  static GlyphTable t;
  Key key{face, size, bold, italic};
  auto it = t.table.find(key);
  if (it != t.table.end()) return it->second;
  return t.table.emplace(key, GlyphIndexes(RawFont(face, size, bold, italic), face)).first->second;
}

}  // namespace

const TFontMetrics& TQtMetricsProvider::Metrics(std::string_view faceView, int size, bool bold, bool italic) {
  if (size < 0) size = -size;
  const std::string face(faceView);
  Key key{face, size, bold, italic};
  auto& slot = Cache().metrics[key];
  if (slot) return *slot;
  slot = std::make_unique<TFontMetrics>();
  TFontMetrics& m = *slot;
  if (size == 0) return m;
  if (!QGuiApplication::instance()) {
    static TSyntheticMetricsProvider synthetic;
    m = synthetic.Metrics(face, size, bold, italic);
    return m;
  }
  const QRawFont& raw = RawFont(face, size, bold, italic);
  m.Ascent = static_cast<int>(std::lround(raw.ascent()));
  m.Descent = static_cast<int>(std::lround(raw.descent()));
  m.Height = m.Ascent + m.Descent;
  const double em = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 2048.0;
  const QByteArray os2 = raw.fontTable("OS/2");
  const int subY = ReadOs2(os2, 12);
  const int superY = ReadOs2(os2, 20);
  m.SubOffset = subY > 0 ? static_cast<int>(std::lround(subY * size / em)) : static_cast<int>(std::lround(size * 0.2));
  m.SuperOffset =
      superY > 0 ? static_cast<int>(std::lround(superY * size / em)) : static_cast<int>(std::lround(size * 0.35));
  const double ulPos = raw.underlinePosition();  // distance below the baseline
  m.UnderlineOffset = -std::max(1, static_cast<int>(std::lround(ulPos)));
  m.UnderlineThickness = std::max(1, static_cast<int>(std::lround(raw.lineThickness())));
  const auto& glyphs = Glyphs(face, size, bold, italic);
  QList<quint32> idx(glyphs.begin(), glyphs.end());
  QList<QPointF> adv = raw.advancesForGlyphIndexes(idx, QRawFont::KernedAdvances);
  for (int b = 0; b < 256 && b < adv.size(); ++b) m.Advance[b] = static_cast<int>(std::lround(adv[b].x()));
  m.Advance[10] = m.Advance[32];
  return m;
}

QString TQtMetricsProvider::ActualFamily(std::string_view face, int size, bool bold, bool italic) {
  return RawFont(std::string(face), size > 0 ? size : 1, bold, italic).familyName();
}

TQtMetricsProvider& QtMetricsProvider() {
  static TQtMetricsProvider p;
  return p;
}

namespace {
// The Qt provider is the default wherever the platform library is loaded.
const bool g_registered = [] {
  SetDefaultFontMetricsProvider(&QtMetricsProvider());
  return true;
}();
}  // namespace

int DrawCp1251Text(QPainter& painter, int x, int baselineY, std::string_view text, std::string_view faceView,
                   int size, bool bold, bool italic, bool underline, TColor color) {
  if (size < 0) size = -size;
  const TFontMetrics& m = platform::Metrics(faceView, size, bold, italic);
  const int width = m.TextWidth(text);
  if (size == 0 || text.empty()) return width;
  const std::string face(faceView);
  const QRawFont& raw = RawFont(face, size, bold, italic);
  const auto& glyphs = Glyphs(face, size, bold, italic);
  QList<quint32> idx;
  QList<QPointF> pos;
  idx.reserve(static_cast<qsizetype>(text.size()));
  pos.reserve(static_cast<qsizetype>(text.size()));
  int pen = 0;
  for (char c : text) {
    const unsigned char b = Byte(c);
    idx.append(glyphs[b]);
    pos.append(QPointF(pen, 0));
    pen += m.Advance[b];
  }
  QGlyphRun run;
  run.setRawFont(raw);
  run.setGlyphIndexes(idx);
  run.setPositions(pos);
  painter.save();
  painter.setPen(ToQColor(color));
  painter.drawGlyphRun(QPointF(x, baselineY), run);
  if (underline) {
    const int thick = std::max(1, m.UnderlineThickness);
    painter.fillRect(QRect(x, baselineY - m.UnderlineOffset, width, thick), ToQColor(color));
  }
  painter.restore();
  return width;
}

}  // namespace platform
