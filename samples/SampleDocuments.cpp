// The builder of the authored documents: every object made by CreateDefault, numbered by the document's NewID and
// attached with its owner's AddTo.
#include <algorithm>
#include <map>

#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"
#include "SampleContent.h"

namespace samples {

// ---- builders of the description

TSampleRun Text(std::string text, std::string link) { return {TSampleRun::rkText, std::move(text), std::move(link)}; }
// Of the run builders only Text takes a link. For the other kinds Link starts empty and a caller
// who wants one sets the field afterwards.
TSampleRun Bold(std::string text) { return {TSampleRun::rkBold, std::move(text), {}}; }
TSampleRun Italic(std::string text) { return {TSampleRun::rkItalic, std::move(text), {}}; }
TSampleRun Wingdings(std::string symbols) { return {TSampleRun::rkSymbol, std::move(symbols), {}}; }
TSampleRun Attachment(std::string fileName) { return {TSampleRun::rkAttach, std::move(fileName), {}}; }
TSampleRun Video(std::string fileName) { return {TSampleRun::rkVideo, std::move(fileName), {}}; }

// The level is not checked here. It later selects the face, where it is clamped, and becomes part
// of the style name, where it is used as given.
TSampleItem Heading(int level, std::string text, std::string category, std::string anchor) {
  TSampleItem item;
  item.Kind = TSampleItem::ikHeading;
  item.Level = level;
  item.Runs = {Text(std::move(text))};
  item.Category = std::move(category);
  item.Anchor = std::move(anchor);
  return item;
}

TSampleItem Para(std::vector<TSampleRun> runs, std::string revision) {
  TSampleItem item;
  item.Kind = TSampleItem::ikParagraph;
  item.Runs = std::move(runs);
  item.Revision = std::move(revision);
  return item;
}

// The caption must be empty or begin with a word, a blank and a number. That is checked only when
// the document is built, and a caption breaking the rule raises an exception there.
TSampleItem Figure(std::string file, std::string source, std::string caption) {
  TSampleItem item;
  item.Kind = TSampleItem::ikFigure;
  item.File = std::move(file);
  item.Source = std::move(source);
  item.Title = std::move(caption);
  return item;
}

// The first row of cells fixes the number of columns for the whole table.
TSampleItem Table(std::string caption, std::vector<std::vector<std::string>> cells, std::string anchor) {
  TSampleItem item;
  item.Kind = TSampleItem::ikTable;
  item.Title = std::move(caption);
  item.Cells = std::move(cells);
  item.Anchor = std::move(anchor);
  return item;
}

// The kind is stored as the category, from which the builder derives both the paragraph styles and
// the title colour.
TSampleItem Notice(std::string kind, std::string title, std::vector<TSampleRun> runs, std::string style) {
  TSampleItem item;
  item.Kind = TSampleItem::ikNotice;
  item.Category = std::move(kind);
  item.Title = std::move(title);
  item.Runs = std::move(runs);
  item.Style = std::move(style);
  return item;
}

TSampleItem List(bool numbered, std::vector<TSampleListItem> items) {
  TSampleItem item;
  item.Kind = TSampleItem::ikList;
  item.Numbered = numbered;
  item.Items = std::move(items);
  return item;
}

TSampleListItem Item(std::vector<TSampleRun> runs, std::vector<TSampleItem> nested) {
  return {std::move(runs), std::move(nested)};
}

// ---- the document

namespace {

// The members are filled by position in the constants below, so changing their order would
// silently change those faces.
struct TFace {
  std::string Font;
  double Size = 16;
  bool Bold = false;
  bool Italic = false;
  TUColor Color{};
};

const TFace kBodyFace{"Times New Roman", 16};
const TFace kTableFace{"Times New Roman", 14};
const TFace kCaptionFace{"Times New Roman", 14, false, true};
const TFace kSymbolFace{"Wingdings", 16};

// Levels outside 0 to 5 take the nearest size in the table. Level 1 gives 19 upright, level 3
// gives 16 italic, and level 9 is treated as 5 and gives 16 italic; all are bold.
TFace HeadingFace(int level) {
  static constexpr double kSizes[] = {22, 19, 17, 16, 16, 16};
  return {"Arial", kSizes[std::clamp(level, 0, 5)], true, level >= 3};
}

// Any kind other than the two tested gets the blue of a note, so a misspelt kind raises no error.
TUColor NoticeColor(std::string_view kind) {
  if (kind == "warning") return CreateTUColor(255, 0, 0);
  if (kind == "caution") return CreateTUColor(128, 0, 0);
  return CreateTUColor(0, 0, 255);
}

void NoBorders(TUCell* cell) { cell->BorderStyle.fill(cuBorder_None); }

// Builds one document per instance. Links and anchors are collected as raw pointers to objects the
// document owns, so they are usable only while it lives, and the lists are never reset, so a
// second Build on the same object would start with leftovers.
class TBuilder {
 public:
  TBuiltDocument Build(const TSampleBody& body) {
    TUPtr<TUDocument> doc = TUDocument::CreateDefault();
    // Numbering starts from this value, so it has to be set before the first New call.
    doc->ID = "1";
    doc_ = doc.get();
    // The authored shape: a paragraph holding one table of one column, whose one cell "content" holds the body.
    TUParagraph* holder = doc->AddTo(doc->Parts, New<TUParagraph>());
    TUTable* table = holder->AddTo(holder->Fragments, New<TUTable>());
    table->Category = "content";
    table->AddTo(table->Cols, New<TUCol>())->Width = CreateTUSize(cuSize_Abs, 640);
    TURow* row = table->AddTo(table->Rows, New<TURow>());
    row->MinHeight = 5;
    TUCell* content = row->AddTo(row->Cells, New<TUCell>());
    content->Category = "content";
    NoBorders(content);
    EndParagraph(holder, kBodyFace);

    // The links are resolved only after the whole body has been added, which lets a run point at
    // an item further down.
    for (const TSampleItem& item : body) AddItem(content, item);
    ResolveAnchorLinks();

    TBuiltDocument built;
    // The document's ID is taken as the next free number, so the largest one used is one less:
    // with ID at 7, MaxID is 6. It must be read before doc is moved away below.
    built.MaxID = platform::IntToStr(platform::StrToInt(doc->ID) - 1);
    built.Files = std::move(files_);
    built.Document = std::move(doc);
    return built;
  }

 private:
  // The new object is numbered at once but belongs to nothing yet; the caller hands it to its
  // owner with AddTo or SetChild. Objects are therefore numbered in the order they are created.
  template <class T>
  TUPtr<T> New() {
    TUPtr<T> obj = T::CreateDefault();
    obj->ID = doc_->NewID();
    return obj;
  }

  TUParagraph* NewParagraph(TUCell* cell, std::string style, TUHAlignType align = cuHAlign_Justify) {
    TUParagraph* p = cell->AddTo(cell->Parts, New<TUParagraph>());
    p->Style = std::move(style);
    p->HAlign = align;
    return p;
  }

  // A non-empty link overrides the colour of the face, whether it leads to an anchor or elsewhere.
  TUChars* AddChars(TUParagraph* p, const TFace& face, std::string text, std::string link = "") {
    TUChars* c = p->AddTo(p->Fragments, New<TUChars>());
    c->Font = face.Font;
    c->Size = face.Size;
    c->Bold = face.Bold;
    c->Italic = face.Italic;
    c->Color = face.Color;
    c->Text = std::move(text);
    if (!link.empty()) {
      // As the editor's link command leaves a link: blue and underlined.
      c->Color = CreateTUColor(0, 0, 255);
      c->Underline = true;
    }
    // The link is moved out here, so the test for an empty link has to come before this call.
    SetLink(c, std::move(link));
    return c;
  }

  // Closes a paragraph with a run holding only "\r". It takes font and size from the face but not
  // bold, italic or colour, and callers add it after all other fragments of the paragraph.
  void EndParagraph(TUParagraph* p, const TFace& face) {
    TUChars* c = p->AddTo(p->Fragments, New<TUChars>());
    c->Font = face.Font;
    c->Size = face.Size;
    c->Text = "\r";
  }

  // Sorts links into two kinds. "#tab1" is remembered as the name "tab1" until all identifiers are
  // known, while other text is stored as it is. A bare "#" leaves an empty name, which no item can
  // register, so the build ends in an exception.
  void SetLink(TUFragment* f, std::string link) {
    if (!link.empty() && link[0] == '#') {
      pending_.emplace_back(f, link.substr(1));
    } else {
      f->Link = std::move(link);
    }
  }

  template <class T>
  T* AddMedia(TUParagraph* p, const std::string& fileName) {
    T* block = p->AddTo(p->Fragments, New<T>());
    block->SetChild(block->File, New<TUFile>())->Name = fileName;
    // A file used several times gets a TUFile object for each use but is listed once, at the place
    // of its first use.
    if (std::find(files_.begin(), files_.end(), fileName) == files_.end()) files_.push_back(fileName);
    return block;
  }

  // Bold and italic are added to a copy of the given face, so such a run inside a heading keeps
  // the heading's font and size, and the next run starts from the unchanged face.
  void AddRuns(TUParagraph* p, const std::vector<TSampleRun>& runs, const TFace& face) {
    for (const TSampleRun& run : runs) {
      switch (run.Kind) {
        case TSampleRun::rkText:
          AddChars(p, face, run.Text, run.Link);
          break;
        case TSampleRun::rkBold: {
          TFace bold = face;
          bold.Bold = true;
          AddChars(p, bold, run.Text, run.Link);
          break;
        }
        case TSampleRun::rkItalic: {
          TFace italic = face;
          italic.Italic = true;
          AddChars(p, italic, run.Text, run.Link);
          break;
        }
        case TSampleRun::rkSymbol: {
          // Only the size is taken from the surrounding text; bold, italic and colour of the
          // paragraph's face are dropped.
          TFace symbol = kSymbolFace;
          symbol.Size = face.Size;
          AddChars(p, symbol, run.Text, run.Link);
          break;
        }
        case TSampleRun::rkAttach:
          // Media blocks take a link the same way as text, but without the blue and the underline.
          SetLink(AddMedia<TUAttach>(p, run.Text), run.Link);
          break;
        case TSampleRun::rkVideo:
          SetLink(AddMedia<TUVideo>(p, run.Text), run.Link);
          break;
      }
    }
  }

  // A paragraph of the cell holding a new table (and the paragraph's end), with one empty cell per column.
  TUTable* NewTable(TUCell* cell, const std::vector<TUSize>& cols, int rows) {
    TUParagraph* holder = NewParagraph(cell, "paragraph");
    TUTable* table = holder->AddTo(holder->Fragments, New<TUTable>());
    for (const TUSize& width : cols) table->AddTo(table->Cols, New<TUCol>())->Width = width;
    // Zero rows are allowed and give a table with columns only, as happens for a list without
    // items.
    for (int r = 0; r < rows; ++r) {
      TURow* row = table->AddTo(table->Rows, New<TURow>());
      row->MinHeight = 5;
      for (std::size_t c = 0; c < cols.size(); ++c) row->AddTo(row->Cells, New<TUCell>());
    }
    EndParagraph(holder, kBodyFace);
    return table;
  }

  // Adds one item to the cell, followed or preceded by its caption where the kind has one. It
  // calls itself for content nested in a list, so a figure or table inside a list item is built
  // just like one at the top level.
  void AddItem(TUCell* cell, const TSampleItem& item) {
    switch (item.Kind) {
      case TSampleItem::ikHeading: {
        const TFace face = HeadingFace(item.Level);
        TUParagraph* p = NewParagraph(cell, "sidehead" + platform::IntToStr(item.Level), cuHAlign_Left);
        p->Category = item.Category;
        AddRuns(p, item.Runs, face);
        EndParagraph(p, face);
        Anchor(item, p);
        break;
      }
      case TSampleItem::ikParagraph: {
        TUParagraph* p = NewParagraph(cell, "paragraph");
        p->Revision = item.Revision;
        AddRuns(p, item.Runs, kBodyFace);
        EndParagraph(p, kBodyFace);
        Anchor(item, p);
        break;
      }
      case TSampleItem::ikFigure: {
        TUParagraph* p = NewParagraph(cell, "paragraph", cuHAlign_Center);
        TUImage* image = AddMedia<TUImage>(p, item.File);
        image->Source = item.Source;
        image->SourceType = "illustration";
        EndParagraph(p, kBodyFace);
        // A link to a figure leads to the paragraph around the picture, not to the image or the
        // caption.
        Anchor(item, p);
        // The caption of a figure comes after the picture, whereas a table has its caption before
        // it.
        AddCaption(cell, item.Title, "ill");
        break;
      }
      case TSampleItem::ikTable: {
        AddCaption(cell, item.Title, "table");
        // The header row decides the width. With three header cells, a row of two gets an empty
        // third cell and the fourth text of a row of four is left out. Without rows the table has
        // one column and no cells.
        const std::size_t cols = item.Cells.empty() ? 1 : item.Cells.front().size();
        TUTable* table = NewTable(cell, std::vector<TUSize>(cols, CreateTUSize(cuSize_Rel, 100)),
                                  static_cast<int>(item.Cells.size()));
        for (std::size_t r = 0; r < item.Cells.size(); ++r) {
          const bool header = r == 0;
          for (std::size_t c = 0; c < cols; ++c) {
            TUCell* tc = table->GetCell(static_cast<int>(r), static_cast<int>(c));
            if (header) {
              tc->Category = "tableheader";
              tc->Transparent = false;
              tc->BgColor = CreateTUColor(212, 212, 212);
            }
            TFace face = kTableFace;
            face.Bold = header;
            TUParagraph* p = NewParagraph(tc, header ? "tableheader" : "tabletext", cuHAlign_Left);
            if (c < item.Cells[r].size() && !item.Cells[r][c].empty()) AddChars(p, face, item.Cells[r][c]);
            // Done for empty cells too, so that each cell has a closed paragraph.
            EndParagraph(p, face);
          }
        }
        // The table itself is the link target, so the caption above it lies before the place a
        // link leads to.
        Anchor(item, table);
        break;
      }
      case TSampleItem::ikNotice: {
        // Two rows by two columns: the title is at the top right, the text below it, and the
        // narrow left column gets only empty paragraphs.
        TUTable* table = NewTable(cell, {CreateTUSize(cuSize_Abs, 30), CreateTUSize(cuSize_Rel, 100)}, 2);
        table->Category = item.Category;
        table->Style = item.Style;
        for (int r = 0; r < 2; ++r) {
          for (int c = 0; c < 2; ++c) NoBorders(table->GetCell(r, c));
          EndParagraph(NewParagraph(table->GetCell(r, 0), ""), kBodyFace);
        }
        const TFace title{"Arial", 16, true, false, NoticeColor(item.Category)};
        // The style names are put together from the category: "warning" gives "warningtitle" here
        // and "warningtext" below.
        TUParagraph* head = NewParagraph(table->GetCell(0, 1), item.Category + "title", cuHAlign_Left);
        AddChars(head, title, item.Title);
        EndParagraph(head, title);
        TUParagraph* text = NewParagraph(table->GetCell(1, 1), item.Category + "text");
        AddRuns(text, item.Runs, kBodyFace);
        EndParagraph(text, kBodyFace);
        Anchor(item, table);
        break;
      }
      case TSampleItem::ikList: {
        // A list is a table with one row per item, the marker in the first column and the text in
        // the second.
        TUTable* table = NewTable(cell, {CreateTUSize(cuSize_Auto, 30), CreateTUSize(cuSize_Rel, 100)},
                                  static_cast<int>(item.Items.size()));
        for (std::size_t r = 0; r < item.Items.size(); ++r) {
          TURow* row = table->Rows[static_cast<int>(r)];
          row->ListType = item.Numbered ? cuList_Arabic : cuList_Symbol;
          for (TUCell* c : row->Cells) NoBorders(c);
          TUParagraph* marker = NewParagraph(row->Cells[0], "listitem", cuHAlign_Left);
          // Rows count from zero, hence r + 1 for the first marker "1.". A nested list is a table
          // of its own and so starts again at 1.
          AddChars(marker, kBodyFace, item.Numbered ? platform::IntToStr(static_cast<std::int64_t>(r + 1)) + "." : "-");
          EndParagraph(marker, kBodyFace);
          const TSampleListItem& li = item.Items[r];
          TUParagraph* p = NewParagraph(row->Cells[1], "listitem");
          AddRuns(p, li.Runs, kBodyFace);
          EndParagraph(p, kBodyFace);
          // Nested items go into the same cell as the item's text and after it, which keeps them
          // in the text column, indented past the marker.
          for (const TSampleItem& nested : li.Nested) AddItem(row->Cells[1], nested);
        }
        Anchor(item, table);
        break;
      }
    }
  }

  // A caption as an authored manual has it: the word ("Рисунок", "Таблица"), the number as a field whose Source
  // (marker "ill" for a figure, "table" for a table) the print lists of figures and tables look for, and the title
  // after it. A caption that does not begin with a word and a number is an error of the description.
  void AddCaption(TUCell* cell, const std::string& caption, const std::string& marker) {
    if (caption.empty()) return;
    // For "Table 12 Tools" the blank is at 5, and end starts at 6 and stops at 8 after the digits.
    // The pieces are "Table ", "12" and " Tools", each keeping its blank so that together they
    // give the caption unchanged.
    const std::size_t blank = caption.find(' ');
    std::size_t end = blank == std::string::npos ? caption.size() : blank + 1;
    while (end < caption.size() && platform::IsAsciiDigit(platform::Byte(caption[end]))) ++end;
    // Covers a caption without a blank and one without a digit after the first blank, such as
    // "Table A", where end stays at blank + 1. The check comes before the paragraph is created.
    if (blank == std::string::npos || end == blank + 1)
      throw EObservedException("OEGeneral_InternalError", "SamplePublication", "BuildSampleDocument", {caption});
    TUParagraph* p = NewParagraph(cell, "caption", cuHAlign_Center);
    AddChars(p, kCaptionFace, caption.substr(0, blank + 1));
    TUChars* number = AddChars(p, kCaptionFace, caption.substr(blank + 1, end - blank - 1));
    number->Source = marker;
    number->SourceFlags = 1 | 2 | 4;  // a field of this one run, not refreshed
    if (end < caption.size()) AddChars(p, kCaptionFace, caption.substr(end));
    EndParagraph(p, kCaptionFace);
  }

  // If two items use the same name, the later one replaces the earlier and all links to that name
  // lead to it.
  void Anchor(const TSampleItem& item, TUObject* obj) {
    if (!item.Anchor.empty()) anchors_[item.Anchor] = obj;
  }

  void ResolveAnchorLinks() {
    for (auto& [fragment, name] : pending_) {
      const auto it = anchors_.find(name);
      if (it == anchors_.end())
        throw EObservedException("OEGeneral_InternalError", "SamplePublication", "BuildSampleDocument", {name});
      // The identifier is copied as text, so renumbering an object afterwards would leave its
      // links pointing at the old number.
      fragment->Link = it->second->ID;
    }
  }

  // Not an owner: Build holds the document and hands it to the caller at the end, and this pointer
  // only serves New in the meantime.
  TUDocument* doc_ = nullptr;
  std::vector<std::string> files_;
  std::map<std::string, TUObject*> anchors_;
  // Fragments whose link names an anchor, each with the name without its "#", waiting for
  // ResolveAnchorLinks.
  std::vector<std::pair<TUFragment*, std::string>> pending_;
};

}  // namespace

// A fresh builder for each call keeps the files, anchors and pending links of one document out of
// the next.
TBuiltDocument BuildSampleDocument(const TSampleBody& body) { return TBuilder().Build(body); }

}  // namespace samples
