/*
 * Rebuilds an auto-formatted document as a two-column table, one content part after another.
 * ScreenPrepare formats the caller's document in place, then either clones it or hands it to
 * TScreenPreparation, whose Rebuild creates the table and sends the parts of the content cell
 * through Place in document order. Place shares a current row and the heading counters from part
 * to part, so one object serves one rebuild. Decorate runs last, over the finished copy, which
 * leaves the source's runs and notice tables as they were.
 */
#include "ScreenPrepareUnit.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "AutoFormatUnit.h"
#include "Kelm_SDK_Edit.h"
#include "PelkCompStylesUnit.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Text.h"

namespace {

// The error_code overload turns a failed query into false instead of an exception.
bool IsFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(platform::ToFsPath(folder), ec);
}

// The picture "pict.xml" names for an id, as an absolute name, when the pict folder holds it; "" otherwise.
std::string PictFile(const TXMLElement* pictXml, const std::string& pictFolder, const std::string& id) {
  if (!pictXml || id.empty() || !IsFolder(pictFolder)) return {};
  const TXMLElement* entry = FindFirstXMLAttr("id", id, const_cast<TXMLElement*>(pictXml));
  if (!entry) return {};
  const std::string file = entry->GetFAttr("file");
  // The name comes from the XML, so it is checked before it is joined to the folder; a refused
  // name counts as no picture.
  if (!platform::IsConfinedName(file)) return {};
  const std::optional<std::filesystem::path> path = platform::ResolveStoredName(platform::ToFsPath(pictFolder), file);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return {};
  return platform::FromFsPath(*path);
}

// A paragraph holding one picture of automatic size and an end run (Arial 8).
TUParagraph* AddPictureParagraph(TUCell* cell, const std::string& file, double sideMargin) {
  TUParagraph* p = cell->AddTo(cell->Parts, TUParagraph::CreateDefault());
  p->Margin = {0, 0, sideMargin, sideMargin};
  p->Indent = 0;
  TUImage* image = p->AddTo(p->Fragments, TUImage::CreateDefault());
  image->Width = CreateTUSize(cuSize_Auto, 10);
  image->Height = CreateTUSize(cuSize_Auto, 10);
  TUFile* f = image->SetChild(image->File, TUFile::CreateDefault());
  f->Name = file;
  // The name is marked as absolute for every picture added here, so the icon files passed to
  // ScreenPrepare are taken as absolute names too.
  f->AbsPath = true;
  p->AddTo(p->Fragments, TUEdit::CreateDefaultEOP("0", 8.0, "Arial"));
  return p;
}

// The source document keeps its part; the new cell gets a copy of its own.
void AddClone(TUCell* cell, const TUAreaPart* part) { cell->AddTo(cell->Parts, CloneUObject(part)); }

class TScreenPreparation {
 public:
  TScreenPreparation(const std::string& warningIcon, const std::string& noteIcon, const TXMLElement* pictXml,
                     const std::string& pictFolder)
      : warningIcon_(warningIcon), noteIcon_(noteIcon), pictXml_(pictXml), pictFolder_(pictFolder) {}

  // Cols[0] of the content table is read without a check; ScreenPrepare calls this only for a
  // table of exactly one column.
  TUPtr<TUDocument> Rebuild(const TUDocument* source, const TUCell* content, const TUTable* contentTable) {
    TUPtr<TUDocument> doc = TUDocument::CreateDefault();
    doc->Folder = source->Folder;
    TUParagraph* holder = doc->AddTo(doc->Parts, TUParagraph::CreateDefault());
    holder->Margin[cuSide_Left] = 3.0;
    holder->Margin[cuSide_Right] = 3.0;
    holder->Indent = 0;
    table_ = holder->AddTo(holder->Fragments, TUTable::CreateDefault());
    table_->AddTo(table_->Cols, TUCol::CreateDefault())->Width = CreateTUSize(cuSize_Abs, 90);
    table_->AddTo(table_->Cols, TUCol::CreateDefault())->Width = contentTable->Cols[0]->Width;

    // A row is opened before the first part, so that content ahead of any heading has a cell to go
    // into; it stays empty when the document begins with a top-level heading.
    current_ = AddRow(table_, 1);
    for (const TUAreaPart* part : content->Parts) Place(part);
    Decorate(doc.get());
    return doc;
  }

 private:
  // Sorts a part by its style index. A top-level heading, a text and a "sidehead1" with a text
  // below it give four rows: the opening row, the full-width heading, a row with the text on the
  // right, and a row with "1" on the left and both heading and text on the right.
  void Place(const TUAreaPart* part) {
    auto* p = dynamic_cast<const TUParagraph*>(part);
    const int index = p ? StyleIndex(p->Style) : 255;
    if (index <= 1) {
      AddClone(AddRow(table_, 2)->Cells[0], part);
      // The row after the heading becomes the current one: its left cell takes the heading's
      // picture, its right cell the parts that follow.
      current_ = AddRow(table_, 1);
      // Called only for its reset; the next "sidehead1" starts at 1 again.
      counters_.NextNumber(index);
      const std::string file = PictFile(pictXml_, pictFolder_, p->Category);
      if (!file.empty()) AddPictureParagraph(current_->Cells[0], file, 0);
    } else if (index <= 6) {
      current_ = AddRow(table_, 1);
      TUCell* left = current_->Cells[0];
      TUParagraph* number = left->AddTo(left->Parts, TUParagraph::CreateDefault());
      // The number takes over the heading's top margin, so that both start at the same height in
      // their top-aligned cells.
      number->Margin[cuSide_Top] = p->Margin[cuSide_Top];
      const std::string text = counters_.NextNumber(index);
      if (!text.empty()) {
        const TStyleAttrs* s = PStls->GetStyles(index);
        TUChars* run = number->AddTo(number->Fragments, TUChars::CreateDefault());
        run->Text = text;
        run->Font = s->FontName;
        run->Size = s->FontSize;
        run->Bold = s->Bold;
        run->Italic = s->Italic;
        run->Underline = s->Underline;
        run->Color = StyleColor(s);
      }
      number->AddTo(number->Fragments, TUEdit::CreateDefaultEOP("0", 13.333333, "Arial"));
      AddClone(current_->Cells[1], part);
    } else {
      // Anything that is not a numbered or top-level heading, parts other than paragraphs included
      // (index 255), joins the current row's right cell.
      AddClone(current_->Cells[1], part);
    }
  }

  void Decorate(TUDocument* doc) {
    for (TUObject* obj : doc->Children()) {
      if (auto* run = dynamic_cast<TUChars*>(obj)) {
        // Source marks are removed only from runs without a link; a linked run keeps them.
        if (run->Link.empty() && !run->Source.empty()) {
          run->Source.clear();
          run->SourceType.clear();
          run->SourceFlags = 0;
        }
      } else if (auto* table = dynamic_cast<TUTable*>(obj)) {
        DecorateNotice(table);
      }
    }
  }

  void DecorateNotice(TUTable* table) {
    const std::string& kind = table->Category;
    int style = 0;
    if (kind == "warning") style = 12;
    else if (kind == "caution") style = 14;
    else if (kind == "note") style = 16;
    else return;
    if (table->Cols.Count() < 2 || table->Rows.empty() || table->Rows[0]->Cells.empty()) return;
    TUCell* cell = table->Rows[0]->Cells[0];
    // A paragraph in the first cell means the place for the icon is taken, so the table stays as
    // it is. The picture added below is itself a paragraph, so a second pass would add nothing.
    for (TUAreaPart* part : cell->Parts)
      if (dynamic_cast<TUParagraph*>(part)) return;

    std::string file = PictFile(pictXml_, pictFolder_, table->Style);
    // A caution without its own picture shares the warning icon.
    if (file.empty()) file = kind == "note" ? noteIcon_ : warningIcon_;
    AddPictureParagraph(cell, file, 3.0);
    cell->BorderWidth[cuSide_Left] = 3.0;
    cell->BorderStyle[cuSide_Left] = cuBorder_Solid;
    cell->BorderColor[cuSide_Left] = StyleColor(PStls->GetStyles(style));
    table->Cols[0]->Width = CreateTUSize(cuSize_Auto, 100);
    if (auto* holder = dynamic_cast<TUParagraph*>(table->Parent)) holder->Indent = -33.0;
  }

  std::string warningIcon_, noteIcon_;
  const TXMLElement* pictXml_;
  std::string pictFolder_;
  TUTable* table_ = nullptr;
  TURow* current_ = nullptr;
  THeadingCounters counters_;
};

}  // namespace

// The number of counters is the current depth, and level 2 owns the first one. Levels 2, 3, 3, 2
// give "1", "1.1", "1.2", "2"; a level 4 straight after that finds depth 1, gives "" and leaves
// the counters alone.
std::string THeadingCounters::NextNumber(int Level) {
  const int depth = static_cast<int>(counters_.size());
  if (Level < 2) {
    counters_.clear();
    return {};
  }
  if (Level == depth + 2) {
    counters_.push_back(1);
  } else if (Level <= depth + 1) {
    // The same level counts on; a level up first cuts the counters to that level.
    counters_.resize(static_cast<std::size_t>(Level - 1));
    // Level is at least 2 here, so at least one counter remains after the cut and back() is valid.
    ++counters_.back();
  } else {
    return {};
  }
  std::string number;
  for (int c : counters_) number += (number.empty() ? "" : ".") + platform::IntToStr(c);
  return number;
}

TURow* AddRow(TUTable* Table, int Span) {
  TURow* row = Table->AddTo(Table->Rows, TURow::CreateDefault());
  row->MinHeight = 5.0;
  for (int i = 0; i < 2; ++i) {
    TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
    // The second cell is appended even in a spanning row, so Cells[1] exists in both kinds of row.
    if (i == 1 && Span != 1) continue;
    cell->VCellAlign = cuVCellAlign_Top;
    cell->Transparent = true;
    cell->BorderWidth.fill(1.0);
    cell->BorderStyle.fill(cuBorder_None);
    if (i == 0) cell->ColSpan = Span;
  }
  return row;
}

TUPtr<TUDocument> ScreenPrepare(TUDocument* Doc, const std::string& WarningIcon, const std::string& NoteIcon,
                                const TXMLElement* PictXML, const std::string& PictFolder, const TXMLElement* XData,
                                const std::string& PlaceholderFile) {
  if (!Doc) return nullptr;
  // Formatting comes first because it changes Doc in place; the content cell is looked up in the
  // result.
  AutoFormat(Doc, XData, false, PlaceholderFile);
  TUCell* content = FindContentCell(Doc);
  TUTable* table = ContentTable(content);
  if (!table || table->Cols.Count() != 1) return CloneUObject(Doc);
  return TScreenPreparation(WarningIcon, NoteIcon, PictXML, PictFolder).Rebuild(Doc, content, table);
}
