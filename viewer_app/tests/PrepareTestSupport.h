// Small data-module documents for the preparation tests: a document whose one-column table holds the content cell.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../document_model/tests/KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Platform_Text.h"
#include "XMLUnit.h"

namespace prep_test {

using kelm_test::KelmBuilder;

inline std::string Cp(std::u8string_view s) { return platform::Cp1251FromUtf8(s); }

struct Module {
  TUPtr<TUDocument> doc;
  TUTable* table = nullptr;  // the content table
  TUCell* content = nullptr;
};

// A document holding a table of `cols` columns whose first cell is the (empty) content cell.
inline Module NewModule(int cols = 1) {
  Module m;
  m.doc = kelm_test::NewDocument("folder");
  KelmBuilder b;
  m.table = b.Table(b.Paragraph(m.doc.get()), 1, cols);
  m.content = m.table->GetCell(0, 0);
  m.content->Category = "content";
  FreeUObject(m.content->Parts[0]);
  return m;
}

// A paragraph of the given style with one run and its end run.
inline TUParagraph* Para(TUCell* cell, std::string style, std::string text) {
  KelmBuilder b;
  TUParagraph* p = b.Paragraph(cell, {text});
  p->Style = std::move(style);
  return p;
}

// A table of rows x cols in a new paragraph of the cell; cell (r, c) holds the text "r.c" unless empty is set.
inline TUTable* TableIn(TUCell* cell, int rows, int cols, bool empty = false) {
  KelmBuilder b;
  TUTable* t = b.Table(b.Paragraph(cell), rows, cols);
  if (!empty)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        b.Run(static_cast<TUParagraph*>(t->GetCell(r, c)->Parts[0]), std::to_string(r) + "." + std::to_string(c));
  return t;
}

// An illustration picture: an image whose Source names the illustration.
inline TUImage* Illustration(TUParagraph* p, std::string source, std::string file = "pic.png",
                             std::string sourceType = "illustration") {
  KelmBuilder b;
  TUImage* image = b.Media<TUImage>(p, std::move(file));
  image->Source = std::move(source);
  image->SourceType = std::move(sourceType);
  return image;
}

// The fragments of a paragraph: run texts, "[T]" for a table, "[I]" for an image, "[B]" for another block and "$"
// for the end run, joined by "|".
inline std::string Form(const TUParagraph* p) {
  std::string form;
  for (TUFragment* f : p->Fragments) {
    if (!form.empty()) form += "|";
    if (TUEdit::IsEop(f))
      form += "$";
    else if (auto* c = dynamic_cast<TUChars*>(f))
      form += c->Text;
    else if (dynamic_cast<TUTable*>(f))
      form += "[T]";
    else if (dynamic_cast<TUImage*>(f))
      form += "[I]";
    else
      form += "[B]";
  }
  return form;
}

inline std::vector<std::string> Forms(const TUCell* cell) {
  std::vector<std::string> forms;
  for (TUAreaPart* part : cell->Parts) forms.push_back(Form(static_cast<TUParagraph*>(part)));
  return forms;
}

// The texts of a cell's paragraphs (runs only, end runs left out), joined by "+".
inline std::string CellText(const TUCell* cell) {
  std::string text;
  for (TUAreaPart* part : cell->Parts) {
    if (!text.empty()) text += "+";
    text += kelm_test::ParagraphText(static_cast<TUParagraph*>(part));
  }
  return text;
}

// An XML element with attributes, appended to parent (or a new root when parent is nil).
inline TXMLElement* Element(TXMLElement* parent, std::string name,
                            std::vector<std::pair<std::string, std::string>> attrs = {}) {
  TXMLElement* e = parent->AddItem();
  e->SetFElementName(name);
  for (const auto& [k, v] : attrs) e->SetFAttr(k, v);
  return e;
}

inline std::unique_ptr<TXMLElement> Root(std::string name) {
  auto e = std::make_unique<TXMLElement>();
  e->SetFElementName(name);
  return e;
}

}  // namespace prep_test
