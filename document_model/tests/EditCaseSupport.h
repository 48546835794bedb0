// A compact notation for tables of editing cases, built on KelmBuilders.h.
//
// Content is written as C++ values, never as text to be parsed:
//   Doc content = {{T("ab"), B("cd")}, {}, {Field("12", 3), Blk()}};   // three paragraphs; each gets its end run
//   At caret{0, 1, 1};                                                  // paragraph 0, fragment 1, index 1
// and results are compared as pictures: runs joined by "|", paragraphs by " / ", the end run "^", a block "#", a
// run's attributes in braces before its text ("b" bold, "i" italic, "s12" size 12 when not 16, "f3" a field run
// with its flags), the caret "@" where it stands:
//   "ab|{b}c@d|^ /  ^ / {f3}12|#|^"
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Platform_Numbers.h"

namespace kelm_test {

// One fragment of a case: a run with a few attributes, an image block or an empty one-cell table.
struct Frag {
  std::string Text;
  bool Bold = false;
  bool Italic = false;
  double Size = 16;
  int Flags = 0;       // field flags; a field run carries Source "F1"
  bool Field = false;  // a field run
  char Block = 0;      // 'i' an image, 't' a one-cell table holding Text as its run
};

inline Frag T(std::string text) { return Frag{std::move(text)}; }
inline Frag B(std::string text) {
  Frag f{std::move(text)};
  f.Bold = true;
  return f;
}
inline Frag Sized(std::string text, double size) {
  Frag f{std::move(text)};
  f.Size = size;
  return f;
}
inline Frag Field(std::string text, int flags) {
  Frag f{std::move(text)};
  f.Field = true;
  f.Flags = flags;
  return f;
}
inline Frag Blk() {
  Frag f;
  f.Block = 'i';
  return f;
}
inline Frag Tbl(std::string text) {
  Frag f{std::move(text)};
  f.Block = 't';
  return f;
}

using Para = std::vector<Frag>;
using Doc = std::vector<Para>;

// A place in an area: paragraph, fragment within it, character index.
struct At {
  int Para = 0;
  int Frag = 0;
  int Index = 0;
};

inline RunStyle StyleOf(const Frag& f) {
  RunStyle s;
  s.Bold = f.Bold;
  s.Size = f.Size;
  s.Italic = f.Italic;
  return s;
}

// Adds the fragments of one paragraph of a case.
inline void FillParagraph(const KelmBuilder& b, TUParagraph* p, const Para& frags) {
  for (const Frag& f : frags) {
    if (f.Block == 'i') {
      b.Media<TUImage>(p, "pic.png");
    } else if (f.Block == 't') {
      b.Table(p, {{f.Text}});
    } else {
      TUChars* c = b.Run(p, f.Text, StyleOf(f));
      if (f.Field) {
        c->Source = "F1";
        c->SourceType = "Date";
        c->SourceFlags = f.Flags;
      }
    }
  }
}

// Builds the paragraphs of a case into an area; the last paragraph lacks its end run when lastEnd is false.
template <class Area>
void BuildParas(const KelmBuilder& b, Area* area, const Doc& content, bool lastEnd = true) {
  for (std::size_t i = 0; i < content.size(); ++i) {
    TUParagraph* p = b.Paragraph(area, {}, false);
    FillParagraph(b, p, content[i]);
    if (lastEnd || i + 1 < content.size()) b.EndRun(p);
  }
}

inline TUParagraph* ParaAt(const TUListBase& area, int index) {
  return dynamic_cast<TUParagraph*>(area.ObjectAt(index));
}

inline TUFragment* FragAt(const TUListBase& area, At at) { return ParaAt(area, at.Para)->Fragments[at.Frag]; }

inline std::unique_ptr<TUCursorPos> CaretAt(TUDocument* doc, const TUListBase& area, At at) {
  return TUEdit::CreateTUCursorPos(doc, FragAt(area, at), at.Index, cuCursorPos_Text);
}

inline TUSelection RangeOf(TUDocument* doc, const TUListBase& area, At start, At end) {
  TUSelection s;
  s.UDocument = doc;
  s.Kind = cuSelection_Range;
  s.StartFragment = FragAt(area, start);
  s.StartIndex = start.Index;
  s.EndFragment = FragAt(area, end);
  s.EndIndex = end.Index;
  return s;
}

inline std::string FragPicture(const TUFragment* f, const TUCursorPos* caret) {
  const bool caretHere = caret && caret->Kind == cuCursorPos_Text && caret->Fragment == f;
  auto* c = dynamic_cast<const TUChars*>(f);
  if (!c) return std::string(caretHere ? "@" : "") + "#";
  std::string tags;
  if (c->Bold) tags += "b";
  if (c->Italic) tags += "i";
  if (c->Size != 16) tags += "s" + platform::FloatToStr(c->Size);
  if (!c->Source.empty()) tags += "f" + std::to_string(c->SourceFlags);
  std::string text = c->Text == kEndOfParagraph ? "^" : c->Text;
  if (caretHere)
    text.insert(std::min<std::size_t>(static_cast<std::size_t>(std::max(caret->Index, 0)), text.size()), "@");
  return (tags.empty() ? "" : "{" + tags + "}") + text;
}

inline std::string ParaPicture(const TUParagraph* p, const TUCursorPos* caret) {
  std::string s;
  for (const TUFragment* f : p->Fragments) {
    if (!s.empty()) s += '|';
    s += FragPicture(f, caret);
  }
  return s;
}

// The picture of an area (a document's or cell's Parts, a segment's Objects); a block of a segment shows as "#".
inline std::string Picture(const TUListBase& area, const TUCursorPos* caret = nullptr) {
  std::string s;
  for (int i = 0; i < area.Count(); ++i) {
    if (i) s += " / ";
    if (auto* p = dynamic_cast<const TUParagraph*>(area.ObjectAt(i)))
      s += ParaPicture(p, caret);
    else
      s += "#";
  }
  return s;
}

// The identifiers of the document's objects that more than one object carries.
inline std::vector<std::string> DuplicateIDs(TUDocument* doc) {
  std::vector<std::string> ids, dups;
  for (TUObject* o : doc->Children()) ids.push_back(o->ID);
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 1; i < ids.size(); ++i)
    if (ids[i] == ids[i - 1] && (dups.empty() || dups.back() != ids[i])) dups.push_back(ids[i]);
  return dups;
}

}  // namespace kelm_test
