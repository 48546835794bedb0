// The diagram's extent, its export as a bitmap file and as an enhanced metafile, and background pictures.
#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "MiniPelkUnit.h"
#include "Pelk.h"
#include "Platform_Errors.h"
#include "Platform_Paths.h"
#include "Platform_Pictures.h"
#include "Platform_Services.h"
#include "TechDiagramUnit.h"
#include "TechDiagramUnit_Emf.h"

using platform::TRect;

namespace {

// The largest exported picture, in pixels a side.
constexpr int kMaxExportSide = 16384;
// The largest background file read.
constexpr std::uintmax_t kMaxBackgroundFile = 64u << 20;

// Running union of rectangles. The first Add replaces the default rectangle instead of merging
// with it, so (0, 0) never creeps into the result: Add(10, 10, 20, 20) then Add(5, 15, 12, 30)
// gives (5, 10, 20, 30). Rect means something only once Any is true.
class TExtent {
 public:
  void Add(int L, int T, int R, int B) {
    if (!any_) {
      r_ = TRect{L, T, R, B};
      any_ = true;
      return;
    }
    r_.Left = std::min(r_.Left, L);
    r_.Top = std::min(r_.Top, T);
    r_.Right = std::max(r_.Right, R);
    r_.Bottom = std::max(r_.Bottom, B);
  }
  bool Any() const { return any_; }
  TRect Rect() const { return r_; }

 private:
  TRect r_;
  bool any_ = false;
};

// The size is checked before anything is read, so a file over 64 MiB costs no memory. A missing
// file already fails at file_size; the second open check catches one that exists but cannot be
// read.
std::string ReadFileBounded(const std::filesystem::path& Path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(Path, ec);
  if (ec) throw platform::EFOpenError("Cannot open file \"" + platform::FromFsPath(Path) + "\"");
  if (size > kMaxBackgroundFile) throw platform::EPlatformError("Picture file too large");
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw platform::EFOpenError("Cannot open file \"" + platform::FromFsPath(Path) + "\"");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QImage ToQImage(const platform::TRasterImage& Image) {
  QImage raster(Image.Width, Image.Height, QImage::Format_RGB32);
  for (int y = 0; y < Image.Height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(raster.scanLine(y));
    // Format_RGB32 expects the top byte of each pixel to be 0xFF, so it is forced here whatever
    // the source holds there.
    for (int x = 0; x < Image.Width; ++x) row[x] = Image.Pixel(x, y) | 0xFF000000u;
  }
  return raster;
}

}  // namespace

TRect TTkDiagram::DiagExtent(bool& Any) {
  TExtent e;
  // A background is anchored at the diagram's origin, so with one loaded the extent always
  // includes (0, 0).
  if (!Background.Empty()) e.Add(0, 0, Background.Width(), Background.Height());
  auto boxes = [&](const auto& List) {
    for (const auto* o : List.Vector()) e.Add(o->Left, o->Top, o->Left + o->Width, o->Top + o->Height);
  };
  boxes(FExplBegs);
  boxes(FExplEnds);
  boxes(FAreaNotes);
  boxes(FActivities);
  boxes(FDecisions);
  boxes(FNotes);
  boxes(FTitledBoxes);
  boxes(FStartPoints);
  boxes(FEndPoints);
  boxes(FSyncLines);
  for (const TTkLabel* l : FLabels.Vector()) {
    if (!LabelHasCaption(*l)) continue;
    const int x = l->X + l->OffsetX, y = l->Y + l->OffsetY;
    e.Add(x, y, x + l->Width, y + l->Height);
  }
  // Only bend points count. An end attached to an element takes its place from that element, whose
  // box is already in. Writing the test as i + 1 < size keeps the unsigned arithmetic from
  // wrapping on an empty path.
  for (const TTkConnector* c : FConnectors.Vector())
    for (std::size_t i = 1; i + 1 < c->Vertices.size(); ++i) e.Add(c->Vertices[i]->X, c->Vertices[i]->Y, c->Vertices[i]->X, c->Vertices[i]->Y);
  Any = e.Any();
  return Any ? e.Rect() : TRect{0, 0, 100, 100};
}

TRect TTkDiagram::GetDiagSize() {
  ClearSelection();
  bool any = false;
  return DiagExtent(any);
}

// Borrows the on-screen Bitmap, Origin and Scale for the export, then puts them back and repaints.
// An empty diagram returns false before any of them is touched.
bool TTkDiagram::RenderToBitmap(int Margin, const std::string& FileName) {
  ClearSelection();
  bool any = false;
  const TRect r = DiagExtent(any);
  if (!any) return false;
  // Margin is the total for both sides, and Origin below shifts by half of it. With Left 40, Right
  // 240 and Margin 20 the picture is 220 wide and starts at 30, leaving 10 on each side. Beyond
  // kMaxExportSide the picture is cut off, not scaled down.
  const int w = std::clamp(r.Right + Margin - r.Left, 1, kMaxExportSide);
  const int h = std::clamp(r.Bottom + Margin - r.Top, 1, kMaxExportSide);
  const platform::TPoint savedOrigin = Origin;
  const double savedScale = Scale;
  // Painting on the old image has to end before that image is replaced.
  BitmapCanvas.End();
  Bitmap = QImage(w, h, QImage::Format_RGB32);
  if (Bitmap.isNull()) {  // no memory for the picture
    RestoreBitmapSize();
    Refresh(this);
    return false;
  }
  Scale = 1.0;
  Origin = {r.Left - Margin / 2, r.Top - Margin / 2};
  DrawAll();
  // Ends painting so that the pixels are complete before they are copied out.
  BitmapCanvas.End();
  platform::TRasterImage image;
  image.Width = w;
  image.Height = h;
  image.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(Bitmap.constScanLine(y));
    std::copy(row, row + w, image.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  // The result is kept rather than returned at once, so the view is restored after a failed save
  // too.
  const bool ok = platform::SaveBmpFile(image, platform::ToFsPath(FileName));
  // Origin and Scale come back before DrawAll, which would otherwise redraw the screen with the
  // export's view.
  Origin = savedOrigin;
  Scale = savedScale;
  RestoreBitmapSize();
  DrawAll();
  WrkPaint(this);
  return ok;
}

bool TTkDiagram::DrawAlltoMetaFile(const std::string& FileName) {
  const TRect r = GetDiagSize();
  // Measured from (0, 0) to the far edge, because the drawing starts there: an extent from 40 to
  // 240 gives a width of 240, not 200.
  const int w = std::clamp(std::abs(r.Right), 1, kMaxExportSide);
  const int h = std::clamp(std::abs(r.Bottom), 1, kMaxExportSide);
  Metafile = std::make_unique<TEmfPaintDevice>(w, h, platform::ToFsPath(FileName));
  if (!Metafile->Valid()) {
    Metafile.reset();
    platform::ShowMessage("Could not export meta to file", "");
    return false;
  }
  MetaCanvas = std::make_unique<platform::TCanvas>(Metafile.get());
  MetaCanvas->Font.Name = "Areal";
  const platform::TPoint savedOrigin = Origin;
  const double savedScale = Scale;
  // The picture is drawn in diagram units from (0, 0).
  Scale = 1.0;
  Origin = {0, 0};
  BeginUpdate();
  SetActiveCanvas(MetaCanvas.get());
  EndUpdate();
  // The canvas paints on the device, so it is ended and destroyed before Finish closes the
  // metafile and before the device itself goes.
  MetaCanvas->End();
  MetaCanvas.reset();
  const bool ok = Metafile->Finish();
  Metafile.reset();
  // The view is restored before the active canvas is switched back, so the update that follows
  // uses the user's scale and position.
  Origin = savedOrigin;
  Scale = savedScale;
  BeginUpdate();
  SetActiveCanvas(nullptr);
  EndUpdate();
  if (!ok) platform::ShowMessage("Could not export meta to file", "");
  return ok;
}

// The new picture is built in a local and moved into Background only at the end, so a failure that
// throws leaves the current background and its extension as they were.
void TTkDiagram::LoadBackGround(const std::string& FileName) {
  if (FileName.empty()) return;
  // The text after the last dot, in lower case, picks the reader: "Plan.v2.JPG" gives "jpg". A
  // name with no dot gives an empty extension and ends in the unknown-extension error.
  const std::size_t dot = FileName.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : FileName.substr(dot + 1);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  const std::filesystem::path path = platform::ToFsPath(FileName);
  TTkBackground picture;
  static const char* const kRaster[] = {"bmp", "jpg", "gif", "tiff", "jpeg", "psd", "tif"};
  if (std::find_if(std::begin(kRaster), std::end(kRaster), [&](const char* e) { return ext == e; }) !=
      std::end(kRaster)) {
    const auto image = platform::LoadPictureFile(path);
    if (!image) throw platform::EPlatformError("Cannot read the picture \"" + FileName + "\"");
    const QImage raster = ToQImage(*image);
    picture.Raster = raster;
  } else if (ext == "wmf") {
    const auto image = platform::RenderMetafile(ReadFileBounded(path));
    if (!image) throw platform::EPlatformError("Cannot read the picture \"" + FileName + "\"");
    const QImage raster = ToQImage(*image);
    // The rendered pixels are recorded into a picture of the same size, so a wmf background is
    // held in Picture like an emf one, not in Raster.
    picture.Picture = std::make_unique<platform::TMetafile>(raster.width(), raster.height());
    if (auto canvas = picture.Picture->BeginRecording()) canvas->Draw(0, 0, raster);
    picture.BaseWidth = raster.width();
    picture.BaseHeight = raster.height();
  } else if (ext == "emf") {
    const std::string svg = EmfToSvg(ReadFileBounded(path));
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    // EmfToSvg returns an empty string for unreadable bytes and for a missing library alike, so
    // both end in this error.
    if (svg.empty() || !renderer.isValid())
      throw platform::EPlatformError("Cannot read the picture \"" + FileName + "\"");
    // The size comes from the file's content, so it is checked before a picture of that size is
    // created.
    const QSize size = renderer.defaultSize();
    if (size.width() <= 0 || size.height() <= 0 || size.width() > platform::kMaxPictureSide ||
        size.height() > platform::kMaxPictureSide)
      throw platform::EPlatformError("Cannot read the picture \"" + FileName + "\"");
    picture.Picture = std::make_unique<platform::TMetafile>(size.width(), size.height());
    if (auto canvas = picture.Picture->BeginRecording()) {
      if (QPainter* p = canvas->Painter()) renderer.render(p, QRectF(0, 0, size.width(), size.height()));
    }
    picture.BaseWidth = size.width();
    picture.BaseHeight = size.height();
  } else {
    throw platform::EPlatformError("Unknown picture file extension \"." + ext + "\"");
  }
  BackgroundExt = ext;
  Background = std::move(picture);
  // The scroll range only grows: with a maximum of 2000, a background 3000 wide raises it to 3000,
  // while one 1500 wide leaves it alone.
  if (Background.Width() > HorzBar->Max()) {
    HorzBar->SetMax(Background.Width());
    HorzBar->Changed();
  }
  if (Background.Height() > VertBar->Max()) {
    VertBar->SetMax(Background.Height());
    VertBar->Changed();
  }
  Refresh(this);
}
