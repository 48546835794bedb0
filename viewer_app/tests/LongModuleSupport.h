// A long generated data module for the preparation's tests and benchmarks: every kind of content the auto-format
// passes and the screen preparation treat, mixed by a fixed pseudo-random sequence so that the same size always gives
// the same document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PrepareTestSupport.h"

namespace prep_test {

struct LongModule {
  Module M;
  std::unique_ptr<TXMLElement> XData;  // "illustrations" at position 3: ILL0 to ILL9 with every size mode
};

inline LongModule MakeLongModule(int items, std::uint32_t seed = 12345) {
  LongModule lm{NewModule(1), Root("document")};
  for (const char* name : {"structure", "multimedia", "tables", "illustrations", "changes"}) Element(lm.XData.get(), name);
  const char* modes[] = {"0", "1", "2", "7", ""};
  for (int k = 0; k < 10; ++k)
    Element(lm.XData->GetFItems(3), "illustration",
            {{"id", "ILL" + std::to_string(k)}, {"browseprops", modes[k % 5]}, {"printprops", modes[(k + 2) % 5]}});

  std::uint32_t state = seed;
  auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  KelmBuilder b;
  TUCell* content = lm.M.content;
  const char* headings[] = {"centerhead2", "sidehead0", "sidehead1", "sidehead2", "sidehead3", "sidehead4",
                            "sidehead5", "paragraph", "caption", "tabletext"};
  auto illustration = [&](TUParagraph* p) {
    const std::uint32_t id = next(12);  // 10 and 11 name no illustration
    Illustration(p, "ILL" + std::to_string(id) + (next(8) == 0 ? "" : "-" + std::to_string(id)),
                 "pic" + std::to_string(id) + ".png", next(6) == 0 ? "other" : "illustration");
  };
  auto listTable = [&](TUCell* cell, int rows, TUListType type) {
    TUTable* t = TableIn(cell, rows, 2);
    for (TURow* row : t->Rows) row->ListType = type;
    return t;
  };
  for (int i = 0; i < items; ++i) {
    switch (next(12)) {
      case 0: {  // a heading, some with a picture category
        TUParagraph* p = Para(content, headings[next(10)], "Heading " + std::to_string(i));
        if (next(3) == 0) p->Category = "pic" + std::to_string(next(3));
        p->Margin[cuSide_Top] = next(5);
        break;
      }
      case 1:  // blank: a blank run, no fragment at all, or an end run only
        if (next(3) == 0) {
          b.Paragraph(content, {}, false);
        } else {
          b.Paragraph(content, {next(2) ? "  " : ""});
        }
        break;
      case 2: {  // text, a table, an empty run, text, an illustration, text
        TUParagraph* p = b.Paragraph(content, {"before "});
        TUTable* t = b.Table(p, {{"h1", "h2"}, {"c", "d"}});
        if (next(2)) t->Rows[0]->Cells[0]->Category = "tableheader";
        b.Run(p, "");
        b.Run(p, " after");
        illustration(p);
        if (next(2)) b.Run(p, "tail");
        break;
      }
      case 3: {  // a notice
        const char* kinds[] = {"warning", "caution", "note", "other"};
        TUTable* t = TableIn(content, 1 + static_cast<int>(next(3)), next(4) == 0 ? 3 : 2);
        t->Category = kinds[next(4)];
        t->Style = "notice" + std::to_string(next(2));
        break;
      }
      case 4: {  // a list, some with a list nested in their second item
        TUTable* t = listTable(content, 3, next(2) ? cuList_Arabic : cuList_Symbol);
        if (next(2)) {
          auto* item = static_cast<TUCell*>(t->Rows[1]->Cells[1]);
          TUTable* inner = listTable(item, 2, next(2) ? cuList_Arabic : cuList_Symbol);
          if (next(2)) listTable(inner->Rows[0]->Cells[1], 2, cuList_Symbol);
        }
        break;
      }
      case 5: {  // an illustration and its caption below
        TUParagraph* figure = b.Paragraph(content);
        illustration(figure);
        Para(content, next(2) ? "caption" : "paragraph", Cp(next(2) ? u8"Рисунок 1" : u8"Вид сбоку"));
        break;
      }
      case 6: {  // a caption above a table with header rows
        Para(content, "paragraph", Cp(u8"Таблица 2"));
        TUTable* t = TableIn(content, 3, 2);
        for (int r = 0; r < 3; ++r)
          if (next(2)) t->Rows[r]->Cells[next(2)]->Category = "tableheader";
        break;
      }
      case 7: {  // runs: a link, a symbol font, a field
        TUParagraph* p = b.Paragraph(content, {"plain "});
        kelm_test::RunStyle link;
        link.Link = "LINK:" + std::to_string(i);
        link.Color = CreateTUColor(0, 0, 255);
        b.Run(p, "link", link);
        kelm_test::RunStyle symbol;
        symbol.Font = next(2) ? "Wingdings" : "SYMBOL";
        b.Run(p, "x", symbol);
        TUChars* field = b.Run(p, "field");
        field->Source = "F" + std::to_string(i);
        field->SourceType = "text";
        field->SourceFlags = 3;
        break;
      }
      default: Para(content, next(4) == 0 ? "sidehead2" : "", "Some text of the body " + std::to_string(i)); break;
    }
  }
  return lm;
}

// The document as markup text.
inline std::string MarkupOf(TUDocument* doc) {
  platform::TMemoryStream stream;
  doc->SaveToStream(stream, cuKelmFormat_SGM);
  return stream.Bytes();
}

// FNV-1a over the bytes.
inline std::uint64_t Digest(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace prep_test
