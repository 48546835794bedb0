#include "Plix_SDK_PageBreaks.h"

#include <algorithm>
#include <cmath>

namespace {

using TSpaceList = decltype(TVContainer::AvailableSpaces);

// More pages than any printer takes: a page size this small against its document ends in one last page that holds
// the rest.
constexpr double kMaxPages = 1.0e6;

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0; }

// Takes the open span (A, B) out of the closed intervals: an interval that overlaps it is cut, one that contains
// it split in two; the span's ends stay allowed.
void RemoveSpan(TSpaceList& List, double A, double B) {
  if (!(A < B)) return;
  // The intervals are sorted and apart, so their ends increase: the ones the span overlaps are consecutive, from
  // the first that ends beyond A up to the last that starts before B.
  // A walk over an area cuts near the end of the list, which it has just built: the last interval is tried first.
  const std::size_t n = List.size();
  auto first = n >= 2 && List[n - 2].End <= A ? List.end() - (A < List.back().End ? 1 : 0)
                                              : std::upper_bound(List.begin(), List.end(), A,
                                                                 [](double a, const TAvailableSpace& s) {
                                                                   return a < s.End;
                                                                 });
  auto last = first;
  while (last != List.end() && last->Start < B) ++last;
  if (first == last) return;
  const double start = first->Start, end = (last - 1)->End;
  if (last - first == 1) {
    // One interval overlapped: it is cut or split in place.
    TAvailableSpace& s = *first;
    if (start <= A && B <= end) {
      s.End = A;
      List.insert(first + 1, TAvailableSpace{B, end});
    } else if (start <= A) {
      s.End = A;
    } else if (B <= end) {
      s.Start = B;
    } else {
      List.erase(first);
    }
    return;
  }
  // Several overlapped: the first keeps what lies before the span, the last what lies after it, and those between
  // go.
  auto keep = first;
  if (start <= A) (keep++)->End = A;
  if (B <= end) *(keep++) = TAvailableSpace{B, end};
  List.erase(keep, last);
}

bool IsPictureOrAttachment(const TUObject* Obj) {
  return dynamic_cast<const TUImage*>(Obj) != nullptr || dynamic_cast<const TUAttach*>(Obj) != nullptr;
}

// Breaks from Start to Extent at fixed steps: at most the page count Ceil gives, never an empty last page.
void FixedSteps(TPageBreaks& Breaks, double Extent, double Page) {
  const double start = Breaks.back();
  const double pages = std::ceil((Extent - start) / Page);
  const double limit = std::min(pages, kMaxPages) + 1;
  const double slack = Page * 1e-9;  // a last step shorter than this is rounding, not a page
  for (double k = 0; k < limit && Breaks.back() < Extent; ++k) {
    double v = std::min(Extent, Breaks.back() + Page);
    if (Extent - v <= slack) v = Extent;
    if (!(v > Breaks.back())) break;
    Breaks.push_back(v);
  }
  if (Breaks.back() < Extent) Breaks.push_back(Extent);
}

// Keeps the first From breaks that lie below Extent (at least the leading 0).
void KeepLeading(TPageBreaks& Breaks, int From, double Extent) {
  const std::size_t keep = static_cast<std::size_t>(std::clamp(From, 0, static_cast<int>(Breaks.size())));
  Breaks.resize(keep);
  while (Breaks.size() > 1 && !(Breaks.back() < Extent)) Breaks.pop_back();
  if (Breaks.empty() || Breaks.front() != 0) Breaks.assign(1, 0.0);
}

void OnePage(TPageBreaks& Breaks, double Extent) { Breaks = {0.0, PositiveFinite(Extent) ? Extent : 0.0}; }

}  // namespace

void GetAvailableSpaces(TVContainer* Container, double EdgeSpace, bool Anywhere) {
  if (!Container) return;
  auto& list = Container->AvailableSpaces;
  const double h = Container->Height;
  // The first interval of the last pass is kept for the whole span most kinds start from.
  list.resize(std::min<std::size_t>(list.size(), 1));
  auto whole = [&](double Start, double End) {
    if (list.empty())
      list.push_back(TAvailableSpace{Start, End});
    else
      list.front() = TAvailableSpace{Start, End};
  };
  switch (Container->Kind) {
    case cvBlock_UBlock:
      if (Anywhere) {
        whole(0, h);
      } else if (!IsPictureOrAttachment(Container->UObject) && EdgeSpace > 0 && std::isfinite(EdgeSpace)) {
        if (2 * EdgeSpace >= h) {
          whole(0, h);
        } else {
          whole(0, EdgeSpace);
          list.push_back(TAvailableSpace{h - EdgeSpace, h});
        }
      } else {
        list.clear();
      }
      return;
    case cvBlock_UCell:
    case cvBlock_UTable:
    case cvBlock_Line:
    case cvBlock_Main: break;
    default: list.clear(); return;
  }
  whole(0, h);
  if (Container->Kind == cvBlock_Line && Container->LineInfo)
    RemoveSpan(list, Container->LineInfo->TextTop, Container->LineInfo->TextTop + Container->LineInfo->TextHeight);
  if (Container->Kind == cvBlock_Line && !Container->HasContainerChild) return;
  const auto& contents = Container->Contents;
  for (std::size_t k = 0; k < contents.size(); ++k) {
    // A long area's children lie far apart in memory: the ones a few steps ahead are fetched meanwhile.
    if (k + 8 < contents.size() && contents[k + 8]) {
      const char* ahead = reinterpret_cast<const char*>(contents[k + 8]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
      __builtin_prefetch(ahead + 192);
    }
    TVBlock* b = contents[k];
    TVContainer* child = b ? b->AsContainer() : nullptr;
    if (!child) continue;
    GetAvailableSpaces(child, EdgeSpace, Anywhere);
    const double y = child->Y;
    const auto& cl = child->AvailableSpaces;
    if (cl.empty()) {
      RemoveSpan(list, y, y + child->Height);
      continue;
    }
    RemoveSpan(list, y, y + cl.front().Start);
    for (std::size_t i = 1; i < cl.size(); ++i) RemoveSpan(list, y + cl[i - 1].End, y + cl[i].Start);
    RemoveSpan(list, y + cl.back().End, y + child->Height);
  }
}

double GetNearestSpacePos(const TVContainer* Container, double Y) {
  if (!Container || !(Y >= 0) || Y > Container->Height) return -1;
  const auto& list = Container->AvailableSpaces;
  auto after = std::upper_bound(list.begin(), list.end(), Y,
                                [](double v, const TAvailableSpace& s) { return v < s.Start; });
  if (after != list.begin() && Y <= (after - 1)->End) return Y;
  double best = -1;
  // Only the children that can contain Y are asked (the band index is a cache of the container's children, so
  // the const container lends it).
  const auto [from, to] = const_cast<TVContainer*>(Container)->ChildrenInBand(std::nextafter(Y, -HUGE_VAL),
                                                                              std::nextafter(Y, HUGE_VAL));
  for (std::size_t i = from; i < to; ++i) {
    const TVBlock* b = Container->Contents[i];
    const TVContainer* child = b ? b->AsContainer() : nullptr;
    if (!child || child->AvailableSpaces.empty()) continue;
    const double y0 = child->Y;
    if (Y < y0 || Y > y0 + child->Height) continue;
    const double found = GetNearestSpacePos(child, Y - y0);
    if (found != -1) best = std::max(best, found + y0);
  }
  return best;
}

double GetAvailableY(const TVContainer* Container, double From, double PageHeight, bool Nearest) {
  if (!Container) return From;
  if (!(From >= 0)) From = 0;
  const double height = Container->Height;
  if (!(PageHeight > 0)) return std::min(height, From);
  const double c = From + PageHeight;
  if (c > height) return height;
  const auto& list = Container->AvailableSpaces;
  if (list.empty()) return c;
  if (Nearest) {
    const double n = GetNearestSpacePos(Container, From);
    return n != -1 ? n : c;
  }
  // The last interval that starts at or before the page end.
  auto after = std::upper_bound(list.begin(), list.end(), c,
                                [](double v, const TAvailableSpace& s) { return v < s.Start; });
  if (after == list.begin()) return c;
  return std::max(From, std::min((after - 1)->End, c));
}

void MakePageBreaks(TVDocument* Doc, double PageWidth, double PageHeight, int Mode, double EdgeSpace,
                    TPageBreaks& HBreaks, TPageBreaks& VBreaks, int FromH, int FromV) {
  if (!Doc || !Doc->MainBlock) return;
  if (Mode < 1 || Mode > 3) return;
  TVContainer* main = Doc->MainBlock.get();
  const double w = main->Width, h = main->Height;

  if (!PositiveFinite(w) || !PositiveFinite(PageWidth)) {
    OnePage(HBreaks, w);
  } else {
    KeepLeading(HBreaks, FromH, w);
    FixedSteps(HBreaks, w, PageWidth);
  }

  if (!PositiveFinite(h) || !PositiveFinite(PageHeight)) {
    OnePage(VBreaks, h);
    return;
  }
  KeepLeading(VBreaks, FromV, h);
  if (Mode == 1) {
    FixedSteps(VBreaks, h, PageHeight);
    return;
  }
  GetAvailableSpaces(main, EdgeSpace, Mode == 3);
  // Every two steps advance at least one page, so this bound is never reached by a sound tree.
  const double pages = std::ceil((h - VBreaks.back()) / PageHeight);
  const double limit = 2 * std::min(pages, kMaxPages) + 4;
  for (double k = 0; k < limit; ++k) {
    const double p = VBreaks.back();
    double v = GetAvailableY(main, p, PageHeight, false);
    if (v == p) {
      v = GetAvailableY(main, p, PageHeight, true);
      if (!(v > p)) v = std::min(h, p + PageHeight);
    }
    if (!(v > p)) v = std::min(h, p + PageHeight);
    VBreaks.push_back(v);
    if (v >= h) break;
  }
  if (VBreaks.back() < h) VBreaks.push_back(h);
}
