// RTF import: an RTF file or stream read into a new segment (paragraphs, runs, simple tables and Windows-metafile
// pictures); everything else of RTF is skipped.
//
//   TUPtr<TUSegment> seg = ImportUSegmentFromRTFFile("/in/a.rtf", "/doc/folder", 96);
//
// What is read: character formatting (bold, italic, underline, size, font, colour, hidden, sub- and superscript, and
// "\up"/"\dn" raising and lowering as super- and subscript), paragraph indents and alignment, the font and colour
// tables, tables from row definitions and cells (a cell's borders, shading and alignment hold for its own "\cellx";
// nested cells end with a paragraph break in their outer cell), metafile pictures (written as "Img" + R + "_" +
// counter + ".jpg" into ImageDir, R a number from 0 to 9999 drawn once per import), PNG and JPEG pictures where no
// metafile alternative plays (written as JPEG under the same names), field results, "\u" Unicode characters (turned
// into CP1251, "?" when the code page lacks them, their "\ucN" fallback characters skipped), the quotes, dashes and
// bullet words as their CP1251 characters. No control code enters a run (a tab is a blank). Footnotes, annotations,
// field instructions and the other groups of the keyword table are skipped whole. Units: indents, margins and border widths Floor(PixelsPerPoint x twips / 12 + 0.500001),
// column widths Floor(twips / 15 + 0.500001), font sizes Nearest(PixelsPerPoint x (half-points div 2)).
//
// Errors: a file that cannot be opened raises "OEGeneral_FileOpenError"; a ".RTF"/".DOC" file that does not start
// (after blanks) with "{\rtf" raises "OEGeneral_InvalidFileFormat". Nothing else reaches the caller: a reading error
// keeps what was built (a pending table finished), appends a blank paragraph and reports "ImportRTF Internal Error"
// to the exception observer; a "\" followed by an upper-case letter or a digit ends the import there and is reported
// as "OEGeneral_InvalidFileFormat"; a picture that cannot be written is dropped and reported, and the import goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Platform_Streams.h"

// ---- Tokens and the keyword table ------------------------------------------------------------------------------

enum TLexemType { ltControlWord, ltControlSymbol, ltText, ltGroupOpen, ltGroupClose, ltEmpty, ltUnknown, ltEOF };

struct TLexem {
  std::string Value;
  TLexemType Type = ltEmpty;
  int Param = 0;
  bool HasParam = false;
  // Sets Value and Type: "" ltEmpty; "\" alone ltUnknown (the end of input); "\" and one character
  // ltControlSymbol, "\" and more ltControlWord (Value without the backslash); "{" ltGroupOpen; "}" ltGroupClose;
  // anything else ltText.
  void SetValue(std::string_view S);
};

enum TKeywordType {
  kwdChar,
  kwdCommProp,
  kwdCharProp,
  kwdParaProp,
  kwdSectProp,
  kwdTableProp,
  kwdPictProp,
  kwdSpec,
  kwdCharSequence
};

struct TKwdInfo {
  int Default = 0;
  bool PassDefault = false;  // always take Default, ignore a parameter
  TKeywordType KeywordType = kwdSpec;
  int Index = 0;  // the property slot, the character code or the special action
};

// The process-wide keyword table, sorted by keyword; nullptr for an unknown word.
const TKwdInfo* FindRTFKeyword(std::string_view Keyword);
// Every entry of the table, in keyword order.
const std::vector<std::pair<std::string, TKwdInfo>>& RTFKeywordTable();

// Ascending list of distinct integers.
class TSortedIntList {
 public:
  // Inserts N in order, or gives the position of an equal value without adding; returns the position.
  int Add(int N);
  // True with N's position, or False with the position where it would go (a binary search).
  bool IndexOf(int N, int& Position) const;
  int GetItem(int Position) const;
  void SetItem(int Position, int Value);
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  void Check(int Position) const;
  std::vector<int> items_;
};

// ---- Entry points ------------------------------------------------------------------------------------------------

// Reads the file into a new segment whose FilePath is ImageDir.
TUPtr<TUSegment> ImportUSegmentFromRTFFile(std::string_view FileName, std::string_view ImageDir, double PixelsPerInch);
// The same for a stream, read from its beginning.
TUPtr<TUSegment> ImportUSegmentFromRTFStream(platform::TStream& Stream, std::string_view ImageDir,
                                             double PixelsPerInch);
TUPtr<TUSegment> MakeUSegmentFromRTF(platform::TStream& Stream, std::string_view ImageDir, double PixelsPerInch);
// The reader itself: a segment made by CreateDefault (ID "0") that the caller owns.
TUPtr<TUSegment> RTFFile(platform::TStream& Stream, std::string_view ImageDir, double PixelsPerInch);

// Where the import's number R comes from (0 to 9999): by default a clock-seeded generator; tests install their own.
// Returns the previous source.
using TRTFRandomSource = std::function<int()>;
TRTFRandomSource SetRTFRandomSource(TRTFRandomSource Source);
// A number from 0 to 9999 from that source (the clipboard's metafile pictures are named with one too).
int DrawRTFRandomNumber();

// The deepest group nesting the reader follows; deeper groups are skipped whole (reported once per import).
inline constexpr int kRTFMaxGroupDepth = 200;
// The most distinct column edges one table gets (each row has a cell per edge); past it, between rows, the table is
// finished and a new one starts. A row holds at most this many cells.
inline constexpr int kMaxTableEdges = 128;
