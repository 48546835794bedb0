// The screen preparation of data-module documents: the document is auto-formatted in screen mode and, when its body
// lies in a one-column content table, laid out anew as a two-column table: top-level headings become full-width
// rows, lower headings get a generated number (1, 1.1, 1.1.1, ...) in the left column, pictures named by the design
// folder's "pict.xml" stand beside top-level headings, and warning, caution and note tables get an icon and a
// coloured bar.
//
// "pict.xml": any element with the attributes "id" and "file" names a picture file under the pict folder for the
// headings (by their Category) and notice tables (by their Style) that refer to that id. File names never leave the
// pict folder.
#pragma once

#include <string>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "XMLUnit.h"

// A new document the caller owns. Doc stays the caller's and is changed in place by the auto-format. WarningIcon
// and NoteIcon are picture files for notice tables without a picture of their own, PictFolder the folder (system
// text) that PictXML's file names are relative to, XData the root of the "xdata.xml" (may be nil) and
// PlaceholderFile the picture that stands in for large illustrations. A document without a content cell, or whose
// content table has not exactly one column, is answered by a clone after the auto-format.
TUPtr<TUDocument> ScreenPrepare(TUDocument* Doc, const std::string& WarningIcon, const std::string& NoteIcon,
                                const TXMLElement* PictXML, const std::string& PictFolder, const TXMLElement* XData,
                                const std::string& PlaceholderFile);

// Appends a row (minimum height 5) of two cells to Table: the first top-aligned, transparent, with invisible
// borders of width 1 and spanning Span columns; the second the same when Span is 1, defaults when Span is 2.
TURow* AddRow(TUTable* Table, int Span);

// The heading counters of one rebuild and the number they give a heading of a style index (2 "sidehead1" ... 6
// "sidehead5"; below 2 resets them). One level deeper starts a counter at 1, the same level counts on, any level
// up cuts the counters to that level and counts on; a heading that skips a level downwards gets no number ("").
class THeadingCounters {
 public:
  std::string NextNumber(int Level);
  const std::vector<int>& Counters() const { return counters_; }

 private:
  std::vector<int> counters_;
};
