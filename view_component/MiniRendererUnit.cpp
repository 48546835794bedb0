// The mini renderer's caches and drawing.
#include "MiniRendererUnit.h"

#include <QImage>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_Classes.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder.h"

namespace {

// One parsed markup string; Document is nil for a text too short to parse.
struct TUDocCache {
  std::string Text;
  TUPtr<TUDocument> Document;
};

// One drawn picture.
struct TGraphicCache {
  int RequestedWidth = 0, RequestedHeight = 0;
  int Width = 0, Height = 0;
  platform::TColor BgColor = 0;
  TUDocCache* DocCache = nullptr;  // not owned
  std::unique_ptr<platform::TMetafile> Metafile;
};

struct TGraphicKey {
  int Width, Height;
  platform::TColor BgColor;
  const TUDocCache* Doc;
  bool operator==(const TGraphicKey&) const = default;
};
struct TGraphicKeyHash {
  std::size_t operator()(const TGraphicKey& k) const {
    std::size_t h = std::hash<const void*>()(k.Doc);
    for (std::size_t v :
         {std::size_t(unsigned(k.Width)), std::size_t(unsigned(k.Height)), std::size_t(unsigned(k.BgColor))})
      h = h * 1000003u ^ v;
    return h;
  }
};

// The entries in insertion order, with indexes so that a lookup costs the same however many texts are cached. The
// first entry of a key is the one found; later ones are never made, since a found key is not drawn again.
struct TCaches {
  std::vector<std::unique_ptr<TUDocCache>> Documents;
  std::vector<std::unique_ptr<TGraphicCache>> Graphics;
  std::unordered_map<std::string, TUDocCache*> DocumentIndex;
  std::unordered_map<TGraphicKey, TGraphicCache*, TGraphicKeyHash> GraphicIndex;
  std::size_t Parses = 0, Layouts = 0;
};

TCaches& Caches() {
  static TCaches caches;
  return caches;
}

TUDocCache* DocumentOf(const std::string& Text) {
  TCaches& c = Caches();
  if (auto it = c.DocumentIndex.find(Text); it != c.DocumentIndex.end()) return it->second;
  auto entry = std::make_unique<TUDocCache>();
  entry->Text = Text;
  entry->Document = TUEdit::GetUDocumentByString(Text);  // a markup error leaves no entry
  ++c.Parses;
  TUDocCache* raw = entry.get();
  c.Documents.push_back(std::move(entry));
  c.DocumentIndex.emplace(Text, raw);
  return raw;
}

int Truncated(double V) {
  if (!std::isfinite(V)) return 0;
  return static_cast<int>(std::clamp(std::trunc(V), 0.0, double(std::numeric_limits<int>::max() / 2)));
}

}  // namespace

platform::TMetafile* RenderGraphicByString(const std::string& Text, int& Width, int& Height, platform::TColor BgColor) {
  TCaches& c = Caches();
  TUDocCache* doc = DocumentOf(Text);
  const TGraphicKey key{Width, Height, BgColor, doc};
  if (auto it = c.GraphicIndex.find(key); it != c.GraphicIndex.end()) {
    Width = it->second->Width;
    Height = it->second->Height;
    return it->second->Metafile.get();
  }

  const int requestedWidth = Width, requestedHeight = Height;
  const bool measure = Width == 0;
  if (measure) Width = 2048;
  ++c.Layouts;

  TVDocument vdoc;
  vdoc.Scale_PPL = 1.0;
  TPlixBuilder builder;
  // The registry lives for this render only: freeing it takes its release hooks out of the cached document's
  // images; the picture keeps its own copies of what was drawn.
  std::unique_ptr<TBitmapRegistry> registry;
  if (doc->Document) {
    registry = std::make_unique<TBitmapRegistry>(doc->Document.get(), 100000, QImage());
    for (TUObject* obj : doc->Document->Children())
      if (auto* image = dynamic_cast<TUImage*>(obj)) registry->Add(image);
    builder.UDocument = doc->Document.get();
    builder.MainTopMargin = 1.0;
    builder.MainBottomMargin = 1.0;
    builder.PageWidth = Width;
    builder.BitmapRegistry = registry.get();
    vdoc.BitmapRegistry = registry.get();  // pictures fetch their bitmaps from it as they are drawn
    builder.VDocument = &vdoc;
    builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  }

  if (measure) {
    double width = 0, height = 0;
    if (vdoc.MainBlock) {
      for (TVBlock* child : vdoc.MainBlock->Contents) {
        if (!child || child->Kind != cvBlock_Line) continue;
        const auto* line = static_cast<const TVContainer*>(child);
        double lineHeight = 0;
        const TVBlock* last = nullptr;
        for (const TVBlock* b : line->Contents) {
          if (!b) continue;
          last = b;
          lineHeight = std::max(lineHeight, b->Height);
        }
        if (last) width = std::max(width, last->X + last->Width);
        height += lineHeight;
      }
    }
    Width = Truncated(width);
    Height = Truncated(height) + 5;
  }

  auto metafile = std::make_unique<platform::TMetafile>(Width, Height);
  if (std::unique_ptr<platform::TCanvas> canvas = metafile->BeginRecording()) {
    canvas->Brush.Color = BgColor;
    canvas->Brush.Style = platform::bsSolid;
    canvas->FillRect(platform::Rect(0, 0, Width, Height));
    if (vdoc.MainBlock) {
      vdoc.Canvas = canvas.get();
      vdoc.CanvasRegionX = 3.0;
      vdoc.CanvasRegionY = 3.0;
      vdoc.CanvasRegionWidth = Width;
      vdoc.CanvasRegionHeight = Height;
      vdoc.CanvasLeft = 3;
      vdoc.CanvasTop = 3;
      vdoc.CanvasScale = 1.0;
      vdoc.RenderToCanvas(false);
      vdoc.Canvas = nullptr;
    }
    canvas->End();
  }

  // The laid-out blocks go with the visual document: the cached document keeps no pointers into them.
  if (doc->Document)
    for (TUObject* obj : doc->Document->Children()) {
      obj->VBlocks.reset();
      obj->ParagraphInfo.Reset();
    }

  auto entry = std::make_unique<TGraphicCache>();
  entry->RequestedWidth = requestedWidth;
  entry->RequestedHeight = requestedHeight;
  entry->Width = Width;
  entry->Height = Height;
  entry->BgColor = BgColor;
  entry->DocCache = doc;
  entry->Metafile = std::move(metafile);
  TGraphicCache* raw = entry.get();
  c.Graphics.push_back(std::move(entry));
  c.GraphicIndex.emplace(key, raw);
  return raw->Metafile.get();
}

void ClearCache() {
  TCaches& c = Caches();
  c.GraphicIndex.clear();
  c.DocumentIndex.clear();
  // Pictures first: they point at their document entries.
  c.Graphics.clear();
  c.Documents.clear();
}

TMiniRendererStats MiniRendererStats() {
  const TCaches& c = Caches();
  return {c.Documents.size(), c.Graphics.size(), c.Parses, c.Layouts};
}
