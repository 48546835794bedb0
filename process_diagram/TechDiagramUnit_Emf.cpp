// The enhanced-metafile paint device: a QPaintEngine that turns Qt's drawing calls into GDI records written by
// libEMF. Runs of single-pixel rectangles of one colour (the canvas draws its lines pixel by pixel) are joined into
// one rectangle per run.
#include "TechDiagramUnit_Emf.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform_QtText.h"

#include <dlfcn.h>

extern "C" {
#include <emf2svg.h>
}

// libEMF's Windows headers define many macros: they come last.
#include <libEMF/emf.h>
#undef min
#undef max

namespace {

// Alpha is dropped: a COLORREF holds only red, green and blue, so translucent colours come out
// opaque.
COLORREF ColorRef(const QColor& C) { return RGB(C.red(), C.green(), C.blue()); }

// Qt's state is only recorded here, and the GDI pen, brush or font is made when a shape needs it.
// Because the engine claims all features, QPainter hands over untransformed coordinates and each
// drawing method maps them itself. A drawing method that writes records must call Flush first;
// otherwise a waiting run of pixels would land in the file after the shape and cover it.
class TEmfPaintEngine : public QPaintEngine {
 public:
  explicit TEmfPaintEngine(HDC Dc) : QPaintEngine(QPaintEngine::AllFeatures), dc_(Dc) {}
  // Selects stock objects into the device context again, so the context must still be open: Finish
  // destroys the engine before it closes the metafile. A waiting run is not written here but in
  // end().
  ~TEmfPaintEngine() override { ReleaseObjects(); }

  // A null context makes QPainter's begin fail, so no drawing call reaches the engine.
  bool begin(QPaintDevice*) override { return dc_ != 0; }
  bool end() override {
    Flush();
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  // No Flush is needed on a change of state: a waiting run keeps its own colour and its already
  // mapped rectangle.
  void updateState(const QPaintEngineState& State) override {
    const QPaintEngine::DirtyFlags f = State.state();
    if (f & DirtyPen) pen_ = State.pen();
    if (f & DirtyBrush) brush_ = State.brush();
    if (f & DirtyFont) font_ = State.font();
    if (f & DirtyTransform) transform_ = State.transform();
  }

  void drawRects(const QRect* Rects, int Count) override {
    for (int i = 0; i < Count; ++i) drawRectF(QRectF(Rects[i]));
  }
  void drawRects(const QRectF* Rects, int Count) override {
    for (int i = 0; i < Count; ++i) drawRectF(Rects[i]);
  }

  void drawLines(const QLineF* Lines, int Count) override {
    Flush();
    if (!SelectPen()) return;
    for (int i = 0; i < Count; ++i) {
      const QPointF a = transform_.map(Lines[i].p1()), b = transform_.map(Lines[i].p2());
      // Each line sets its own start, since the lines of one call need not be connected.
      MoveToEx(dc_, R(a.x()), R(a.y()), nullptr);
      LineTo(dc_, R(b.x()), R(b.y()));
    }
  }

  void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override {
    Flush();
    if (Count <= 0) return;
    std::vector<POINT> pts(static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i) {
      const QPointF p = transform_.map(Points[i]);
      pts[static_cast<std::size_t>(i)] = POINT{R(p.x()), R(p.y())};
    }
    // A polyline stays open and unfilled, so without a pen there is nothing to write. The other
    // modes go to Polygon, which closes the shape and fills it.
    if (Mode == PolylineMode) {
      if (!SelectPen()) return;
      Polyline(dc_, pts.data(), Count);
      return;
    }
    SelectPenOrNull();
    SelectBrushOrNull();
    SetPolyFillMode(dc_, Mode == WindingMode ? WINDING : ALTERNATE);
    Polygon(dc_, pts.data(), Count);
  }

  void drawEllipse(const QRectF& Rect) override {
    Flush();
    const QRectF r = transform_.mapRect(Rect);
    SelectPenOrNull();
    SelectBrushOrNull();
    // GDI leaves out the right and bottom edges of the bounding box, hence the added 1.
    Ellipse(dc_, R(r.left()), R(r.top()), R(r.right()) + 1, R(r.bottom()) + 1);
  }

  void drawPath(const QPainterPath& Path) override {
    Flush();
    const QPainterPath mapped = transform_.map(Path);
    // The fill goes first, without a pen, so that the pieces get no edges of their own; the
    // outline is then drawn over it from the subpaths.
    if (brush_.style() != Qt::NoBrush) {
      const QList<QPolygonF> polys = mapped.toFillPolygons();
      SelectNullPen();
      SelectBrushOrNull();
      for (const QPolygonF& poly : polys) EmitPolygon(poly, false);
    }
    if (pen_.style() != Qt::NoPen) {
      const QList<QPolygonF> polys = mapped.toSubpathPolygons();
      for (const QPolygonF& poly : polys) EmitPolygon(poly, true);
    }
  }

  void drawTextItem(const QPointF& P, const QTextItem& Item) override {
    Flush();
    const std::string text = platform::FromQString(Item.text());
    if (text.empty()) {
      // A glyph run without its characters (the canvas draws its texts so): drawn as the glyphs' outlines.
      QPaintEngine::drawTextItem(P, Item);
      return;
    }
    const QFont font = Item.font();
    // The square root of the determinant is the mean scale of both axes: a zoom of 2 has
    // determinant 4 and gives 2.
    const double scale = std::sqrt(std::abs(transform_.determinant()));
    const QFontMetricsF m(font);
    // Qt gives the baseline, while the text is written with TA_TOP. The ascent is therefore taken
    // off before mapping, so that it is scaled as well.
    const QPointF top = transform_.map(QPointF(P.x(), P.y() - m.ascent()));
    // A font sized in points has no pixel size and is converted at 96 dpi, the value metric()
    // reports: 9 points become 12 pixels.
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    // A negative height asks GDI for the character height instead of the cell height. With 12
    // pixels and a scale of 1.5 this is -18.
    const int height = -std::max(1, R(px * scale));
    // A GDI face name has room for 32 characters including the closing zero.
    const std::string face = font.family().toStdString().substr(0, 31);
    HFONT hf = CreateFontA(height, 0, 0, 0, font.bold() ? FW_BOLD : FW_NORMAL, font.italic() ? 1 : 0,
                           font.underline() ? 1 : 0, font.strikeOut() ? 1 : 0, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    HGDIOBJ old = SelectObject(dc_, hf);
    SetTextAlign(dc_, TA_TOP | TA_LEFT);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, ColorRef(pen_.color()));
    TextOutA(dc_, R(top.x()), R(top.y()), text.data(), static_cast<int>(text.size()));
    // The font must leave the context before it can be deleted.
    SelectObject(dc_, old);
    DeleteObject(hf);
  }

  void drawImage(const QRectF& Rect, const QImage& Image, const QRectF& Source,
                 Qt::ImageConversionFlags = Qt::AutoColor) override {
    Flush();
    if (Image.isNull()) return;
    const QRectF r = transform_.mapRect(Rect);
    // The source is widened to whole pixels, then cut to the image, so copy() never adds pixels
    // from outside it.
    const QRect src = Source.toAlignedRect() & Image.rect();
    if (src.isEmpty()) return;
    // A bottom-up 32-bit DIB of the source part.
    const QImage part = Image.copy(src).convertToFormat(QImage::Format_RGB32);
    const int w = part.width(), h = part.height();
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      // Rows are taken from the last to the first: with h = 3, y = 0 reads row 2. At 32 bits a
      // pixel the DIB rows need no padding, so they can lie end to end.
      const auto* line = reinterpret_cast<const std::uint32_t*>(part.constScanLine(h - 1 - y));
      std::copy(line, line + w, bits.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A positive height marks the rows as bottom-up, which must match the order of the copy above.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc_, R(r.left()), R(r.top()), R(r.width()), R(r.height()), 0, 0, w, h, bits.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }

  void drawPixmap(const QRectF& Rect, const QPixmap& Pixmap, const QRectF& Source) override {
    drawImage(Rect, Pixmap.toImage(), Source);
  }

 private:
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  static int R(double V) { return static_cast<int>(std::lround(V)); }

  // Filled rectangles without an outline are held back and joined while colour, direction and
  // thickness fit. Pixels at (10,5) and (11,5) become one run from 10 to 11; a pixel at (13,5)
  // leaves a gap, so the run is written and a new one starts.
  void drawRectF(const QRectF& Rect) {
    const QRectF mapped = transform_.mapRect(Rect);
    const QRect r(R(mapped.left()), R(mapped.top()), R(mapped.width()), R(mapped.height()));
    if (pen_.style() == Qt::NoPen && brush_.style() == Qt::SolidPattern && r.width() > 0 && r.height() > 0) {
      const COLORREF c = ColorRef(brush_.color());
      if (pending_ && c == pendingColor_) {
        // A run continues sideways or up and down.
        if (r.top() == run_.top() && r.height() == run_.height()) {
          // QRect's right() is the last pixel covered, left + width - 1, so the neighbour starts
          // one further on.
          if (r.left() == run_.right() + 1) {
            run_.setRight(r.right());
            return;
          }
          if (r.right() == run_.left() - 1) {
            run_.setLeft(r.left());
            return;
          }
        }
        // A run of a single pixel can still grow either way; once it is wider than one pixel, only
        // rectangles of the same left edge and width extend it up or down.
        if (r.left() == run_.left() && r.width() == run_.width()) {
          if (r.top() == run_.bottom() + 1) {
            run_.setBottom(r.bottom());
            return;
          }
          if (r.bottom() == run_.top() - 1) {
            run_.setTop(r.top());
            return;
          }
        }
      }
      Flush();
      pending_ = true;
      pendingColor_ = c;
      run_ = r;
      return;
    }
    Flush();
    SelectPenOrNull();
    SelectBrushOrNull();
    // An outlined Qt rectangle of left 10 and width 5 has its right line at 15. right() is 14, and
    // GDI draws up to one less than the given edge, so 16 is passed.
    Rectangle(dc_, r.left(), r.top(), r.right() + 2, r.bottom() + 2);
  }

  // Writes the pending run of filled pixels as one rectangle without an outline.
  void Flush() {
    if (!pending_) return;
    pending_ = false;
    SelectNullPen();
    HBRUSH b = CreateSolidBrush(pendingColor_);
    // The brush selected before is put back afterwards, so the engine's own brush stays the one in
    // the context.
    HGDIOBJ old = SelectObject(dc_, b);
    // Without an outline the rectangle covers its right and bottom edges less one pixel.
    Rectangle(dc_, run_.left(), run_.top(), run_.right() + 2, run_.bottom() + 2);
    SelectObject(dc_, old);
    DeleteObject(b);
    brushSelected_ = false;
  }

  // Takes points that are already mapped. For a fill the caller must have selected the null pen
  // and the brush; for an outline the pen is selected here.
  void EmitPolygon(const QPolygonF& Poly, bool Outline) {
    if (Poly.size() < 2) return;
    std::vector<POINT> pts;
    pts.reserve(static_cast<std::size_t>(Poly.size()));
    for (const QPointF& p : Poly) pts.push_back(POINT{R(p.x()), R(p.y())});
    if (Outline) {
      if (SelectPen()) Polyline(dc_, pts.data(), static_cast<int>(pts.size()));
    } else {
      Polygon(dc_, pts.data(), static_cast<int>(pts.size()));
    }
  }

  // Answers false, leaving the context's pen as it was, when Qt's pen draws nothing. Otherwise a
  // new pen replaces the last one; its width follows the scale but is at least 1, so Qt's
  // zero-width pen stays visible.
  bool SelectPen() {
    if (pen_.style() == Qt::NoPen) return false;
    ReleasePen();
    const int width = std::max(1, R(pen_.widthF() * std::sqrt(std::abs(transform_.determinant()))));
    pen = CreatePen(PS_SOLID, width, ColorRef(pen_.color()));
    SelectObject(dc_, pen);
    return true;
  }
  void SelectNullPen() {
    ReleasePen();
    SelectObject(dc_, GetStockObject(NULL_PEN));
  }
  void SelectPenOrNull() {
    if (!SelectPen()) SelectNullPen();
  }
  void SelectBrushOrNull() {
    ReleaseBrush();
    if (brush_.style() == Qt::NoBrush) {
      SelectObject(dc_, GetStockObject(NULL_BRUSH));
      return;
    }
    brush = CreateSolidBrush(ColorRef(brush_.color()));
    SelectObject(dc_, brush);
    brushSelected_ = true;
  }
  // GDI cannot delete a selected object, so a stock pen takes its place first. Zeroing the handle
  // makes a second call harmless.
  void ReleasePen() {
    if (!pen) return;
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    pen = 0;
  }
  void ReleaseBrush() {
    if (!brush) return;
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    brush = 0;
    brushSelected_ = false;
  }
  void ReleaseObjects() {
    ReleasePen();
    ReleaseBrush();
  }

  HDC dc_;
  HPEN pen = 0;
  HBRUSH brush = 0;
  bool brushSelected_ = false;
  QPen pen_;
  QBrush brush_;
  QFont font_;
  QTransform transform_;
  // pendingColor_ and run_ mean something only while this is true.
  bool pending_ = false;
  COLORREF pendingColor_ = 0;
  QRect run_;
};

}  // namespace

struct TEmfPaintDevice::TImpl {
  int Width = 0, Height = 0;
  std::filesystem::path File;
  HDC Dc = 0;
  // Draws on Dc without owning it, so it must be destroyed before the metafile is closed.
  std::unique_ptr<TEmfPaintEngine> Engine;
  bool Finished = false, Ok = false;
};

TEmfPaintDevice::TEmfPaintDevice(int Width, int Height, std::filesystem::path File) : impl_(std::make_unique<TImpl>()) {
  impl_->Width = std::max(1, Width);
  impl_->Height = std::max(1, Height);
  impl_->File = std::move(File);
  std::error_code ec;
  // With an earlier file gone, the size check in Finish cannot succeed on old content. An error
  // here, such as no such file, is ignored.
  std::filesystem::remove(impl_->File, ec);
  // The frame in hundredths of a millimetre on the reference device libEMF describes (1024 x 768 pixels on
  // 320 x 240 mm), so that a logical unit is one device pixel.
  const RECT frame{0, 0, static_cast<LONG>(std::lround(impl_->Width * 100.0 / 3.2)),
                   static_cast<LONG>(std::lround(impl_->Height * 100.0 / 3.2))};
  // A width of 1024 pixels gives a frame of 32000, which is 320 mm. The description holds two
  // strings, each ended by a zero, and the literal's own closing zero ends the list.
  impl_->Dc = CreateEnhMetaFileA(0, impl_->File.c_str(), &frame, "Ostrel\0Diagram\0");
  impl_->Engine = std::make_unique<TEmfPaintEngine>(impl_->Dc);
}

TEmfPaintDevice::~TEmfPaintDevice() { Finish(); }

// Null after Finish, so no new painter can start on the closed metafile.
QPaintEngine* TEmfPaintDevice::paintEngine() const { return impl_->Finished ? nullptr : impl_->Engine.get(); }

bool TEmfPaintDevice::Valid() const { return impl_->Dc != 0 && !impl_->Finished; }

// Painting must have ended before this call, because the last run is written in the engine's
// end(). Repeated calls, including the destructor's, return the first result.
bool TEmfPaintDevice::Finish() {
  if (impl_->Finished) return impl_->Ok;
  impl_->Finished = true;
  if (!impl_->Dc) return false;
  // Takes the engine's pen and brush out of the context and deletes them while the context is
  // still open.
  impl_->Engine.reset();
  HENHMETAFILE mf = CloseEnhMetaFile(impl_->Dc);
  impl_->Dc = 0;
  if (!mf) return false;
  // Frees only the handle; the file stays on disk.
  DeleteEnhMetaFile(mf);
  // The file holds at least the header record.
  std::error_code ec;
  const auto size = std::filesystem::file_size(impl_->File, ec);
  impl_->Ok = !ec && size >= 88;
  return impl_->Ok;
}

int TEmfPaintDevice::metric(PaintDeviceMetric Metric) const {
  switch (Metric) {
    case PdmWidth: return impl_->Width;
    case PdmHeight: return impl_->Height;
    // At 96 dpi, 960 pixels are 10 inches or 254 mm, which agrees with the resolutions reported
    // below.
    case PdmWidthMM: return static_cast<int>(std::lround(impl_->Width * 25.4 / 96.0));
    case PdmHeightMM: return static_cast<int>(std::lround(impl_->Height * 25.4 / 96.0));
    case PdmNumColors: return 1 << 24;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: break;
  }
  return QPaintDevice::metric(Metric);
}

std::string EmfToSvg(std::string_view Bytes) {
  using TConvert = int (*)(char*, std::size_t, char**, std::size_t*, generatorOptions*);
  // The library is looked up once, at the first call, and stays loaded. If it or its function is
  // not found, every call returns an empty string.
  static TConvert convert = [] {
    void* lib = dlopen("libemf2svg.so.1", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<TConvert>(dlsym(lib, "emf2svg")) : nullptr;
  }();
  if (!convert || Bytes.empty()) return {};
  // The converter takes a non-const buffer, so it gets a copy instead of the caller's bytes.
  std::string copy(Bytes);
  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  options.imgWidth = 0;
  options.imgHeight = 0;
  char* out = nullptr;
  std::size_t length = 0;
  const int ok = convert(copy.data(), copy.size(), &out, &length, &options);
  std::string svg;
  // The converter's buffer is released even when the conversion failed; its content is used only
  // on success.
  if (out) {
    if (ok) svg.assign(out, length);
    std::free(out);
  }
  return svg;
}
