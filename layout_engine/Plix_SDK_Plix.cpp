/*
 * Implements the visual block tree of a laid-out document: its child lists, the measuring of words
 * and spaces, text dumps, the document's font and its two view buffers, and colour helpers.
 * Containers with many children keep a band index of running extremes, so finding the children at
 * some height takes a binary search plus a short walk. A global generation counter tells whether
 * an index or the last drawn range is still current. A TAreaRelay held during a partial relayout
 * patches both for the replaced range, and falls back to marking them stale when it can't.
 */
#include "Plix_SDK_Plix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  // Indexed by the enum's value, so the names must stand in the order TVBlockKind declares them. A
  // value past the table, or a negative one made huge by the cast, gives an empty string.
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
// Layouts are built on one thread.
std::uint64_t treeGeneration = 1;
std::uint64_t undescribedAt = 1;  // the generation of the last undescribed change
}  // namespace

// Makes every index and drawn range recorded so far stale, in all containers at once.
// ContainerChanged does so for a single one.
void LayoutTreeChanged() { undescribedAt = ++treeGeneration; }
void ContainerChanged(TVContainer* Container) {
  ++treeGeneration;
  // While a relay is open on the container the stamp is withheld, which leaves its destructor to
  // choose between patching the index and stamping it stale.
  if (Container && Container->RelayDepth == 0) Container->ChangedAt = treeGeneration;
}
std::uint64_t LayoutTreeGeneration() { return treeGeneration; }

}  // namespace plix

namespace {
// Containers with fewer children are walked whole.
constexpr std::size_t kBandIndexMin = 32;
// How far ahead a walk over many children fetches.
constexpr std::size_t kAhead = 16;

// The index is for the tree as it is: built after the last undescribed change and the last change of the
// container's children.
bool IndexCurrent(const TVContainer& C, const TVBandIndex& X) {
  // Equality is current, since an index takes the counter's present value and the next change
  // takes a higher one. An index built at 7 survives another container's change at 8 and goes
  // stale when this container is stamped 9.
  return X.Generation >= plix::undescribedAt && X.Generation >= C.ChangedAt;
}

void ReadChild(TVBandIndex& X, std::size_t I, const TVBlock* B) {
  X.Child[I] = B;
  if (!B) {
    // A nil child gets an empty band that drops out of every min and max, yet keeps its slot so
    // that positions match Contents.
    X.Top[I] = HUGE_VAL;
    X.Bottom[I] = -HUGE_VAL;
    return;
  }
  // A NaN or infinite band would break the sorted order the binary searches need, so one such
  // child rules out the whole index.
  if (!std::isfinite(B->Y) || !std::isfinite(B->Height)) X.Usable = false;
  // A negative height is turned round: Y 10 with Height -4 gives the band 6 to 10.
  X.Top[I] = B->Y + std::min(B->Height, 0.0);
  X.Bottom[I] = B->Y + std::max(B->Height, 0.0);
}

// The running maximum of the bottoms from From on, the least top from each child on over the whole list.
void Accumulate(TVBandIndex& X, std::size_t From) {
  // Both results never decrease along the list, which is what makes them searchable. Bands 0-10,
  // 10-30 and 5-20 give MaxBottom 10, 30, 30 and MinTop 0, 5, 5. The maxima before From are
  // reused, so they must still be right.
  const std::size_t n = X.Child.size();
  X.MaxBottom.resize(n);
  X.MinTop.resize(n);
  double bottom = From > 0 && From <= n ? X.MaxBottom[From - 1] : -HUGE_VAL;
  for (std::size_t i = From; i < n; ++i) X.MaxBottom[i] = bottom = std::max(bottom, X.Bottom[i]);
  double top = HUGE_VAL;
  for (std::size_t i = n; i-- > 0;) X.MinTop[i] = top = std::min(top, X.Top[i]);
}

// The whole index from the children, which lie far apart in memory: each is read once, those a few steps ahead
// fetched meanwhile.
void FillBandIndex(TVBandIndex& X, const TVChildList& Contents) {
  const std::size_t n = Contents.size();
  X.Usable = true;
  X.Child.resize(n);
  X.Top.resize(n);
  X.Bottom.resize(n);
  X.Shown.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && Contents[i + kAhead]) {
      const char* ahead = reinterpret_cast<const char*>(Contents[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 56);
    }
    const TVBlock* b = Contents[i];
    ReadChild(X, i, b);
    // Keeps the children that are visible themselves or may have something visible below them;
    // ResetLastVisible sets DescendantsHidden once it has cleared a subtree.
    if (b && (b->LastVisible || !b->DescendantsHidden)) X.Shown.push_back(i);
  }
  Accumulate(X, 0);
}

}  // namespace

const TVBandIndex* TVContainer::CurrentBandIndex() {
  // During a relay the list and the index don't match, so callers get null and walk all the
  // children.
  if (Contents.size() < kBandIndexMin || RelayDepth > 0) return nullptr;
  if (!BandIndex) BandIndex = std::make_unique<TVBandIndex>();
  TVBandIndex& x = *BandIndex;
  if (!IndexCurrent(*this, x)) {
    x.Generation = plix::LayoutTreeGeneration();
    FillBandIndex(x, Contents);
  }
  // An unusable index is stamped as well, so children with non-finite bands don't cause a refill
  // on each call, only after the next change.
  return x.Usable ? &x : nullptr;
}

// Gives a half-open range of positions outside which no child overlaps the band; children inside
// it may still miss the band, so the caller must test each. With the bands 0-10, 10-30 and 5-20 in
// an index, the band 10 to 12 gives {1, 3}. A child that only touches an end of the band doesn't
// count, so a caller who wants it must widen the band a little.
std::pair<std::size_t, std::size_t> TVContainer::ChildrenInBand(double Top, double Bottom) {
  const TVBandIndex* x = CurrentBandIndex();
  const std::size_t n = Contents.size();
  // Written so that a NaN bound fails the comparison too and gives the whole list.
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
    // The running maximum at the child's own position is at least its bottom, so the first
    // position that reaches this bottom can't lie after the child.
    const double bottom = Child->Y + std::max(Child->Height, 0.0);
    from = static_cast<std::size_t>(std::lower_bound(x->MaxBottom.begin(), x->MaxBottom.end(), bottom) -
                                    x->MaxBottom.begin());
  }
  for (std::size_t i = from; i < Contents.size(); ++i)
    if (Contents[i] == Child) return static_cast<int>(i);
  // A new Y or Height alone doesn't make the index stale, so the child may stand before the
  // computed start; the skipped front is searched before giving up.
  for (std::size_t i = 0; i < from && i < Contents.size(); ++i)
    if (Contents[i] == Child) return static_cast<int>(i);
  return -1;
}

bool TVContainer::DrawnRange(std::size_t& From, std::size_t& To) const {
  // The range holds only if neither an undescribed change nor one of this container came after the
  // draw. On false, From and To are left as they were.
  if (DrawnGeneration < plix::undescribedAt || DrawnGeneration < ChangedAt || DrawnTo > Contents.size()) return false;
  From = DrawnFrom;
  To = DrawnTo;
  return true;
}

namespace plix {

// Must be built before the area's list is touched: it records the old child count, whether the
// index is current and which children were last drawn, all of which Apply needs to describe the
// change. A null Area makes an object that does nothing.
TAreaRelay::TAreaRelay(TVContainer* Area, std::size_t Start)
    : area_(Area), start_(Start), oldCount_(Area ? Area->Contents.size() : 0), undescribed_(undescribedAt) {
  if (!area_) return;
  nested_ = area_->RelayDepth > 0;
  if (!nested_) {
    indexValid_ = area_->BandIndex && area_->BandIndex->Usable && IndexCurrent(*area_, *area_->BandIndex) &&
                  area_->BandIndex->Child.size() == oldCount_;
    drawnValid_ = area_->DrawnRange(drawnFrom_, drawnTo_);
  }
  // From here Add and Replace leave ChangedAt alone and CurrentBandIndex returns null, so the old
  // index stays untouched until Apply reads it.
  ++area_->RelayDepth;
}

TAreaRelay::~TAreaRelay() {
  if (!area_) return;
  // Lowered first, because ContainerChanged stamps the area only at depth 0.
  --area_->RelayDepth;
  // Raising undescribedAt makes the outer relay's Apply fail its first test, so the outer one ends
  // in a full rebuild.
  if (nested_) {
    // What the inner relay changed is not known to the outer one.
    LayoutTreeChanged();
    return;
  }
  bool done = false;
  try {
    // An exception, such as a failed allocation in the splices, must not leave a destructor. A
    // half-patched index does no harm, as the stamp below makes it stale and it's filled anew.
    done = finished_ && Apply();
  } catch (...) {
    done = false;
  }
  if (!done) ContainerChanged(area_);
}

// Turns the index of the old list into that of the new one, by replacing the entries between an
// unchanged front and an unchanged tail; false means the caller must mark the area changed. For
// example, 100 old children, start_ 40 and 98 children now with tailStart_ 43 give a tail of 55
// and oldTail 45, so 5 entries make way for 3.
bool TAreaRelay::Apply() {
  TVContainer& a = *area_;
  const TVChildList& c = a.Contents;
  const std::size_t n = c.size();
  // A change elsewhere that nobody described may have touched the front or the tail, so nothing
  // recorded at the start can be built on.
  if (undescribedAt != undescribed_ || !indexValid_ || !drawnValid_) return false;
  if (oldCount_ < kBandIndexMin || n < kBandIndexMin) return false;
  // These bounds keep the unsigned subtractions below from wrapping, and the tail from reaching
  // back into the front.
  if (start_ > tailStart_ || tailStart_ > n || n - tailStart_ > oldCount_ - std::min(start_, oldCount_) ||
      start_ > oldCount_)
    return false;
  TVBandIndex& x = *a.BandIndex;
  const std::size_t tail = n - tailStart_;
  const std::size_t oldTail = oldCount_ - tail;
  if (oldTail < start_) return false;
  // The children before the range and those of the tail are the ones the index was built for.
  if (!std::equal(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(start_), x.Child.begin())) return false;
  if (!std::equal(c.begin() + static_cast<std::ptrdiff_t>(tailStart_), c.end(),
                  x.Child.begin() + static_cast<std::ptrdiff_t>(oldTail)))
    return false;
  if (shift_ != 0 && (a.Kind != cvBlock_Main || !std::isfinite(shift_))) return false;  // absolutes keep their place
  // The range's entries are replaced by those of the new children.
  const auto s = static_cast<std::ptrdiff_t>(start_);
  const auto oldEnd = static_cast<std::ptrdiff_t>(oldTail);
  const std::size_t added = tailStart_ - start_;
  auto splice = [&](auto& v, auto fill) {
    v.erase(v.begin() + s, v.begin() + oldEnd);
    v.insert(v.begin() + s, added, fill);
  };
  const bool inPlace = tailStart_ == oldTail;  // as many children as before: nothing moves in the lists
  // The zeros are placeholders that ReadChild overwrites next. MaxBottom and MinTop aren't
  // spliced, since Accumulate resizes them and computes them again.
  if (!inPlace) {
    splice(x.Child, static_cast<const TVBlock*>(nullptr));
    splice(x.Top, 0.0);
    splice(x.Bottom, 0.0);
  }
  for (std::size_t i = start_; i < tailStart_; ++i) ReadChild(x, i, c[i]);
  // The tail moved as one piece, so its bands are shifted without reading its children.
  if (shift_ != 0)
    for (std::size_t i = tailStart_; i < n; ++i)
      if (x.Child[i]) {
        x.Top[i] += shift_;
        x.Bottom[i] += shift_;
      }
  if (inPlace && shift_ == 0) {
    // Only the range changed: the running maximum is recomputed from its start until it meets the old one past
    // the range, the least tops from its end down until they meet the old ones before it.
    double bottom = start_ > 0 ? x.MaxBottom[start_ - 1] : -HUGE_VAL;
    for (std::size_t i = start_; i < n; ++i) {
      bottom = std::max(bottom, x.Bottom[i]);
      // The tail's bottoms are unchanged and each maximum depends only on the one before it, so
      // once two agree the rest agree as well.
      if (i >= tailStart_ && x.MaxBottom[i] == bottom) break;
      x.MaxBottom[i] = bottom;
    }
    double top = tailStart_ < n ? x.MinTop[tailStart_] : HUGE_VAL;
    for (std::size_t i = tailStart_; i-- > 0;) {
      top = std::min(top, x.Top[i]);
      // The same holds backwards: before start_ the tops are unchanged, so an equal minimum means
      // that all earlier ones are equal.
      if (i < start_ && x.MinTop[i] == top) break;
      x.MinTop[i] = top;
    }
  } else {
    Accumulate(x, start_);
  }
  // The last draw's range in the new numbering, widened to the range laid again.
  auto map = [&](std::size_t i) { return i < start_ ? i : i >= oldTail ? i + tailStart_ - oldTail : start_; };
  // Positions in the tail move by tailStart_ - oldTail and those inside the replaced range
  // collapse to start_. In the example of 5 entries replaced by 3, a drawn range of 30 to 60
  // becomes 30 to 58.
  std::size_t from = map(drawnFrom_), to = drawnTo_ >= oldTail ? drawnTo_ + tailStart_ - oldTail : map(drawnTo_);
  // An empty drawn range is put at start_, so the widening below makes it exactly the relaid
  // range.
  if (drawnFrom_ >= drawnTo_) from = to = start_;
  from = std::min(from, start_);
  to = std::min(std::max(to, tailStart_), n);
  // DrawnGeneration needs no update, because ChangedAt was not stamped while the relay was open.
  a.DrawnFrom = from;
  a.DrawnTo = to;
  // Lists every position of the drawn range, which can include children FillBandIndex would leave
  // out; the debug check below doesn't compare it.
  x.Shown.clear();
  for (std::size_t i = from; i < to; ++i) x.Shown.push_back(i);
#ifndef NDEBUG
  // Debug builds check the update against an index built whole.
  TVBandIndex whole;
  FillBandIndex(whole, c);
  if (whole.Child != x.Child || whole.MaxBottom != x.MaxBottom || whole.MinTop != x.MinTop ||
      whole.Usable != x.Usable) {
    std::fprintf(stderr, "band index of a relaid area differs from the whole one\n");
    std::abort();
  }
#endif
  return true;
}

}  // namespace plix

// Contents owns its blocks, so one that is to outlive the container must be out of the list before
// this runs. Nil entries are harmless to delete and to prefetch.
TVContainer::~TVContainer() {
  // The children lie far apart in memory: those a few steps ahead are fetched while one is freed.
  const std::size_t n = Contents.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(Contents[i + kAhead]);
    delete Contents[i];
  }
}

TVBlock* TVContainer::Add(TVBlock* Block, int Index) {
  plix::ContainerChanged(this);
  // The new child may carry set visibility flags, so the next ResetLastVisible of a parent must
  // not skip this subtree.
  DescendantsHidden = false;
  if (Block) {
    Block->Parent = this;
    // Add and Replace only ever raise this flag. GetAvailableSpaces skips a line's children while
    // it is false, so a missed container would let a page break cut through it.
    if (Block->AsContainer()) HasContainerChild = true;
  }
  // An index that is negative or past the end appends. A nil Block still takes a slot.
  if (Index < 0 || Index >= static_cast<int>(Contents.size()))
    Contents.push_back(Block);
  else
    Contents.insert(Contents.begin() + Index, Block);
  return Block;
}

// Overwrites the slot without freeing the block that stood there, so the caller must hold that one
// already. With an Index outside the list nothing is stored, null comes back and Block stays with
// the caller.
TVBlock* TVContainer::Replace(TVBlock* Block, int Index) {
  if (Index < 0 || Index >= static_cast<int>(Contents.size())) return nullptr;
  plix::ContainerChanged(this);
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
    // A child with DescendantsHidden set has nothing to clear below it, so its subtree is skipped;
    // its own flag is cleared either way. This keeps repeated resets cheap on a large tree.
    if (!b->DescendantsHidden)
      if (TVContainer* c = b->AsContainer()) c->ResetLastVisible();
    b->LastVisible = false;
  }
  DescendantsHidden = true;
}

std::string TVContainer::DumpToString(int Indent) {
  std::string s;
  // Nested containers append to this same string, so their text isn't copied again at each level.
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
      // The slot number keeps positions readable in the dump, and the text fits the 32 bytes even
      // with the longest int.
      std::snprintf(buf, sizeof buf, "<Contents[%3d] = nil>", static_cast<int>(i));
      s += J + buf + kEol + kEol;
    }
  }
  s += DumpFooter(Indent);
}

std::string TVText::WordText() const {
  const auto* chars = dynamic_cast<const TUChars*>(UObject);
  if (!chars || StartIndex < 0 || EndIndex < StartIndex) return {};
  const auto start = static_cast<std::size_t>(StartIndex);
  if (start >= chars->Text.size()) return {};
  // EndIndex is inclusive, so 3 to 5 gives three characters. substr cuts an end that lies past the
  // text.
  return chars->Text.substr(start, static_cast<std::size_t>(EndIndex - StartIndex + 1));
}

void TVText::CalcMetrics(TVDocument* Doc) {
  // SetFont multiplies the font size by this same scale, so dividing the measured pixels by it
  // gives document units again.
  const double div = Doc->MetricsScale();
  // A file block is measured as its bare file name, without Scale and without inner caret
  // positions.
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
  // len is at least 1 here, since the range isn't empty and starts inside the text, so len - 1
  // can't wrap.
  CaretArray.resize(len - 1);
  std::int64_t x = 0;  // a long word at a large size passes the range of int
  // Advances 5, 7 and 6 with Scale 1 and div 2 give carets 2.5 and 6 and a width of 9. The sum
  // stays in whole pixels and is scaled afterwards, so rounding doesn't build up along the word.
  for (std::size_t i = 0; i < len; ++i) {
    // The cast matters where char is signed: a byte above 127 would otherwise index before the
    // table.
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
  // Drops whatever width the space was given before; for an anchor this is the NaturalWidth it
  // already had.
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
  // The blocks must be freed before the trim, which gives back only slabs with no slot in use.
  MainBlock.reset();
  ClearRevisionIntervals();
  plix::TrimBlockPool();  // the layout went whole: the slabs it leaves empty go back
}

void TVDocument::ResizeView(int Width, int Height) {
  Buffer1->Resize(Width, Height);
  Buffer2->Resize(Width, Height);
}

// Swaps the two buffers' roles, so it belongs after a finished drawing. With DrawingIntoFirst
// true, Buffer1 becomes the shown one, View moves to Buffer2 and the flag turns false. Pointers to
// View taken earlier then refer to the shown buffer.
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

// Must run before the CalcMetrics of words and spaces, which read the heights and widths set here
// and the font now selected in MeasureView. Blocks measured earlier keep their old sizes until
// they are measured again.
void TVDocument::SetFont(double Size, const std::string& Name, bool Bold, bool Italic) {
  // The font is measured in pixels at the enlarged size and the results are divided back: size 12
  // with factor 10 is measured at 120, and a height of 140 pixels becomes 14.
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
    // Clearing every metric keeps those of the previous font from being used with this one.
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
  // A blank takes the width of the letter x, not that of the font's own space, so changing this
  // would alter the width of every space in a layout.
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
  // Red goes in the highest byte: R 18, G 52, B 86 give 0x123456.
  return (static_cast<TTrueColor>(Color.R) << 16) | (static_cast<TTrueColor>(Color.G) << 8) |
         static_cast<TTrueColor>(Color.B);
}

// Averages two colours channel by channel. Each value is halved before the addition, so a sum is
// at most 127 + 127 = 254 and can't carry into the next channel. Odd values lose their half: 100
// and 51 give 75, and 255 with 255 gives 254.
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
