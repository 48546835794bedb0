// The content of the sample publication as data: the body of each data-module issue as a list of items (headings,
// paragraphs of runs, figures, tables, notices, lists) and the issue's extra data, plus the builder that turns a
// body into the authored document tree: one paragraph holding a one-column table whose cell of category "content"
// holds the body.
//
// Texts are CP1251 (write them as u8"..." through W()). A run's link "#name" points at the item whose Anchor is
// "name" in the same document and becomes that object's identifier.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Platform_Text.h"

namespace samples {

// A UTF-8 literal as CP1251 text.
inline std::string W(std::u8string_view text) { return platform::Cp1251FromUtf8(text); }

struct TSampleRun {
  enum TKind { rkText, rkBold, rkItalic, rkSymbol, rkAttach, rkVideo };
  TKind Kind = rkText;
  std::string Text;  // the text; the file name of an attachment or a video; the symbol bytes of a "Wingdings" run
  std::string Link;  // link target, empty for none; "#name" names an anchor of the same document
};

struct TSampleListItem;

struct TSampleItem {
  enum TKind { ikHeading, ikParagraph, ikFigure, ikTable, ikNotice, ikList };
  TKind Kind = ikParagraph;
  int Level = 0;         // heading: the N of "sideheadN"
  std::string Category;  // heading: a "pict.xml" id; notice: "warning", "caution" or "note"
  std::string Style;     // notice: the table's style (a "pict.xml" id for its icon), may be empty
  std::vector<TSampleRun> Runs;
  std::string Title;                            // notice title; figure and table caption
  std::string Revision;                         // paragraph revision keys, comma-separated
  std::string Anchor;                           // the name "#name" links use for this item
  std::string File, Source;                     // figure: picture file and illustration source ("ILL1-1")
  std::vector<std::vector<std::string>> Cells;  // table rows of cell texts; the first row is the header
  bool Numbered = false;                        // list
  std::vector<TSampleListItem> Items;           // list
};

struct TSampleListItem {
  std::vector<TSampleRun> Runs;
  std::vector<TSampleItem> Nested;  // content after the item's text, a nested list for instance
};

using TSampleBody = std::vector<TSampleItem>;

// An item of an illustration: a product with its notes.
struct TSampleProduct {
  std::string ID, Code, Name;
  std::vector<std::pair<std::string, std::string>> Notes;  // id, caption
};

// An illustration of "xdata.xml": its content element names its picture in "file".
struct TSampleIllustration {
  std::string ID, Type, Name, BrowseProps, PrintProps;
  std::string ContentName;  // the content element: "graphic", "drawing", ...
  std::string File;
  std::vector<TSampleProduct> Products;
};

struct TSampleChange {
  std::string ID, Content;
};

// One issue's document and the extra data beside it.
struct TSampleIssueContent {
  TSampleBody Body;
  bool HasXData = true;
  std::string DoScreenPrep = "1";
  std::string DoPrintPrep = "1";
  std::vector<TSampleIllustration> Illustrations;
  std::vector<TSampleChange> Changes;
};

// ---- builders of the description

TSampleRun Text(std::string text, std::string link = "");
TSampleRun Bold(std::string text);
TSampleRun Italic(std::string text);
TSampleRun Wingdings(std::string symbols);
TSampleRun Attachment(std::string fileName);
// A video block of the paragraph, shown in a player panel at the video's natural size.
TSampleRun Video(std::string fileName);

TSampleItem Heading(int level, std::string text, std::string category = "", std::string anchor = "");
TSampleItem Para(std::vector<TSampleRun> runs, std::string revision = "");
TSampleItem Figure(std::string file, std::string source, std::string caption);
TSampleItem Table(std::string caption, std::vector<std::vector<std::string>> cells, std::string anchor = "");
TSampleItem Notice(std::string kind, std::string title, std::vector<TSampleRun> runs, std::string style = "");
TSampleItem List(bool numbered, std::vector<TSampleListItem> items);
TSampleListItem Item(std::vector<TSampleRun> runs, std::vector<TSampleItem> nested = {});

// ---- the document

struct TBuiltDocument {
  TUPtr<TUDocument> Document;
  std::vector<std::string> Files;  // every file name a TUFile of the document names, in order, without repeats
  std::string MaxID;               // the largest object identifier used
};

// The authored document of a body. Raises EObservedException "OEGeneral_InternalError" for a link to an anchor
// the body does not define.
TBuiltDocument BuildSampleDocument(const TSampleBody& body);

}  // namespace samples
