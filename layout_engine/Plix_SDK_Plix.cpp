#include "Plix_SDK_Plix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Plix_SDK_BlockPool.h"

using platform::FloatToStr;
using platform::IntToStr;

namespace {

const char kEol[] = "\r\n";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(0, n)), ' '); }
const char* Bit(bool b) { return b ? "1" : "0"; }

std::string Hex6(TUColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.R, c.G, c.B);
  return buf;
}

const char* BorderName(TUBorderType t) {
  switch (t) {
    case cuBorder_None: return "None";
    case cuBorder_Solid: return "Solid";
    case cuBorder_Double: return "Double";
  }
  return "None";
}

}  // namespace

const char* TVBlockKindName(TVBlockKind Kind) {
  static const char* const kNames[] = {"cvBlock_UChars", "cvBlock_UCell",  "cvBlock_UTable",     "cvBlock_UBlock",
                                       "cvBlock_UFile",  "cvBlock_UImage", "cvBlock_UAttach",    "cvBlock_Line",
                                       "cvBlock_Main",   "cvBlock_OLE",    "cvBlock_Whitespace", "cvBlock_Anchor",
                                       "cvBlock_EOP",    "cvBlock_Nbsp"};
  const auto i = static_cast<std::size_t>(Kind);
  return i < std::size(kNames) ? kNames[i] : "";
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks

std::string TVBlock::DumpHeader(int Indent, bool ReadOnly) const {
  const std::string I = Blanks(Indent);
  std::string s = I + "<" + ClassName() + "  Kind = " + TVBlockKindName(Kind);
  if (ReadOnly) s += "  ReadOnly = 1";
  if (UObject)
    s += std::string("  UObject is ") + UObject->ClassName() + "  UObject.ID = " + UObject->ID + " >";
  else
    s += "  UObject = nil >";
  s += kEol;
  s += I + "  <Coords  X = " + FloatToStr(X) + "  Y = " + FloatToStr(Y) + "  Width = " + FloatToStr(Width) +
       "  Height = " + FloatToStr(Height) + "  LastBaseX = " + FloatToStr(LastBaseX) +
       "  LastBaseY = " + FloatToStr(LastBaseY) + " >" + kEol;
  s += I + "  <ViewCoords  LastPxX = " + IntToStr(LastPxX) + "  LastPxY = " + IntToStr(LastPxY) +
       "  LastPxWidth = " + IntToStr(LastPxWidth) + "  LastPxHeight = " + IntToStr(LastPxHeight) +
       "  LastVisible = " + Bit(LastVisible) + " >" + kEol;
  return s;
}

std::string TVBlock::DumpFooter(int Indent) const {
  return Blanks(Indent) + "</" + ClassName() + ">" + kEol + kEol;
}

namespace plix {

namespace {
std::atomic<std::uint64_t> treeGeneration{1};
}

// Layouts are built on one thread: a plain step, no locked increment, on a path every word takes.
void LayoutTreeChanged() { treeGeneration.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t LayoutTreeGeneration() { return treeGeneration.load(std::memory_order_relaxed); }

}  // namespace plix

namespace {
// Containers with fewer children are walked whole.
constexpr std::size_t kBandIndexMin = 32;
}  // namespace

const TVBandIndex* TVContainer::CurrentBandIndex() {
  if (Contents.size() < kBandIndexMin) return nullptr;
  const std::uint64_t g = plix::LayoutTreeGeneration();
  if (!BandIndex) BandIndex = std::make_unique<TVBandIndex>();
  TVBandIndex& x = *BandIndex;
  if (x.Generation != g) {
    x.Generation = g;
    x.Usable = true;
    const std::size_t n = Contents.size();
    x.MaxBottom.resize(n);
    x.MinTop.resize(n);
    x.Shown.clear();
    double bottom = -HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
      // The children lie far apart in memory: those a few steps ahead are fetched meanwhile.
      if (i + 16 < n && Contents[i + 16]) __builtin_prefetch(Contents[i + 16]);
      if (const TVBlock* b = Contents[i]) {
        if (!std::isfinite(b->Y) || !std::isfinite(b->Height)) x.Usable = false;
        const TVContainer* c = b->AsContainer();
        if (b->LastVisible || (c && !c->DescendantsHidden)) x.Shown.push_back(i);
        bottom = std::max(bottom, b->Y + std::max(b->Height, 0.0));
      }
      x.MaxBottom[i] = bottom;
    }
    double top = HUGE_VAL;
    for (std::size_t i = n; i-- > 0;) {
      if (const TVBlock* b = Contents[i]) top = std::min(top, b->Y + std::min(b->Height, 0.0));
      x.MinTop[i] = top;
    }
  }
  return x.Usable ? &x : nullptr;
}

std::pair<std::size_t, std::size_t> TVContainer::ChildrenInBand(double Top, double Bottom) {
  const TVBandIndex* x = CurrentBandIndex();
  const std::size_t n = Contents.size();
  if (!x || !(Top <= Bottom)) return {0, n};
  // The first child whose running bottom reaches below Top; from there while some later child starts above Bottom.
  const std::size_t from =
      static_cast<std::size_t>(std::upper_bound(x->MaxBottom.begin(), x->MaxBottom.end(), Top) - x->MaxBottom.begin());
  std::size_t to = from;
  while (to < n && x->MinTop[to] < Bottom) ++to;
  return {from, to};
}

int TVContainer::IndexOfChild(const TVBlock* Child) {
  if (!Child) return -1;
  std::size_t from = 0;
  if (const TVBandIndex* x = CurrentBandIndex(); x && Child->Parent == this) {
    const double bottom = Child->Y + std::max(Child->Height, 0.0);
    from = static_cast<std::size_t>(std::lower_bound(x->MaxBottom.begin(), x->MaxBottom.end(), bottom) -
                                    x->MaxBottom.begin());
  }
  for (std::size_t i = from; i < Contents.size(); ++i)
    if (Contents[i] == Child) return static_cast<int>(i);
  for (std::size_t i = 0; i < from && i < Contents.size(); ++i)
    if (Contents[i] == Child) return static_cast<int>(i);
  return -1;
}

bool TVContainer::DrawnRange(std::size_t& From, std::size_t& To) const {
  if (DrawnGeneration != plix::LayoutTreeGeneration() || DrawnTo > Contents.size()) return false;
  From = DrawnFrom;
  To = DrawnTo;
  return true;
}

TVContainer::~TVContainer() {
  for (TVBlock* b : Contents) delete b;
}

TVBlock* TVContainer::Add(TVBlock* Block, int Index) {
  plix::LayoutTreeChanged();
  DescendantsHidden = false;
  if (Block) {
    Block->Parent = this;
    if (Block->AsContainer()) HasContainerChild = true;
  }
  if (Index < 0 || Index >= static_cast<int>(Contents.size()))
    Contents.push_back(Block);
  else
    Contents.insert(Contents.begin() + Index, Block);
  return Block;
}

TVBlock* TVContainer::Replace(TVBlock* Block, int Index) {
  if (Index < 0 || Index >= static_cast<int>(Contents.size())) return nullptr;
  plix::LayoutTreeChanged();
  DescendantsHidden = false;
  if (Block) {
    Block->Parent = this;
    if (Block->AsContainer()) HasContainerChild = true;
  }
  Contents[static_cast<std::size_t>(Index)] = Block;
  return Block;
}

void TVContainer::ResetLastVisible() {
  for (TVBlock* b : Contents) {
    if (!b) continue;
    if (TVContainer* c = b->AsContainer(); c && !c->DescendantsHidden) c->ResetLastVisible();
    b->LastVisible = false;
  }
  DescendantsHidden = true;
}

std::string TVContainer::DumpToString(int Indent) {
  std::string s;
  DumpTo(s, Indent);
  return s;
}

void TVContainer::DumpTo(std::string& s, int Indent) {
  s += DumpHeader(Indent, ReadOnly);
  const std::string J = Blanks(Indent + 2);
  static const std::pair<TUSideType, const char*> kSides[] = {
      {cuSide_Left, "Left"}, {cuSide_Right, "Right"}, {cuSide_Top, "Top"}, {cuSide_Bottom, "Bottom"}};
  for (const auto& [side, name] : kSides) {
    if (!HasBorder[side]) continue;
    s += J + "<Border" + name + "  Width = " + FloatToStr(BorderWidth[side]) + "  Style = " +
         BorderName(BorderStyle[side]) + "  Color = " + Hex6(BorderColor[side]) + " >" + kEol;
  }
  s += J + "<Background  Color = " + Hex6(BgColor) + "  Transparent = " + Bit(Transparent) + " >" + kEol + kEol;
  for (std::size_t i = 0; i < Contents.size(); ++i) {
    if (Contents[i]) {
      Contents[i]->DumpTo(s, Indent + 2);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "<Contents[%3d] = nil>", static_cast<int>(i));
      s += J + buf + kEol + kEol;
    }
  }
  s += DumpFooter(Indent);
}

void TVCaretArray::resize(std::size_t n) {
  if (n > capacity_) {
    if (n > UINT32_MAX) throw std::length_error("TVCaretArray");
    auto* grown = new double[n];
    std::copy(data(), data() + size_, grown);
    delete[] heap_;
    heap_ = grown;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  std::fill(data() + std::min<std::size_t>(size_, n), data() + n, 0.0);
  size_ = static_cast<std::uint32_t>(n);
}

std::string TVText::WordText() const {
  const auto* chars = dynamic_cast<const TUChars*>(UObject);
  if (!chars || StartIndex < 0 || EndIndex < StartIndex) return {};
  const auto start = static_cast<std::size_t>(StartIndex);
  if (start >= chars->Text.size()) return {};
  return chars->Text.substr(start, static_cast<std::size_t>(EndIndex - StartIndex + 1));
}

void TVText::CalcMetrics(TVDocument* Doc) {
  const double div = Doc->MetricsScale();
  if (Kind == cvBlock_UFile) {
    const auto* file = dynamic_cast<const TUFile*>(UObject);
    Height = Doc->FontHeight;
    Width = file ? static_cast<double>(Doc->MeasureView->TextWidth(platform::ExtractFileName(file->Name))) / div : 0.0;
    CaretArray.clear();
    return;
  }
  // The caret after each character but the last, then the width: sums of the font's advances (no kerning).
  Height = Doc->FontHeight * Scale;
  CaretArray.clear();
  const auto* chars = dynamic_cast<const TUChars*>(UObject);
  const std::size_t start = static_cast<std::size_t>(std::max(StartIndex, 0));
  if (!chars || EndIndex < StartIndex || start >= chars->Text.size()) {
    Width = 0;
    return;
  }
  const std::size_t len = std::min(static_cast<std::size_t>(EndIndex - StartIndex + 1), chars->Text.size() - start);
  const auto& advance = Doc->MeasureView->FontMetrics().Advance;
  CaretArray.resize(len - 1);
  std::int64_t x = 0;  // a long word at a large size passes the range of int
  for (std::size_t i = 0; i < len; ++i) {
    x += advance[static_cast<unsigned char>(chars->Text[start + i])];
    if (i + 1 < len) CaretArray[i] = static_cast<double>(x) * Scale / div;
  }
  Width = static_cast<double>(x) * Scale / div;
}

std::string TVText::DumpToString(int Indent) {
  std::string s = DumpHeader(Indent, false);
  const std::string J = Blanks(Indent + 2);
  if (Kind == cvBlock_UFile) {
    const auto* file = dynamic_cast<const TUFile*>(UObject);
    s += J + "<Range  UFile.Name = \"" + (file ? platform::ExtractFileName(file->Name) : std::string()) + "\" >" +
         kEol;
  } else {
    s += J + "<Range  StartIndex = " + IntToStr(StartIndex) + "  EndIndex = " + IntToStr(EndIndex) +
         "  UChars.Text = \"" + WordText() + "\" >" + kEol;
  }
  s += J + "<CaretArray ";
  for (double v : CaretArray) s += " " + FloatToStr(v) + " ";
  s += std::string(">") + kEol;
  return s + DumpFooter(Indent);
}

void TVSpace::CalcMetrics(TVDocument* Doc) {
  switch (Kind) {
    case cvBlock_Whitespace:
    case cvBlock_Nbsp: NaturalWidth = Doc->BlankWidth * Scale; break;
    case cvBlock_EOP: NaturalWidth = Doc->EOPWidth * Scale; break;
    default: break;  // anchors keep theirs
  }
  Width = NaturalWidth;
  Height = Doc->FontHeight * Scale;
}

std::string TVSpace::DumpToString(int Indent) {
  return DumpHeader(Indent, false) + Blanks(Indent) + "  <Attrs  Disabled = " + Bit(Disabled) + ">" + kEol +
         DumpFooter(Indent);
}

std::string TVImage::DumpToString(int Indent) {
  std::string s = DumpHeader(Indent, false);
  const std::string J = Blanks(Indent + 2);
  if (!Bitmap)
    s += J + "<Bitmap  is nil >" + kEol;
  else if (Bitmap->isNull())
    s += J + "<Bitmap  is Assigned but not exists >8-E~~~ >" + kEol;
  else
    s += J + "<Bitmap  Width = " + IntToStr(Bitmap->width()) + "  Height = " + IntToStr(Bitmap->height()) + " >" +
         kEol;
  return s + DumpFooter(Indent);
}

std::string TVOle::DumpToString(int Indent) { return DumpHeader(Indent, false) + DumpFooter(Indent); }

// ---------------------------------------------------------------------------------------------------------------
// The document

TVDocument::TVDocument()
    : Buffer1(std::make_unique<TView>()), Buffer2(std::make_unique<TView>()), MeasureView(std::make_unique<TView>()) {
  View = Buffer1.get();
  ShownView = Buffer2.get();
}

TVDocument::~TVDocument() {
  MainBlock.reset();
  ClearRevisionIntervals();
  plix::TrimBlockPool();  // the layout went whole: the slabs it leaves empty go back
}

void TVDocument::ResizeView(int Width, int Height) {
  Buffer1->Resize(Width, Height);
  Buffer2->Resize(Width, Height);
}

void TVDocument::UpdateView() {
  if (DrawingIntoFirst) {
    View = Buffer2.get();
    ShownView = Buffer1.get();
  } else {
    View = Buffer1.get();
    ShownView = Buffer2.get();
  }
  DrawingIntoFirst = !DrawingIntoFirst;
}

void TVDocument::SetFont(double Size, const std::string& Name, bool Bold, bool Italic) {
  const double factor = MetricsScale();
  // A negative size is measured by its magnitude, as the fonts draw it.
  const double scaled = std::floor(std::fabs(Size) * factor + 0.5);
  // Out of range or not a number counts as no size at all.
  const int size = (std::isfinite(scaled) && scaled > 0 && scaled <= platform::kMaxFontPixelSize)
                       ? static_cast<int>(scaled)
                       : 0;
  MeasureView->SetFont(size, Name, FontCharSet, Bold, Italic, false, TTrueColorToTColor(TrueBlack));
  // A font without a positive height (a face that fails at its size) lays out like no size at all.
  if (size == 0 || MeasureView->FontHeight <= 0 || MeasureView->FontAscent < 0) {
    FontHeight = FontAscent = FontSubOffset = FontSuperOffset = FontUnderlineOffset = FontUnderlineHeight = 0;
    BlankWidth = EOPWidth = 0;
    return;
  }
  const TView& v = *MeasureView;
  FontHeight = v.FontHeight / factor;
  FontAscent = v.FontAscent / factor;
  FontSubOffset = v.FontSubOffset / factor;
  FontSuperOffset = v.FontSuperOffset / factor;
  FontUnderlineOffset = v.FontUnderlineOffset / factor;
  FontUnderlineHeight = v.FontUnderlineHeight / factor;
  BlankWidth = static_cast<double>(v.TextWidth("x")) / factor;
  EOPWidth = static_cast<double>(v.TextWidth(std::string(1, EOPChar))) / factor;
}

void TVDocument::ClearRevisionIntervals() {
  if (RevisionIntervals) RevisionIntervals->clear();
}

std::string TVDocument::DumpToString() {
  std::string s = std::string("<VDocument  SpaceChar = \"") + SpaceChar + "\"  EOPChar = \"" + EOPChar + "\" >" + kEol;
  s += std::string("  <Draw  Frames = ") + Bit(DrawFrames) + "  Spaces = " + Bit(DrawSpaces) + "  EOPs = " +
       Bit(DrawEOPs) + "  Anchors = " + Bit(DrawAnchors) + " >" + kEol;
  s += "  <View  Width = " + IntToStr(View ? View->Width() : 0) + "  Height = " + IntToStr(View ? View->Height() : 0) +
       "  XPos = " + FloatToStr(XPos) + "  YPos = " + FloatToStr(YPos) + "  Scale_PPL = " + FloatToStr(Scale_PPL) +
       " >" + kEol;
  s += kEol;
  if (MainBlock) MainBlock->DumpTo(s, 2);
  s += std::string("</VDocument>") + kEol;
  return s;
}

void TVDocument::DumpToFile(const std::string& FileName) {
  platform::WriteFileAtomic(platform::ToFsPath(FileName), DumpToString());
}

// ---------------------------------------------------------------------------------------------------------------
// Colours

TTrueColor TUColorToTTrueColor(TUColor Color) {
  return (static_cast<TTrueColor>(Color.R) << 16) | (static_cast<TTrueColor>(Color.G) << 8) |
         static_cast<TTrueColor>(Color.B);
}

TTrueColor SemiColor(TUColor A, TTrueColor B) {
  const TTrueColor a = TUColorToTTrueColor(A);
  TTrueColor out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const TTrueColor ca = (a >> shift) & 0xFF, cb = (B >> shift) & 0xFF;
    out |= ((ca >> 1) + (cb >> 1)) << shift;
  }
  return out;
}

TTrueColor SemiColor(TUColor A, TUColor B) { return SemiColor(A, TUColorToTTrueColor(B)); }
