#include "Platform_QtFonts.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <list>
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

// Qt's raw fonts go wrong at large pixel sizes (negative or constant metrics): larger fonts are measured and drawn
// at this size and scaled.
constexpr int kMaxRawPixelSize = 2048;
// Raw fonts kept at once, least recently used dropped first: every distinct size made one, and Qt's own font cache
// grows with them.
constexpr std::size_t kRawFontCacheSize = 48;

int Bounded(int size) {
  if (size < 0) size = size < -kMaxFontPixelSize ? kMaxFontPixelSize : -size;
  return std::min(size, kMaxFontPixelSize);
}

int ReadOs2(const QByteArray& os2, int offset) {
  if (os2.size() < offset + 2) return 0;
  return qFromBigEndian<qint16>(os2.constData() + offset);
}

class TRawFontCache {
 public:
  QRawFont Get(const std::string& face, int size, bool bold, bool italic) {
    Key key{face, size, bold, italic};
    if (auto it = index_.find(key); it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      return it->second->second;
    }
    order_.emplace_front(key, QRawFont::fromFont(MakeQFont(face, size, bold, italic)));
    index_[key] = order_.begin();
    while (order_.size() > kRawFontCacheSize) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return order_.front().second;
  }
  std::size_t Count() const { return order_.size(); }

 private:
  std::list<std::pair<Key, QRawFont>> order_;
  std::map<Key, std::list<std::pair<Key, QRawFont>>::iterator> index_;
};

TRawFontCache& RawFonts() {
  static TRawFontCache c;
  return c;
}

// Copies are cheap: a raw font shares its data.
QRawFont RawFont(const std::string& face, int size, bool bold, bool italic) {
  return RawFonts().Get(face, std::clamp(size, 1, kMaxRawPixelSize), bold, italic);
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

// Glyph indexes do not depend on the size: one table per face and style.
const std::array<quint32, 256>& Glyphs(const std::string& face, bool bold, bool italic, const QRawFont& raw) {
  static std::map<std::tuple<std::string, bool, bool>, std::array<quint32, 256>> table;
  const auto key = std::make_tuple(face, bold, italic);
  auto it = table.find(key);
  if (it != table.end()) return it->second;
  return table.emplace(key, GlyphIndexes(raw, face)).first->second;
}

std::map<Key, std::unique_ptr<TFontMetrics>>& MetricsCache() {
  static std::map<Key, std::unique_ptr<TFontMetrics>> m;
  return m;
}

int ScaledInt(int v, double k) {
  const double r = std::round(v * k);
  return static_cast<int>(std::clamp(r, -2.0e9, 2.0e9));
}

void Measure(TFontMetrics& m, const std::string& face, int size, bool bold, bool italic) {
  const QRawFont raw = RawFont(face, size, bold, italic);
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
  const auto& glyphs = Glyphs(face, bold, italic, raw);
  QList<quint32> idx(glyphs.begin(), glyphs.end());
  QList<QPointF> adv = raw.advancesForGlyphIndexes(idx, QRawFont::KernedAdvances);
  for (int b = 0; b < 256 && b < adv.size(); ++b) m.Advance[b] = static_cast<int>(std::lround(adv[b].x()));
  m.Advance[10] = m.Advance[32];
}

}  // namespace

std::size_t QtRawFontCount() { return RawFonts().Count(); }

const TFontMetrics& TQtMetricsProvider::Metrics(std::string_view faceView, int size, bool bold, bool italic) {
  size = Bounded(size);
  const std::string face(faceView);
  Key key{face, size, bold, italic};
  auto& slot = MetricsCache()[key];
  if (slot) return *slot;
  slot = std::make_unique<TFontMetrics>();
  TFontMetrics& m = *slot;
  if (size == 0) return m;
  if (!QGuiApplication::instance()) {
    static TSyntheticMetricsProvider synthetic;
    m = synthetic.Metrics(face, size, bold, italic);
    return m;
  }
  if (size <= kMaxRawPixelSize) {
    Measure(m, face, size, bold, italic);
    return m;
  }
  // Measured at the largest raw size and scaled (the map's records stay where they are).
  const TFontMetrics& base = Metrics(face, kMaxRawPixelSize, bold, italic);
  const double k = static_cast<double>(size) / kMaxRawPixelSize;
  m.Ascent = ScaledInt(base.Ascent, k);
  m.Descent = ScaledInt(base.Descent, k);
  m.Height = m.Ascent + m.Descent;
  m.SubOffset = ScaledInt(base.SubOffset, k);
  m.SuperOffset = ScaledInt(base.SuperOffset, k);
  m.UnderlineOffset = ScaledInt(base.UnderlineOffset, k);
  m.UnderlineThickness = ScaledInt(base.UnderlineThickness, k);
  for (int b = 0; b < 256; ++b) m.Advance[static_cast<std::size_t>(b)] = ScaledInt(base.Advance[static_cast<std::size_t>(b)], k);
  return m;
}

QString TQtMetricsProvider::ActualFamily(std::string_view face, int size, bool bold, bool italic) {
  return RawFont(std::string(face), Bounded(size), bold, italic).familyName();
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

namespace {

// The font of the last text drawn: words of one run come one after another in the same font, so the raw font and
// its glyph table are looked up once for them and no face name is copied per word.
struct TLastDrawFont {
  std::string Face;
  int Size = -1;
  bool Bold = false, Italic = false;
  QRawFont Raw;
  const std::array<quint32, 256>* Glyphs = nullptr;
};

TLastDrawFont& LastDrawFont(std::string_view face, int size, bool bold, bool italic) {
  static TLastDrawFont last;
  if (last.Glyphs && last.Size == size && last.Bold == bold && last.Italic == italic && last.Face == face)
    return last;
  last.Face.assign(face);
  last.Size = size;
  last.Bold = bold;
  last.Italic = italic;
  last.Raw = RawFont(last.Face, size, bold, italic);
  last.Glyphs = &Glyphs(last.Face, bold, italic, last.Raw);
  return last;
}

bool PenDrawsIn(const QPen& pen, const QColor& color) {
  return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern && pen.color() == color;
}

}  // namespace

namespace {

// Draws the glyphs of text in one run, character i with its pen offset Pen(i) (raw-font units) from (x, baselineY).
template <class PenOf>
void DrawGlyphRun(QPainter& painter, int x, int baselineY, std::string_view text, std::string_view faceView, int size,
                  bool bold, bool italic, const QColor& qc, PenOf Pen) {
  // A font larger than the raw fonts go is drawn at their largest size, scaled.
  const double k = size > kMaxRawPixelSize ? static_cast<double>(size) / kMaxRawPixelSize : 1.0;
  const TLastDrawFont& font = LastDrawFont(faceView, size, bold, italic);
  const auto& glyphs = *font.Glyphs;
  // Reused between calls (one thread draws): no list is allocated per word.
  static QList<quint32> idx;
  static QList<QPointF> pos;
  idx.resize(static_cast<qsizetype>(text.size()));
  pos.resize(static_cast<qsizetype>(text.size()));
  // Unscaled text is placed at the painter's coordinates directly; scaled text in a scaled frame at its origin.
  const double ox = k == 1.0 ? x : 0, oy = k == 1.0 ? baselineY : 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    idx[static_cast<qsizetype>(i)] = glyphs[Byte(text[i])];
    pos[static_cast<qsizetype>(i)] = QPointF(ox + static_cast<double>(Pen(i)) / k, oy);
  }
  QGlyphRun run;
  run.setRawFont(font.Raw);
  run.setGlyphIndexes(idx);
  run.setPositions(pos);
  if (k != 1.0) {
    painter.save();
    painter.setPen(qc);
    painter.translate(x, baselineY);
    painter.scale(k, k);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
  } else if (PenDrawsIn(painter.pen(), qc)) {
    painter.drawGlyphRun(QPointF(0, 0), run);
  } else {
    const QPen old = painter.pen();
    painter.setPen(qc);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.setPen(old);
  }
}

}  // namespace

int DrawCp1251Text(QPainter& painter, int x, int baselineY, std::string_view text, std::string_view faceView,
                   int size, bool bold, bool italic, bool underline, TColor color) {
  size = Bounded(size);
  const TFontMetrics& m = platform::Metrics(faceView, size, bold, italic);
  const int width = static_cast<int>(std::clamp<std::int64_t>(m.TextWidth(text), 0, INT_MAX));
  if (size == 0 || text.empty()) return width;
  const QColor qc = ToQColor(color);
  std::int64_t pen = 0;
  std::size_t next = 0;
  // The pen offsets are asked for in order: each is the sum of the advances before it.
  DrawGlyphRun(painter, x, baselineY, text, faceView, size, bold, italic, qc, [&](std::size_t i) {
    for (; next < i; ++next) pen += m.Advance[Byte(text[next])];
    return pen;
  });
  if (underline) {
    const int thick = std::max(1, m.UnderlineThickness);
    painter.fillRect(QRect(x, baselineY - m.UnderlineOffset, width, thick), qc);
  }
  return width;
}

void DrawCp1251TextAt(QPainter& painter, const int* Xs, int baselineY, std::string_view text, std::string_view faceView,
                      int size, bool bold, bool italic, bool underline, TColor color) {
  size = Bounded(size);
  if (size == 0 || text.empty() || !Xs) return;
  const double k = size > kMaxRawPixelSize ? static_cast<double>(size) / kMaxRawPixelSize : 1.0;
  if (k != 1.0) {
    // Scaled fonts are drawn character by character.
    for (std::size_t i = 0; i < text.size(); ++i)
      DrawCp1251Text(painter, Xs[i], baselineY, text.substr(i, 1), faceView, size, bold, italic, underline, color);
    return;
  }
  const QColor qc = ToQColor(color);
  DrawGlyphRun(painter, Xs[0], baselineY, text, faceView, size, bold, italic, qc,
               [&](std::size_t i) { return static_cast<std::int64_t>(Xs[i]) - Xs[0]; });
  if (underline) {
    const TFontMetrics& m = platform::Metrics(faceView, size, bold, italic);
    const int thick = std::max(1, m.UnderlineThickness);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (const int w = m.Advance[Byte(text[i])]; w > 0)
        painter.fillRect(QRect(Xs[i], baselineY - m.UnderlineOffset, w, thick), qc);
  }
}

}  // namespace platform
