// Text helpers of the database searches and the list helper that combines their results.
//
// Words: a text is upper-cased (the whole code page, Cyrillic included), trimmed and cut at blanks, so runs of
// blanks act as one separator; an empty text has no word. A word is found in a text when the upper-cased text
// contains it.
//
// What cannot be read (a document, a catalogue item's XML, the item's own field-state string) does not match and is
// reported to the exception observer; only a wanted value of the caller's that cannot be parsed raises.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TXMLElement;

// The words of a text, upper-cased, in order.
std::vector<std::string> SplitSearchWords(std::string_view Text);

// A new list of the entries of A that also occur in B (compared without regard to letter case), in A's order, A's
// duplicates kept.
std::vector<std::string> CrissCross(const std::vector<std::string>& A, const std::vector<std::string>& B);

// True for a blank Words; otherwise true when every word of Words occurs in the upper-cased Text.
bool FindStringsInString(std::string_view Words, std::string_view Text);

// True for a blank Text; otherwise true when every word of Text lies within one text run (at any depth) of the
// document "index.sgm" of Folder (the file found in any letter case). The document is loaded once for all words,
// and only when the file's bytes hold every word (run texts stand in the text markup as they are). A missing file
// gives false; a document that cannot be read gives false and is reported.
bool FullTextFind(const std::filesystem::path& Folder, std::string_view Text);

// True when the catalogue item passes every criterion: AttrIDs and Values are parallel (a missing value counts as
// empty). An empty value passes; otherwise the item's first element with that "attr_id" must have children whose
// "val" attributes, joined with single blanks and trimmed, are not empty and pass by the element's "attr_type":
// "2" and "3" by FindStringsInString, "6" field by field as field-state strings (every wanted state with a Text has
// the same Text as the item's state at its position, both lists of one length); any other type fails. A wanted
// value of type "6" that cannot be parsed raises the platform's conversion error; an item's own that cannot be parsed
// fails the item and is reported.
bool CtValuesAccept(const TXMLElement* Item, const std::vector<std::string>& AttrIDs,
                    const std::vector<std::string>& Values);
