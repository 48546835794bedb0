// The auto-format of data-module documents and the small document helpers the viewer shares.
//
// A data module's body lies in its content cell: the first cell in pre-order whose Category is "content". Before a
// document is shown or printed, `AutoFormat` normalises the content cell's descendants in seven passes: empty
// paragraphs go, blocks and text are put in paragraphs of their own, header rows are marked and lists numbered,
// tables get their borders and widths, paragraphs and runs take the built-in styles, and illustrations are sized
// (and on screen replaced by a placeholder) from the "xdata.xml".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "XMLUnit.h"

// The index of a built-in style by name ("centerhead2" 0 ... "notetext" 17); 255 for any other name.
std::uint8_t StyleIndex(std::string_view Name);

// The texts of the paragraph's text runs joined in order, blanks trimmed at both ends; "" for nil.
std::string ParagraphText(const TUParagraph* Paragraph);

// Appends the comma-separated pieces of Text to List, each trimmed, empty ones left out; with Unique a piece that
// List holds already (compared without regard to case) is not added again.
void CommaSplit(std::string_view Text, std::vector<std::string>& List, bool Unique);

// The first cell in pre-order whose Category is "content"; nil when none.
TUCell* FindContentCell(TUDocument* Doc);
// The table of the content cell (its row's table); nil when there is no content cell.
TUTable* ContentTable(const TUCell* ContentCell);

// Formats Doc in place. XData is the root of "xdata.xml" (may be nil); PlaceholderFile the picture that stands in
// for large illustrations on screen (empty in print mode). A document without a content cell stays unchanged.
void AutoFormat(TUDocument* Doc, const TXMLElement* XData, bool PrintMode, const std::string& PlaceholderFile);
// The same, running only the passes 1 to LastPass (for diagnostics and tests of single passes).
void AutoFormatThrough(int LastPass, TUDocument* Doc, const TXMLElement* XData, bool PrintMode,
                       const std::string& PlaceholderFile);
