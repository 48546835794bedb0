#include "AutoFormatUnit.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "Kelm_SDK_Edit.h"
#include "PelkCompStylesUnit.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"

namespace {

constexpr const char* kStyleNames[] = {"centerhead2", "sidehead0",    "sidehead1",   "sidehead2",    "sidehead3",
                                       "sidehead4",   "sidehead5",    "paragraph",   "caption",      "listitem",
                                       "tabletext",   "tableheader",  "warningtitle", "warningtext", "cautiontitle",
                                       "cautiontext", "notetitle",    "notetext"};
constexpr std::uint8_t kNoStyle = 255;
constexpr int kStyleListItem = 9;

const char* const kHeader = "tableheader";
const std::string kBulletDash = "-";
const std::string kBulletDot = "\xB7";  // "·"

bool IsNotice(const std::string& category) {
  return category == "warning" || category == "caution" || category == "note";
}

bool IsListType(TUListType t) { return t == cuList_Arabic || t == cuList_Symbol; }

// An image with a Source: an illustration block.
bool IsSourcedImage(const TUObject* obj) {
  auto* image = dynamic_cast<const TUImage*>(obj);
  return image && !image->Source.empty();
}

bool IsBlankParagraph(const TUParagraph* p) {
  for (TUFragment* f : p->Fragments) {
    auto* c = dynamic_cast<TUChars*>(f);
    if (!c || !platform::Trim(c->Text).empty()) return false;
  }
  return true;
}

TUCell* FirstCell(const TURow* row) { return row && !row->Cells.empty() ? row->Cells[0] : nullptr; }
TURow* FirstRow(const TUTable* table) { return table && !table->Rows.empty() ? table->Rows[0] : nullptr; }

TUParagraph* FirstParagraph(const TUCell* cell) {
  if (!cell) return nullptr;
  for (TUAreaPart* part : cell->Parts)
    if (auto* p = dynamic_cast<TUParagraph*>(part)) return p;
  return nullptr;
}

// A paragraph of exactly two fragments whose first is an illustration image (the picture and its end run).
bool IsPictureParagraph(const TUAreaPart* part) {
  auto* p = dynamic_cast<const TUParagraph*>(part);
  return p && p->Fragments.Count() == 2 && IsSourcedImage(p->Fragments[0]);
}

// A paragraph of exactly two fragments whose first is a table with a header cell at its top left.
bool IsHeaderTableParagraph(const TUAreaPart* part) {
  auto* p = dynamic_cast<const TUParagraph*>(part);
  if (!p || p->Fragments.Count() != 2) return false;
  auto* t = dynamic_cast<const TUTable*>(p->Fragments[0]);
  const TUCell* cell = FirstCell(FirstRow(t));
  return cell && cell->Category == kHeader;
}

// Whether the paragraph lies in an area's list (a cell's, a document's or a segment's), which can take new ones.
bool InArea(const TUParagraph* p) {
  return p->ParentList && (dynamic_cast<const TUCell*>(p->Parent) || dynamic_cast<const TUDocument*>(p->Parent) ||
                           dynamic_cast<const TUSegment*>(p->Parent));
}

void CloseParagraph(TUParagraph* p, double size, const std::string& font) {
  p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP("", size, font));
}

// The descendants of the content cell as one pass sees them. Removed objects stay listed but are never handed out
// again (their addresses are remembered: no two objects of the snapshot share one).
class TPassList {
 public:
  explicit TPassList(TUCell* cell) : items_(cell->Children()) {}

  std::size_t Size() const { return items_.size(); }
  // nil where an object was removed or is of another class.
  template <class T>
  T* At(std::size_t i) const {
    TUObject* obj = items_[i];
    if (!removed_.empty() && removed_.count(obj)) return nullptr;
    return dynamic_cast<T*>(obj);
  }

  // Takes the objects (none inside another) out of their owners and of the list, with all their descendants, and
  // frees them; each owner's list is passed over once.
  void Remove(const std::vector<TUObject*>& objs) {
    for (TUObject* obj : objs) {
      obj->AddChildren(scratch_);
      removed_.insert(obj);
    }
    removed_.insert(scratch_.begin(), scratch_.end());
    scratch_.clear();
    FreeUObjects(objs);
  }

 private:
  std::vector<TUObject*> items_;
  std::unordered_set<const TUObject*> removed_;
  std::vector<TUObject*> scratch_;
};

// The paragraphs of a cell's parts.
std::vector<TUObject*> ParagraphsOf(const TUCell* cell) {
  std::vector<TUObject*> paragraphs;
  for (TUAreaPart* part : cell->Parts)
    if (dynamic_cast<TUParagraph*>(part)) paragraphs.push_back(part);
  return paragraphs;
}

class TAutoFormat {
 public:
  TAutoFormat(TUCell* content, const TXMLElement* xdata, bool printMode, const std::string& placeholder)
      : content_(content), table_(ContentTable(content)), xdata_(xdata), print_(printMode), placeholder_(placeholder) {}

  void Run(int lastPass) {
    using Pass = void (TAutoFormat::*)(TPassList&);
    const Pass passes[] = {&TAutoFormat::EmptyParagraphs, &TAutoFormat::BlocksApart, &TAutoFormat::EmptyParagraphs,
                           &TAutoFormat::HeadersAndLists, &TAutoFormat::Tables,      &TAutoFormat::Styles,
                           &TAutoFormat::Illustrations};
    for (int k = 0; k < lastPass && k < static_cast<int>(std::size(passes)); ++k) {
      const Pass pass = passes[k];
      // A content table without columns is passed over.
      if (table_ && !table_->Cols.empty()) table_->Cols[0]->Width = CreateTUSize(cuSize_Abs, 640);
      TPassList list(content_);
      (this->*pass)(list);
    }
  }

 private:
  // Passes 1 and 3.
  // A blank paragraph holds only runs, so none lies inside another and all go at once.
  void EmptyParagraphs(TPassList& list) {
    std::vector<TUObject*> blank;
    for (std::size_t i = 0; i < list.Size(); ++i)
      if (auto* p = list.At<TUParagraph>(i); p && IsBlankParagraph(p)) blank.push_back(p);
    list.Remove(blank);
  }

  // Pass 2: each paragraph holds only blocks or only text. The paragraphs a split makes are put into their area
  // after the paragraph they came from once every paragraph is split: one rebuild of each area's list. (A split
  // only moves a paragraph's own fragments, so the order in which paragraphs are split changes nothing.)
  struct TSplit {
    TUParagraph* From;
    std::vector<TUPtr<TUParagraph>> Made;
  };

  void BlocksApart(TPassList& list) {
    std::vector<TSplit> splits;
    for (std::size_t i = 0; i < list.Size(); ++i)
      if (auto* p = list.At<TUParagraph>(i))
        if (std::vector<TUPtr<TUParagraph>> made = SplitParagraph(p); !made.empty())
          splits.push_back({p, std::move(made)});

    std::vector<TUListBase*> lists;  // in the order first met
    std::unordered_set<const TUListBase*> seen;
    std::unordered_map<const TUObject*, TSplit*> after;
    for (TSplit& split : splits) {
      if (seen.insert(split.From->ParentList).second) lists.push_back(split.From->ParentList);
      after[split.From] = &split;
    }
    for (TUListBase* area : lists) {
      std::vector<TUPtr<TUObject>> parts = DetachUObjects(*area, 0, area->Count());
      std::vector<TUPtr<TUObject>> rebuilt;
      rebuilt.reserve(parts.size());
      for (TUPtr<TUObject>& part : parts) {
        const auto made = after.find(part.get());
        rebuilt.push_back(std::move(part));
        if (made != after.end())
          for (TUPtr<TUParagraph>& p : made->second->Made) rebuilt.emplace_back(std::move(p));
      }
      area->Owner()->AddAllTo(*area, std::move(rebuilt));
    }
  }

  enum TKind { kNeither, kBlock, kText };
  static TKind KindOf(const TUFragment* f) {
    if (dynamic_cast<const TUTable*>(f) || IsSourcedImage(f)) return kBlock;
    if (auto* c = dynamic_cast<const TUChars*>(f)) return c->Text.empty() ? kNeither : kText;
    return kText;
  }

  // The fragments up to the first change between block and text stay in p, and so do empty runs and the end run;
  // from the first change on, each stretch of one kind moves into a new paragraph closed by an end run (Arial 13).
  // Answers the new paragraphs in order, attached nowhere.
  static std::vector<TUPtr<TUParagraph>> SplitParagraph(TUParagraph* p) {
    const int last = p->Fragments.Count() - 1;  // the end run
    if (last < 1 || !InArea(p)) return {};
    TKind current = kNeither;
    int first = -1;
    for (int k = 0; k < last && first < 0; ++k) {
      const TKind kind = KindOf(p->Fragments[k]);
      if (kind == kNeither) continue;
      if (current != kNeither && kind != current) first = k;
      else current = kind;
    }
    if (first < 0) return {};

    std::vector<TUPtr<TUObject>> tail = DetachUObjects(p->Fragments, first, last - first);
    std::vector<TUPtr<TUObject>> staying;  // an empty run stays where it is
    std::vector<TUPtr<TUParagraph>> made;
    for (TUPtr<TUObject>& obj : tail) {
      TUPtr<TUFragment> f(static_cast<TUFragment*>(obj.release()));
      const TKind kind = KindOf(f.get());
      if (kind == kNeither) {
        staying.emplace_back(std::move(f));
        continue;
      }
      if (made.empty() || kind != current) {
        if (!made.empty()) CloseParagraph(made.back().get(), 13.0, "Arial");
        made.push_back(TUParagraph::CreateDefault());
        current = kind;
      }
      made.back()->AddTo(made.back()->Fragments, std::move(f));
    }
    CloseParagraph(made.back().get(), 13.0, "Arial");
    if (!staying.empty()) p->AddAllTo(p->Fragments, std::move(staying), p->Fragments.Count() - 1);
    return made;
  }

  // Pass 4.
  // Header rows table by table, each row after the one above it (rows of different tables do not meet).
  void HeadersAndLists(TPassList& list) {
    for (std::size_t i = 0; i < list.Size(); ++i)
      if (auto* t = list.At<TUTable>(i))
        for (int k = 0, n = t->Rows.Count(); k < n; ++k) MarkHeaderRow(t, k);
    for (std::size_t i = 0; i < list.Size(); ++i)
      if (auto* t = list.At<TUTable>(i)) NumberList(t, list);
  }

  static void MarkHeaderRow(const TUTable* table, int index) {
    TURow* row = table->Rows[index];
    bool header = false;
    for (TUCell* cell : row->Cells) header = header || cell->Category == kHeader;
    if (header && index > 0) {
      const TUCell* above = FirstCell(table->Rows[index - 1]);
      header = above && above->Category == kHeader;
    }
    for (TUCell* cell : row->Cells) cell->Category = header ? kHeader : "";
  }

  // The marker of the list row a table is nested in ("" when none).
  static std::string OuterMarker(const TUTable* t) {
    auto* holder = dynamic_cast<TUParagraph*>(t->Parent);
    auto* cell = holder ? dynamic_cast<TUCell*>(holder->Parent) : nullptr;
    auto* row = cell ? dynamic_cast<TURow*>(cell->Parent) : nullptr;
    if (!row || !IsListType(row->ListType)) return {};
    return ParagraphText(FirstParagraph(FirstCell(row)));
  }

  void NumberList(TUTable* t, TPassList& list) {
    const TURow* first = FirstRow(t);
    if (!first || !IsListType(first->ListType)) return;
    const bool numbered = first->ListType == cuList_Arabic;
    std::string marker = OuterMarker(t);
    std::string bullet;
    if (numbered) {
      if (marker == kBulletDash || marker == kBulletDot) marker.clear();
    } else {
      bullet = marker == kBulletDash ? kBulletDot : kBulletDash;
    }
    if (t->Cols.Count() <= 1) return;

    const TStyleAttrs* s = PStls->GetStyles(kStyleListItem);
    int n = 0;
    for (TURow* row : t->Rows) {
      ++n;
      TUCell* cell = FirstCell(row);
      if (!cell) continue;
      list.Remove(ParagraphsOf(cell));

      TUParagraph* p = cell->AddTo(cell->Parts, TUParagraph::CreateDefault());
      p->Style = s->Name;
      p->Margin[cuSide_Left] = 0;
      p->Margin[cuSide_Right] = numbered ? 15.0 : 0;
      p->Margin[cuSide_Top] = s->MarginTop;
      p->Margin[cuSide_Bottom] = s->MarginBottom;
      TUChars* run = p->AddTo(p->Fragments, TUChars::CreateDefault());
      run->Style = s->Name;
      run->Font = numbered ? s->FontName : std::string("Symbol");
      run->Size = s->FontSize;
      const std::string number = platform::IntToStr(n);
      run->Text = numbered ? (marker.empty() ? number : marker + "." + number) : bullet;
      CloseParagraph(p, s->FontSize, s->FontName);
    }
  }

  // Pass 5.
  void Tables(TPassList& list) {
    for (std::size_t i = 0; i < list.Size(); ++i)
      if (auto* t = list.At<TUTable>(i)) FormatTable(t, list);
  }

  static void SetWidth(TUTable* t, int col, TUSize width) {
    if (col < t->Cols.Count()) t->Cols[col]->Width = width;
  }

  void FormatTable(TUTable* t, TPassList& list) {
    TURow* first = FirstRow(t);
    bool borders = false;
    if (IsNotice(t->Category) && t->Cols.Count() == 2 && first) {
      SetWidth(t, 0, CreateTUSize(cuSize_Abs, 2));
      SetWidth(t, 1, CreateTUSize(cuSize_Rel, 450));
      if (TUCell* corner = FirstCell(first)) corner->RowSpan = t->Rows.Count();
      for (TURow* row : t->Rows)
        if (TUCell* cell = FirstCell(row)) list.Remove(ParagraphsOf(cell));
    } else if (first && first->ListType != cuList_None) {
      SetWidth(t, 0, first->ListType == cuList_Symbol ? CreateTUSize(cuSize_Abs, 20) : CreateTUSize(cuSize_Auto, 30));
      SetWidth(t, 1, CreateTUSize(cuSize_Rel, 450));
    } else {
      const TUCell* corner = FirstCell(first);
      borders = corner && corner->Category == kHeader;
    }
    for (TURow* row : t->Rows)
      for (TUCell* cell : row->Cells) {
        const bool header = cell->Category == kHeader;
        cell->Transparent = !header;
        cell->BgColor = header ? CreateTUColor(212, 212, 212) : CreateTUColor(255, 255, 255);
        cell->BorderWidth.fill(1.0);
        cell->BorderStyle.fill(borders ? cuBorder_Solid : cuBorder_None);
      }
  }

  // Pass 6.
  // Cell by cell, every paragraph at its place: a paragraph's style depends on itself, its cell, row and table and
  // the parts beside it, none of which the pass changes for another paragraph, so the order of the cells is free.
  // A paragraph held by no cell gets no style.
  void Styles(TPassList& list) {
    StyleCell(content_);
    for (std::size_t i = 0; i < list.Size(); ++i)
      if (auto* cell = list.At<TUCell>(i)) StyleCell(cell);
  }

  void StyleCell(const TUCell* cell) const {
    for (int k = 0, n = cell->Parts.Count(); k < n; ++k)
      if (auto* p = dynamic_cast<TUParagraph*>(cell->Parts[k])) ApplyStyle(p, StyleFor(p, cell, k));
  }

  // The style of the paragraph at place `at` of its cell.
  std::string StyleFor(const TUParagraph* p, const TUCell* cell, int at) const {
    auto* row = dynamic_cast<TURow*>(cell->Parent);
    auto* table = row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
    const bool firstRow = table && FirstRow(table) == row;
    std::string name;
    const std::string kind = table ? table->Category : std::string();
    if (IsNotice(kind)) {
      name = kind + (firstRow ? "title" : "text");
    } else if (cell->Category == kHeader) {
      name = kHeader;
    } else if (row && row->ListType != cuList_None) {
      name = "listitem";
    } else if (cell == content_) {
      const std::uint8_t index = StyleIndex(p->Style);
      name = index <= 6 ? p->Style : std::string("paragraph");
    } else {
      name = "tabletext";
    }

    // Captions: next to an illustration above or a table with a header below.
    const bool nextToPicture = (at > 0 && IsPictureParagraph(cell->Parts[at - 1])) ||
                               (at + 1 < cell->Parts.Count() && IsHeaderTableParagraph(cell->Parts[at + 1]));
    if (nextToPicture && !p->Fragments.empty()) {
      if (auto* lead = dynamic_cast<TUChars*>(p->Fragments[0])) {
        const std::string text = ParagraphText(p);
        if (p->Style == "caption" || lead->Style == "caption" ||
            text.find(platform::Cp1251FromUtf8(u8"Рисунок")) != std::string::npos ||
            text.find(platform::Cp1251FromUtf8(u8"Таблица")) != std::string::npos)
          name = "caption";
      }
    }
    // The list markers of pass 4 are left alone.
    if (name == "listitem" && row && FirstCell(row) == cell) name = "dnd";
    return name;
  }

  static void ApplyStyle(TUParagraph* p, const std::string& name) {
    if (name.empty() || name == "dnd") return;
    const std::uint8_t index = StyleIndex(name);
    if (index == kNoStyle) return;
    const TStyleAttrs* s = PStls->GetStyles(index);
    p->Style = name;
    p->Indent = s->Indent;
    p->LinesSpacing = s->LinesSpacing;
    p->Margin[cuSide_Left] = s->MarginLeft;
    p->Margin[cuSide_Right] = s->MarginRight;
    p->Margin[cuSide_Top] = s->MarginTop;
    p->Margin[cuSide_Bottom] = s->MarginBottom;
    switch (s->HAlign) {
      case 0: p->HAlign = cuHAlign_Left; break;
      case 1: p->HAlign = cuHAlign_Right; break;
      case 2: p->HAlign = cuHAlign_Center; break;
      case 3: p->HAlign = cuHAlign_Justify; break;
      default: break;
    }
    if (IsPictureParagraph(p)) p->HAlign = cuHAlign_Center;
    const bool caption = name == "caption";
    for (TUFragment* f : p->Fragments) {
      auto* c = dynamic_cast<TUChars*>(f);
      if (!c) continue;
      if (!platform::SameText(c->Font, "SYMBOL") && !platform::SameText(c->Font, "WINGDINGS")) c->Font = s->FontName;
      c->Size = s->FontSize;
      const bool link = !c->Link.empty();
      if (!link) c->Color = StyleColor(s);
      if (caption) {
        c->Bold = s->Bold;
        c->Italic = s->Italic;
        if (!link) c->Underline = s->Underline;
      }
      c->Style = name;
    }
  }

  // Pass 7.
  void Illustrations(TPassList& list) {
    if (!xdata_ || (!print_ && placeholder_.empty())) return;
    const TXMLElement* illustrations = xdata_->GetFItems(3);
    // The first illustration of each id.
    std::unordered_map<std::string, const TXMLElement*> byId;
    for (int k = 0, n = illustrations ? illustrations->GetFCount() : 0; k < n; ++k)
      byId.emplace(illustrations->GetFItems(k)->GetFAttr("id"), illustrations->GetFItems(k));
    for (std::size_t i = 0; i < list.Size(); ++i) {
      auto* image = list.At<TUImage>(i);
      if (!image || image->Source.empty() || image->SourceType != "illustration") continue;
      const std::size_t dash = image->Source.find('-');
      if (dash == std::string::npos) continue;  // no illustration reference: passed over
      const std::string id = image->Source.substr(0, dash);
      const auto known = byId.find(id);
      if (known == byId.end()) continue;
      const TXMLElement* found = known->second;

      int mode = 0;
      if (!platform::TryStrToInt(found->GetFAttr(print_ ? "printprops" : "browseprops"), mode)) mode = 0;
      image->Category = platform::IntToStr(mode);
      image->Link = "X" + found->GetFAttr("id");
      switch (mode) {
        case 0: image->Width = CreateTUSize(cuSize_Rel, 450); break;
        case 1:
          image->Width = CreateTUSize(cuSize_Auto, 100);
          if (!print_) {
            TUFile* file = image->File ? image->File.get() : image->SetChild(image->File, TUFile::CreateDefault());
            file->Name = placeholder_;
            file->AbsPath = true;
          }
          break;
        case 2: image->Width = CreateTUSize(cuSize_Auto, 100); break;
        default: break;
      }
    }
  }

  TUCell* content_;
  TUTable* table_;
  const TXMLElement* xdata_;
  bool print_;
  std::string placeholder_;
};

}  // namespace

std::uint8_t StyleIndex(std::string_view Name) {
  for (std::size_t i = 0; i < std::size(kStyleNames); ++i)
    if (Name == kStyleNames[i]) return static_cast<std::uint8_t>(i);
  return kNoStyle;
}

std::string ParagraphText(const TUParagraph* Paragraph) {
  if (!Paragraph) return {};
  std::string text;
  for (TUFragment* f : Paragraph->Fragments)
    if (auto* c = dynamic_cast<TUChars*>(f)) text += c->Text;
  return platform::Trim(text);
}

void CommaSplit(std::string_view Text, std::vector<std::string>& List, bool Unique) {
  // With Unique, the pieces List holds are kept case-folded in a set, so each piece is looked up once.
  std::unordered_set<std::string> known;
  if (Unique) {
    known.reserve(List.size() + static_cast<std::size_t>(std::count(Text.begin(), Text.end(), ',')) + 1);
    for (const std::string& s : List) known.insert(platform::LowerCase(s));
  }
  std::size_t start = 0;
  while (start <= Text.size()) {
    std::size_t comma = Text.find(',', start);
    if (comma == std::string_view::npos) comma = Text.size();
    std::string piece = platform::Trim(Text.substr(start, comma - start));
    if (!piece.empty() && (!Unique || known.insert(platform::LowerCase(piece)).second))
      List.push_back(std::move(piece));
    start = comma + 1;
  }
}

TUCell* FindContentCell(TUDocument* Doc) {
  if (!Doc) return nullptr;
  for (TUObject* obj : Doc->Children())
    if (auto* cell = dynamic_cast<TUCell*>(obj); cell && cell->Category == "content") return cell;
  return nullptr;
}

TUTable* ContentTable(const TUCell* ContentCell) {
  auto* row = ContentCell ? dynamic_cast<TURow*>(ContentCell->Parent) : nullptr;
  return row ? dynamic_cast<TUTable*>(row->Parent) : nullptr;
}

void AutoFormatThrough(int LastPass, TUDocument* Doc, const TXMLElement* XData, bool PrintMode,
                       const std::string& PlaceholderFile) {
  TUCell* content = FindContentCell(Doc);
  if (!content) return;
  TAutoFormat(content, XData, PrintMode, PlaceholderFile).Run(LastPass);
}

void AutoFormat(TUDocument* Doc, const TXMLElement* XData, bool PrintMode, const std::string& PlaceholderFile) {
  AutoFormatThrough(7, Doc, XData, PrintMode, PlaceholderFile);
}
