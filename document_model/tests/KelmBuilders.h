// Test builders for document trees: documents, paragraphs, runs, blocks, tables with spans, absolutes.
//
//   auto doc = kelm_test::NewDocument();
//   kelm_test::KelmBuilder b(doc.get());             // identifiers from doc->NewID()
//   TUParagraph* p = b.Paragraph(doc.get(), {"Hello ", "world"});   // two runs and the end-of-paragraph run
//   TUTable* t = b.Table(b.Paragraph(doc.get()), {{"a", "b"}, {"c", "d"}});
//   kelm_test::Span(t, 0, 0, 1, 2);                  // first cell covers two columns; the covered cell stays
//   TUImage* img = b.Media<TUImage>(p, "pic.png", 1); // inserted before the second run
//
// Every object is made by CreateDefault and attached with its owner's AddTo, as the system's own builders do.
// Position -1 appends, except that paragraph content (runs, blocks, tables) goes before the end-of-paragraph run when
// the paragraph already ends with one; other positions insert there.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Kelm_SDK_Kelm.h"

namespace kelm_test {

// Character attributes of a run made by the builders.
struct RunStyle {
  std::string Font = "Arial";
  double Size = 16;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TUColor Color{};
  std::string Style;
  std::string Link;
};

inline const std::string kEndOfParagraph = "\r";

inline TUPtr<TUDocument> NewDocument(std::string folder = {}) {
  TUPtr<TUDocument> doc = TUDocument::CreateDefault();
  doc->Folder = std::move(folder);
  return doc;
}

// The texts of a paragraph's runs joined, without the end-of-paragraph run; every block counts as one "#".
inline std::string ParagraphText(const TUParagraph* p) {
  std::string text;
  for (TUFragment* f : p->Fragments) {
    if (auto* c = dynamic_cast<TUChars*>(f)) {
      if (c->Text != kEndOfParagraph) text += c->Text;
    } else {
      text += '#';
    }
  }
  return text;
}

// Makes the cell at (row, col) cover rowSpan rows and colSpan columns; the covered cells stay in their rows.
inline TUCell* Span(TUTable* table, int row, int col, int rowSpan, int colSpan) {
  TUCell* cell = table->GetCell(row, col);
  cell->RowSpan = rowSpan;
  cell->ColSpan = colSpan;
  return cell;
}

class KelmBuilder {
 public:
  // Identifiers come from idSource->NewID() when it is given, else stay "0".
  explicit KelmBuilder(TUDocument* idSource = nullptr) : ids_(idSource) {}

  // A new object of class T by CreateDefault, with the next identifier.
  template <class T>
  TUPtr<T> New() const {
    TUPtr<T> obj = T::CreateDefault();
    if (ids_) obj->ID = ids_->NewID();
    return obj;
  }

  // Runs ---------------------------------------------------------------------------------------------------------
  TUChars* Run(TUParagraph* p, std::string text, const RunStyle& style = {}, int index = -1) const {
    TUChars* c = p->AddTo(p->Fragments, New<TUChars>(), ContentIndex(p, index));
    c->Font = style.Font;
    c->Size = style.Size;
    c->Bold = style.Bold;
    c->Italic = style.Italic;
    c->Underline = style.Underline;
    c->Color = style.Color;
    c->Style = style.Style;
    c->Link = style.Link;
    c->Text = std::move(text);
    return c;
  }
  // Appends the end-of-paragraph run.
  TUChars* EndRun(TUParagraph* p, const RunStyle& style = {}) const {
    return Run(p, kEndOfParagraph, style, p->Fragments.Count());
  }

  // Paragraphs: one run per text, then (unless endRun is false) the end-of-paragraph run ----------------------------
  TUParagraph* Paragraph(TUDocument* doc, std::initializer_list<std::string_view> runs = {}, bool endRun = true,
                         int index = -1) const {
    return Fill(doc->AddTo(doc->Parts, New<TUParagraph>(), index), runs, endRun);
  }
  TUParagraph* Paragraph(TUCell* cell, std::initializer_list<std::string_view> runs = {}, bool endRun = true,
                         int index = -1) const {
    return Fill(cell->AddTo(cell->Parts, New<TUParagraph>(), index), runs, endRun);
  }
  TUParagraph* Paragraph(TUSegment* seg, std::initializer_list<std::string_view> runs = {}, bool endRun = true,
                         int index = -1) const {
    return Fill(seg->AddTo(seg->Objects, New<TUParagraph>(), index), runs, endRun);
  }

  // Blocks --------------------------------------------------------------------------------------------------------
  // A media block (TUImage, TUVideo, TUAttach, TUEquation, TUACIS, TUVRML) with its file; no file for an empty name.
  template <class T = TUImage>
  T* Media(TUParagraph* p, std::string fileName, int index = -1) const {
    T* block = p->AddTo(p->Fragments, New<T>(), ContentIndex(p, index));
    AttachFile(block, std::move(fileName));
    return block;
  }
  template <class T = TUImage>
  TUPtr<T> NewMedia(std::string fileName) const {
    TUPtr<T> block = New<T>();
    AttachFile(block.get(), std::move(fileName));
    return block;
  }
  TUControl* Control(TUParagraph* p, std::string type,
                     const std::vector<std::pair<std::string, std::string>>& params = {},
                     const std::vector<std::string>& files = {}, int index = -1) const {
    TUControl* control = p->AddTo(p->Fragments, New<TUControl>(), ContentIndex(p, index));
    control->Type = std::move(type);
    for (const auto& [name, value] : params) {
      TUControlParam* param = control->AddTo(control->Params, New<TUControlParam>());
      param->Name = name;
      param->Value = value;
    }
    for (const std::string& name : files) control->AddTo(control->Files, New<TUFile>())->Name = name;
    return control;
  }

  // Tables --------------------------------------------------------------------------------------------------------
  // rows x cols cells of automatic-width columns; every cell holds one paragraph with only its end run.
  TUTable* Table(TUParagraph* p, int rows, int cols, int index = -1) const {
    TUTable* table = p->AddTo(p->Fragments, New<TUTable>(), ContentIndex(p, index));
    for (int c = 0; c < cols; ++c) table->AddTo(table->Cols, New<TUCol>());
    for (int r = 0; r < rows; ++r) {
      TURow* row = table->AddTo(table->Rows, New<TURow>());
      for (int c = 0; c < cols; ++c) Paragraph(row->AddTo(row->Cells, New<TUCell>()));
    }
    return table;
  }
  // One row per inner list; each text becomes one run of its cell's paragraph (an empty text gives no run). The
  // column count is the longest row's; shorter rows are filled with empty cells.
  TUTable* Table(TUParagraph* p, const std::vector<std::vector<std::string>>& texts, int index = -1) const {
    std::size_t cols = 0;
    for (const auto& row : texts) cols = std::max(cols, row.size());
    TUTable* table = Table(p, static_cast<int>(texts.size()), static_cast<int>(cols), index);
    for (std::size_t r = 0; r < texts.size(); ++r)
      for (std::size_t c = 0; c < texts[r].size(); ++c)
        if (!texts[r][c].empty()) {
          auto* para = static_cast<TUParagraph*>(table->GetCell(static_cast<int>(r), static_cast<int>(c))->Parts[0]);
          Run(para, texts[r][c], {}, 0);
        }
    return table;
  }

  // A block placed in a cell.
  TUAbsolute* Absolute(TUCell* cell, TUPtr<TUBlock> block, TUAnchorType anchor = cuAnchor_LeftTop, double x = 0,
                       double y = 0) const {
    TUAbsolute* abs = cell->AddTo(cell->Absolutes, New<TUAbsolute>());
    abs->Anchor = anchor;
    abs->AbsX = x;
    abs->AbsY = y;
    abs->SetChild(abs->Block, std::move(block));
    return abs;
  }

 private:
  // -1: before a closing end-of-paragraph run, else at the end.
  static int ContentIndex(const TUParagraph* p, int index) {
    if (index != -1 || p->Fragments.empty()) return index;
    auto* last = dynamic_cast<TUChars*>(p->Fragments.Last());
    return last && last->Text == kEndOfParagraph ? p->Fragments.Count() - 1 : index;
  }
  TUParagraph* Fill(TUParagraph* p, std::initializer_list<std::string_view> runs, bool endRun) const {
    for (std::string_view text : runs) Run(p, std::string(text));
    if (endRun) EndRun(p);
    return p;
  }
  template <class T>
  void AttachFile(T* block, std::string fileName) const {
    if (fileName.empty()) return;
    block->SetChild(block->File, New<TUFile>())->Name = std::move(fileName);
  }

  TUDocument* ids_;
};

}  // namespace kelm_test
