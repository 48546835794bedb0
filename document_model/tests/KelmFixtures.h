// Ready-made documents for tests and benchmarks that need whole trees rather than a few objects.
//
//   TUPtr<TUDocument> doc = kelm_test::FullDocument();   // every element kind, most attributes off their defaults
//   TUPtr<TUSegment> seg = kelm_test::FullSegment();     // a segment with paragraphs, a table and blocks
//   TUPtr<TUDocument> big = kelm_test::LargeDocument(10000);  // generated: runs, and a table every tenth paragraph
//
// The trees are built the way the system builds content (CreateDefault, NewID, AddTo) and hold nothing that
// changes when written and read back: no control characters other than character 10 in texts, no control without
// a type, no row lower than 5, no absolute without a block.
#pragma once

#include <string>

#include "KelmBuilders.h"
#include "Kelm_SDK_Kelm.h"
#include "Platform_Text.h"

namespace kelm_test {

inline std::string Cp(std::u8string_view utf8) { return platform::Cp1251FromUtf8(utf8); }

// Gives every side of a four-sided array its own value.
template <class T>
TUSideArray<T> Sides(T top, T bottom, T left, T right) {
  return {top, bottom, left, right};
}

// A paragraph of runs that use every character attribute, a field of three runs and the end run.
inline TUParagraph* FullTextParagraph(const KelmBuilder& b, TUParagraph* p) {
  p->Style = "Heading 1";
  p->Indent = 12.5;
  p->Margin = Sides(1.0, 2.0, 0.0, 4.75);
  p->LinesSpacing = 1.15;
  p->Clear = true;
  p->HAlign = cuHAlign_Center;
  p->Revision = "R2";
  p->Category = Cp(u8"Заголовок");
  p->Hint = "A \"quoted\" hint";

  RunStyle bold;
  bold.Font = "Times New Roman";
  bold.Size = 16.0 / 3;  // not exact in 15 digits
  bold.Bold = bold.Italic = bold.Underline = true;
  bold.Color = CreateTUColor(0xC0, 0x0A, 0xFF);
  bold.Style = "Emphasis";
  TUChars* cyr = b.Run(p, Cp(u8"Проверка связи: Ёё, ЎўЇї"), bold);
  cyr->VAlign = cuVAlign_Super;

  RunStyle link;
  link.Link = "LINK:DMC-AA-00-00-00|ID42";
  b.Run(p, "before\nafter \"quoted\"  two  spaces", link)->VAlign = cuVAlign_Sub;
  b.Run(p, "");  // an empty run stays an empty run

  const char* fieldTexts[] = {"12", ".", "2026"};
  const int fieldFlags[] = {1, 0, 2 | 4};
  for (int i = 0; i < 3; ++i) {
    TUChars* c = b.Run(p, fieldTexts[i]);
    c->Source = "FIELD:1";
    c->SourceType = "Date";
    c->SourceFlags = fieldFlags[i];
  }
  b.Run(p, "&amp; <tag> = ' 100%");
  return p;
}

// A paragraph with every media kind, one without a file, and a control with files and parameters.
inline TUParagraph* FullBlockParagraph(const KelmBuilder& b, TUParagraph* p) {
  p->HAlign = cuHAlign_Justify_All;
  TUImage* image = b.Media<TUImage>(p, "pict\\figure 1.png");
  image->Width = CreateTUSize(cuSize_Rel, 50);
  image->Height = CreateTUSize(cuSize_Abs, 120.25);
  image->Float = cuFloat_Left;
  image->Margin = Sides(3.0, 0.0, 1e-7, 250000.0);
  image->Link = "X12";

  TUVideo* video = b.Media<TUVideo>(p, "/media/clip.avi");
  video->AutoStart = true;
  video->File->AbsPath = true;
  video->Float = cuFloat_Right;
  TUAttach* attach = b.Media<TUAttach>(p, Cp(u8"Инструкция.pdf"));
  attach->AutoStart = true;
  attach->Hint = "manual";
  b.Media<TUEquation>(p, "eq1.wmf")->Height = CreateTUSize(cuSize_Rel, 12.5);
  b.Media<TUACIS>(p, "part.sat")->Style = "Model";
  b.Media<TUVRML>(p, "scene.wrl")->Width = CreateTUSize(cuSize_Abs, 0);
  b.Media<TUImage>(p, "");  // a block without a file

  TUControl* control = b.Control(p, "Chart", {{"Title", Cp(u8"Давление, кПа")}, {"Empty", ""}, {"", "nameless"}},
                                 {"data.csv", "style.ini"});
  control->Width = CreateTUSize(cuSize_Abs, 320);
  control->Height = CreateTUSize(cuSize_Rel, 100);
  control->Files.Last()->AbsPath = true;
  return p;
}

// A table with columns of every size kind, spans, list rows, cell colours and borders, absolutes (one holding a
// table), a nested table and a content-reference table.
inline TUTable* FullTable(const KelmBuilder& b, TUParagraph* p) {
  TUTable* t = b.Table(p, {{"a", "", "c"}, {"d", Cp(u8"ж"), "f"}, {"g", "h", ""}});
  t->Width = CreateTUSize(cuSize_Rel, 100);
  t->Margin = Sides(0.0, 8.0, 0.0, 0.0);
  t->Cols[0]->Width = CreateTUSize(cuSize_Abs, 100);
  t->Cols[1]->Width = CreateTUSize(cuSize_Rel, 25);
  Span(t, 0, 0, 1, 2);
  Span(t, 1, 2, 2, 1);

  TURow* r0 = t->Rows[0];
  r0->MinHeight = 20;
  r0->ListIndex = 3;
  r0->ListType = cuList_Arabic;
  r0->MarkerSource = Cp(u8"№");
  r0->MarkerPostfix = ")";
  t->Rows[1]->ListType = cuList_Roman;
  t->Rows[1]->MinHeight = 5.5;
  t->Rows[2]->ListType = cuList_Symbol;
  t->Rows[2]->MinHeight = 5;

  TUCell* c00 = t->GetCell(0, 0);
  c00->VCellAlign = cuVCellAlign_Middle;
  c00->Transparent = false;
  c00->BgColor = CreateTUColor(0xFF, 0xFF, 0x00);
  c00->BorderWidth = Sides(0.5, 1.0, 2.0, 0.0);
  c00->BorderStyle = Sides(cuBorder_None, cuBorder_Solid, cuBorder_Double, cuBorder_None);
  c00->BorderColor = Sides(CreateTUColor(1, 2, 3), CreateTUColor(0, 0, 0), CreateTUColor(0xAB, 0xCD, 0xEF),
                           CreateTUColor(255, 255, 255));
  TUCell* c10 = t->GetCell(1, 0);
  c10->VCellAlign = cuVCellAlign_Bottom;
  c10->Transparent = false;  // white and not transparent
  static_cast<TUParagraph*>(c10->Parts[0])->HAlign = cuHAlign_Right;

  TUCell* c11 = t->GetCell(1, 1);
  b.Absolute(c11, b.NewMedia<TUImage>("stamp.bmp"), cuAnchor_RightBottom, 3, -4.5);
  b.Absolute(c11, b.NewMedia<TUAttach>("note.txt"), cuAnchor_RightTop, 0, 7);
  TUPtr<TUTable> inner = b.New<TUTable>();
  inner->AddTo(inner->Cols, b.New<TUCol>());
  TURow* innerRow = inner->AddTo(inner->Rows, b.New<TURow>());
  b.Paragraph(innerRow->AddTo(innerRow->Cells, b.New<TUCell>()), {"floating table"});
  b.Absolute(c11, std::move(inner), cuAnchor_LeftBottom, 10, 20);

  // A cell with two paragraphs, the second holding a nested table.
  TUCell* c21 = t->GetCell(2, 1);
  TUParagraph* second = b.Paragraph(c21, {"nested:"});
  TUTable* nested = b.Table(second, {{"x", "y"}});
  nested->Float = cuFloat_Right;
  nested->GetCell(0, 1)->Parts.First()->Source = "FIELD:2";
  nested->Rows[0]->ListType = cuList_Image;
  nested->Rows[0]->MinHeight = 12;

  TUTable* conRef = b.Table(p, 0, 0);
  conRef->ConRef = "DMC-AA-00-00-00|TABLE-1";
  return t;
}

// Every element kind with most attributes off their defaults; Cyrillic text in runs, hints and names.
inline TUPtr<TUDocument> FullDocument() {
  TUPtr<TUDocument> doc = NewDocument("C:\\Publication\\DM1");
  const KelmBuilder b(doc.get());
  FullTextParagraph(b, b.Paragraph(doc.get()));
  FullBlockParagraph(b, b.Paragraph(doc.get()));
  TUParagraph* withTable = b.Paragraph(doc.get(), {"table follows:"});
  withTable->HAlign = cuHAlign_Left;
  FullTable(b, withTable);
  TUParagraph* empty = b.Paragraph(doc.get(), {}, false);  // no fragments at all
  empty->Style = Cp(u8"Обычный");
  b.Paragraph(doc.get(), {"last"});
  for (TURow* row : FullTable(b, b.Paragraph(doc.get()))->Rows) row->Category = "copy";
  return doc;
}

// A segment as the clipboard carries it: a folder with spaces and Cyrillic, paragraphs with text, blocks and a
// table.
inline TUPtr<TUSegment> FullSegment() {
  TUPtr<TUDocument> ids = NewDocument();
  ids->ID = "100";
  ids->DocumentPath = "C:\\My Documents\\index.sgm";
  ids->Folder = Cp(u8"C:\\Мои документы\\Папка 1");
  TUPtr<TUSegment> seg = TUSegment::Create(ids.get());
  seg->Parent = nullptr;
  const KelmBuilder b(ids.get());
  FullTextParagraph(b, b.Paragraph(seg.get()));
  FullBlockParagraph(b, b.Paragraph(seg.get()));
  FullTable(b, b.Paragraph(seg.get(), {"table:"}));
  return seg;
}

// A generated document of `paragraphs` paragraphs in the document's parts: two or three runs each, and in every
// tenth a 4 x 3 table whose cells hold a run each.
inline TUPtr<TUDocument> LargeDocument(int paragraphs) {
  TUPtr<TUDocument> doc = NewDocument();
  const KelmBuilder b(doc.get());
  RunStyle bold;
  bold.Bold = true;
  bold.Size = 13.5;
  const std::string word = Cp(u8"Текст абзаца номер ");
  for (int i = 0; i < paragraphs; ++i) {
    TUParagraph* p = b.Paragraph(doc.get());
    p->Style = i % 7 == 0 ? "Heading 2" : "Normal";
    b.Run(p, word + std::to_string(i) + ", ");
    b.Run(p, "with a bold part", bold);
    if (i % 3 == 0) {
      RunStyle link;
      link.Link = "LINK:DMC-" + std::to_string(i);
      b.Run(p, " and a link", link);
    }
    if (i % 10 == 0) {
      TUTable* t = b.Table(p, {{"Item", "Value", "Unit"},
                               {"Torque", std::to_string(i), "N*m"},
                               {"Pressure", "2.5", Cp(u8"кПа")},
                               {"Note", "-", "-"}});
      t->Cols[0]->Width = CreateTUSize(cuSize_Rel, 40);
      t->GetCell(0, 0)->Transparent = false;
      t->GetCell(0, 0)->BgColor = CreateTUColor(0xDD, 0xDD, 0xDD);
    }
  }
  return doc;
}

}  // namespace kelm_test
