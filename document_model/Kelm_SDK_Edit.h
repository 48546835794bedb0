// The editing layer of the document model: places in a document (`TUCursorPos`, `TUSelection`, `TUHighlight`), the
// class `TUEdit` with the operations that change a document tree in place, and the navigation helpers the layout
// engine, the view component and the viewer share.
//
// The caret rule, kept by every operation:
// 1. With `Fragment` a `TUChars`, the caret stands before character `Index` (0-based) of its `Text`.
// 2. With `Fragment` a block, `Index` is 0 and the caret stands before the block.
// 3. Every paragraph ends with its end-of-paragraph run (EOP): a run whose text is one carriage return. The end of
//    a paragraph is (its EOP, 0); there is no position after an EOP.
// 4. The place behind a run's last character is written (the next fragment of the paragraph, 0), never
//    (run, Length).
//
// An area is one list of paragraphs: the `Parts` of a document or of a cell, or the `Objects` of a segment. Walks
// and comparisons never leave the area they start in.
//
// Tables: a row's position is its index in `Rows`, a cell's its index in its row's `Cells`, a column's its index in
// `Cols`. A cell whose `ColSpan` or `RowSpan` is above 1 covers the positions to its right and below; the cells at
// covered positions stay in their rows as hidden cells.
//
// Operations never free a caret or a selection they are given. Nil arguments give nil, False, -1 or an empty text
// unless an operation says it raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Kelm_SDK_Kelm.h"

// ---------------------------------------------------------------------------------------------------------------
// Places in a document

enum TUCursorPosKind { cuCursorPos_None, cuCursorPos_Text };

// A caret position. Holds plain references into the document and owns nothing.
class TUCursorPos {
 public:
  TUDocument* UDocument = nullptr;          // the document of the position; not owned
  TUCursorPosKind Kind = cuCursorPos_None;  // None: there is no caret and the other fields carry no meaning
  TUFragment* Fragment = nullptr;           // the fragment the caret stands at; not owned
  int Index = 0;                            // the character index within Fragment
};

enum TUSelectionKind { cuSelection_None, cuSelection_Range, cuSelection_Block, cuSelection_Cells };

// A selection: a range (both ends included, in one area, the start not after the end), one block, or a rectangle of
// cells (rows from UpperLeftCell's row through LowerRightCell's row + RowSpan - 1, columns from UpperLeftCell's
// column through LowerRightCell's column + ColSpan - 1). Owns nothing.
class TUSelection {
 public:
  TUDocument* UDocument = nullptr;
  TUSelectionKind Kind = cuSelection_None;
  TUFragment* StartFragment = nullptr;
  int StartIndex = 0;  // first character of the range (0 for a block)
  TUFragment* EndFragment = nullptr;
  int EndIndex = 0;  // last character of the range (0 for a block)
  TUCell* UpperLeftCell = nullptr;
  TUCell* LowerRightCell = nullptr;
  TUFragment* Block = nullptr;  // the selected block, inline or held by a TUAbsolute
};

enum TUHighlightClearEvent { cuClear_Rebuild, cuClear_CurSelChanged, cuClear_Scroll };

// A coloured selection the view component paints and drops on ClearEvent. Owns its selection.
class TUHighlight {
 public:
  std::unique_ptr<TUSelection> Selection;
  TUColor Color;
  TUHighlightClearEvent ClearEvent = cuClear_Rebuild;
};

// The eight values of a scroll bar, for diagnostics (`TUEdit::DumpToString`).
enum TUScrollBarKind { cuScrollBar_Horz, cuScrollBar_Vert };

struct TUScrollBarValues {
  TUScrollBarKind Kind = cuScrollBar_Horz;
  bool Enabled = true;
  int Min = 0;
  int Max = 100;
  int Position = 0;
  int PageSize = 0;
  int SmallChange = 1;
  int LargeChange = 1;
};

// ---------------------------------------------------------------------------------------------------------------
// Table geometry

using TUCellArray = std::vector<TUCell*>;
// One entry per row and column: nil at a cell's own position, the covering cell at every position a span covers.
using TUCellMatrix = std::vector<TUCellArray>;
using TUSizeArray = std::vector<TUSize>;

// The normalised geometry of a table (`TUEdit::BuildTableInfo`).
struct TUTableInfo {
  TUSizeArray ColSizes;  // one normalised size per column
  TUSize Width;          // the normalised table width
  int RelColCount = 0;   // the number of columns whose size is relative
  TUCellMatrix CellMatrix;
};

// The lists of a control that `TUEdit::UControlClear` empties.
enum TUControlListKind { cuControlList_All, cuControlList_Files, cuControlList_Params };

// ---------------------------------------------------------------------------------------------------------------
// Attribute sets

// A set of the members of an enumeration whose first member (ordinal 0) is `All`. The selection rule: a set that
// holds All selects every member it does NOT hold (it lists exceptions); without All it selects exactly its
// members.
template <class E>
class TUEnumSet {
 public:
  constexpr TUEnumSet() = default;
  constexpr TUEnumSet(std::initializer_list<E> Members) {
    for (E m : Members) Include(m);
  }
  constexpr bool Contains(E Member) const { return (Bits_ >> static_cast<unsigned>(Member)) & 1u; }
  constexpr bool Empty() const { return Bits_ == 0; }
  constexpr TUEnumSet& Include(E Member) {
    Bits_ |= 1u << static_cast<unsigned>(Member);
    return *this;
  }
  constexpr TUEnumSet& Exclude(E Member) {
    Bits_ &= ~(1u << static_cast<unsigned>(Member));
    return *this;
  }
  // Whether the set selects Member under the selection rule.
  constexpr bool Selects(E Member) const { return Contains(static_cast<E>(0)) ? !Contains(Member) : Contains(Member); }
  constexpr std::uint32_t Bits() const { return Bits_; }
  friend constexpr bool operator==(const TUEnumSet&, const TUEnumSet&) = default;

 private:
  std::uint32_t Bits_ = 0;
};

// Character and fragment attributes: `Style`, `Source`, `SourceType`, `SourceFlags` (of the object), `VAlign`,
// `Link` (of the fragment), `Font`, `Size`, `Color`, `Bold`, `Italic`, `Underline` (of a run) and `Category`.
enum TUAttr {
  cuAttr_All,
  cuAttr_Style,
  cuAttr_Source,
  cuAttr_SourceType,
  cuAttr_SourceFlags,
  cuAttr_VAlign,
  cuAttr_Link,
  cuAttr_FontName,
  cuAttr_Size,
  cuAttr_Color,
  cuAttr_Bold,
  cuAttr_Italic,
  cuAttr_Underline,
  cuAttr_Category
};
using TUAttrsSet = TUEnumSet<TUAttr>;

// Paragraph attributes; the margins are the `Margin` entries of the four sides.
enum TUParaAttr {
  cuParaAttr_All,
  cuParaAttr_Style,
  cuParaAttr_Source,
  cuParaAttr_SourceType,
  cuParaAttr_SourceFlags,
  cuParaAttr_HAlign,
  cuParaAttr_Indent,
  cuParaAttr_MarginLeft,
  cuParaAttr_MarginRight,
  cuParaAttr_MarginTop,
  cuParaAttr_MarginBottom,
  cuParaAttr_LinesSpacing,
  cuParaAttr_Clear,
  cuParaAttr_Revision
};
using TUParaAttrsSet = TUEnumSet<TUParaAttr>;

// ---------------------------------------------------------------------------------------------------------------
// TUEdit

class TUEdit;

// Called for every block that enters the document through a paste.
using TUInsertUObjectEvent = std::function<void(TUEdit* Edit, TUObject* UObject)>;
// Called when a paragraph operation sets a revision: RevisionString comes in as the paragraph's current revision
// and what the handler leaves in it is stored.
using TUAppendRevisionEvent = std::function<void(const std::string& NewRevision, std::string& RevisionString)>;

class TUEdit {
 public:
  TUEdit() = default;
  TUEdit(const TUEdit&) = delete;
  TUEdit& operator=(const TUEdit&) = delete;

  TUDocument* UDocument = nullptr;  // the document the instance operations change; not owned
  TUInsertUObjectEvent OnInsertUObject;
  TUAppendRevisionEvent OnAppendRevision;

  // ---- Positions ------------------------------------------------------------------------------------------------

  // New positions; the caller owns them.
  static std::unique_ptr<TUCursorPos> CreateTUCursorPos(TUDocument* Document, TUFragment* Fragment, int Index,
                                                        TUCursorPosKind Kind);
  // Nil gives a position of kind None.
  static std::unique_ptr<TUCursorPos> CloneTUCursorPos(const TUCursorPos* Pos);
  // Kind, Fragment (the same object) and Index equal; UDocument is not compared. Two nils are equal.
  static bool EqualTUCursorPos(const TUCursorPos* A, const TUCursorPos* B);
  static bool EqualTUCursorPos(const TUCursorPos* A, const TUFragment* Fragment, int Index, TUCursorPosKind Kind);

  // True when (A, IndexA) is at or after (B, IndexB): the same fragment compares indexes, the same paragraph
  // fragment positions, otherwise the paragraphs' positions in their area. Callers pass fragments of one area.
  static bool Follow(const TUFragment* A, int IndexA, const TUFragment* B, int IndexB);
  // Pos's paragraph lies in the area of StartFragment's paragraph, Pos follows the start and the end follows Pos.
  static bool UCursorPosBelongsToRange(const TUCursorPos* Pos, const TUFragment* StartFragment,
                                       const TUFragment* EndFragment, int StartIndex, int EndIndex);
  // Pos's paragraph lies in a cell of Table, at any depth of nested tables.
  static bool UCursorPosBelongsToTable(const TUCursorPos* Pos, const TUTable* Table);

  // ---- Walks ----------------------------------------------------------------------------------------------------

  // The next (previous) fragment in reading order within the area: the neighbour in the paragraph, else the first
  // (last) fragment of the nearest later (earlier) paragraph of the area that has fragments; nil at the area's end
  // and for nil.
  static TUFragment* GetNextFragment(const TUFragment* Fragment);
  static TUFragment* GetPrevFragment(const TUFragment* Fragment);
  // A run whose text is exactly one carriage return.
  static bool IsEop(const TUFragment* Fragment);
  // A new end-of-paragraph run (CreateDefault, then ID, Font, Size and the carriage return), in no list.
  static TUPtr<TUChars> CreateDefaultEOP(const std::string& ID, double Size, const std::string& FontName);
  // Length(Text) - 1 for a run, 0 for anything else.
  static int UObjectLastIndex(const TUFragment* Fragment);

  // ---- Objects --------------------------------------------------------------------------------------------------

  // Obj itself when it is a document, else the first document on its Parent chain; nil when there is none.
  static TUDocument* GetUDocument(const TUObject* Obj);
  // Ancestor stands on Obj's Parent chain (Obj itself does not count).
  static bool IsChildOf(const TUObject* Obj, const TUObject* Ancestor);
  // Found := the nearest ancestor of Obj whose ID equals ID exactly; False (Found nil) when Obj, its Parent or ID is
  // empty or no ancestor matches.
  static bool IsChildOf(const TUObject* Obj, const std::string& ID, TUObject*& Found);
  // The first object in the order of Root's Children that is a T (or of a class derived from T) and whose ID
  // equals ID exactly; nil when none, when Root is nil or when ID is empty.
  template <class T = TUObject>
  static T* FindUObject(TUDocument* Root, const std::string& ID) {
    if (!Root || ID.empty()) return nullptr;
    for (TUObject* obj : Root->Children()) {
      auto* found = dynamic_cast<T*>(obj);
      if (found && found->ID == ID) return found;
    }
    return nullptr;
  }
  // The same with the class given as the element registry knows it (`TUParagraph::ClassInfo`); nil for a nil class.
  static TUObject* FindUObject(TUDocument* Root, TUObjectClass AClass, const std::string& ID);
  // Obj lies, at any depth, inside a table whose ConRef is not empty (a table's own ConRef does not count for the
  // table itself). Climbs parents safely: an object attached nowhere, or content of a free segment, gives False.
  static bool IsConRefChild(const TUObject* Obj);

  // ---- Documents and strings ------------------------------------------------------------------------------------

  // Plain False: the document as text markup; Plain True: its plain text as the plain-text export writes it
  // (`ExportUDocumentToTXTStream`). Empty for nil.
  static std::string GetStringByUDocument(TUDocument* Document, bool Plain);
  // A new document parsed from text markup named "Kelm"; nil for fewer than 2 characters. A line end is appended
  // when the text does not end with one. Reader errors pass to the caller; nothing is left allocated.
  static TUPtr<TUDocument> GetUDocumentByString(const std::string& S);
  // The plain text of markup text S; empty when S is shorter than 2 characters.
  static std::string GetPlainString(const std::string& S);

  // One-line descriptions for diagnostics. A document or segment gives its text markup; any other model object
  // "<" + its class name + ">"; nil "<nil>".
  static std::string DumpToString(std::nullptr_t);
  static std::string DumpToString(TUObject* Obj);
  static std::string DumpToString(const TUSelection* Selection);
  static std::string DumpToString(const TUCursorPos* Pos);
  static std::string DumpToString(const TUScrollBarValues* ScrollBar);
  static std::string DumpToString(const TUHighlight* Highlight);
  static std::string DumpToString(const TUEdit* Edit);

  // ---- Table geometry -------------------------------------------------------------------------------------------

  // One entry per row and column of Cols: nil at a cell's own position, the covering cell where a span covers
  // (spans stop at the table's edge). A position that no cell of the row's list holds stays nil.
  static TUCellMatrix CreateCellMatrix(const TUTable* Table);
  // The column sizes and the table width normalised: an automatic column without a single-column cell holding a
  // paragraph becomes relative 100; a width with no relative column becomes automatic, an automatic width with
  // relative columns relative 100.
  static TUTableInfo BuildTableInfo(const TUTable* Table);
  // The next (previous) cell's own position in reading order, starting from Cell's position (its covering cell's
  // when Cell is hidden); nil past the end. Cell nil: the first (last) own position of Table. Table nil: Cell's
  // own table.
  static TUCell* GetNextCell(TUCell* Cell, TUTable* Table);
  static TUCell* GetPrevCell(TUCell* Cell, TUTable* Table);
  // The cell beyond Side of Cell (its covering cell when Cell is hidden), in column (top, bottom) or row (left,
  // right) Index, -1 for Cell's own; the covering cell when that position is covered; nil at the table's edge.
  static TUCell* GetAdjacentCell(TUCell* Cell, TUSideType Side, int Index);
  // The distinct cells along Side of Cell (covering cells for covered positions), in order along the edge.
  static std::vector<TUCell*> GetAdjacentCells(const TUCellMatrix& Matrix, TUSideType Side, TUCell* Cell);
  static TUSideType GetOppositeSide(TUSideType Side);
  // Sets Cell's border on Side and the opposite border of every cell along that edge, so a shared edge is set on
  // both of its cells and spans carry the change along the whole edge. A border that already has these values ends
  // the spreading.
  static void SetCellBorder(const TUCellMatrix& Matrix, TUSideType Side, TUCell* Cell, TUBorderType Border,
                            double Width, TUColor Color);
  // Every column from UpperLeft's column through LowerRight's column + ColSpan - 1 has an absolute width.
  static bool IsEveryCellSizeAbs(TUCell* UpperLeft, TUCell* LowerRight);

  // A new row at Index (0..row count) with one new cell per column, copying the neighbouring row's height, cell
  // backgrounds and borders; a cell spanning across the new row grows by one row. Nil for a bad Index.
  TURow* InsertTableRow(TUTable* Table, int Index);
  // A new column at Index (0..column count), a clone of the neighbouring column, with one new cell per row.
  TUCol* InsertTableCol(TUTable* Table, int Index);
  // Deletes the rows from FirstRow's through LastRow's (nothing for a reversed pair): spans shrink, a cell reaching
  // below moves into the first row after the gap. A table left without rows is removed from its paragraph (or with
  // its TUAbsolute) and freed; a table attached nowhere is left empty to its holder.
  void DeleteTableRows(TURow* FirstRow, TURow* LastRow);
  // The column twin of DeleteTableRows.
  void DeleteTableCols(TUCol* FirstCol, TUCol* LastCol);
  // Merges the rectangle from UpperLeft through LowerRight (spans included). Its upper-left cell keeps its content
  // and takes the rectangle's spans; every other cell of it is emptied and gets spans 1. A rectangle whose edge a
  // span crosses (from outside in or from inside out) is refused: the table stays unchanged.
  void UniteTableCells(TUCell* UpperLeft, TUCell* LowerRight);
  // Splits every cell whose own position lies in the rectangle. Cols and Rows both -1: into single cells. A count
  // of 1 or more divides the cell into that many equal columns (rows), adding grid lines where needed (along the
  // absolute widths when every column of the cell is absolute, else one unit per column or row); -1 beside a
  // given count keeps that direction's span as it is. New cells copy the cell's borders, background and alignment;
  // the content stays in the first. Any other count leaves the table unchanged.
  static void BreakTableCells(TUCell* UpperLeft, TUCell* LowerRight, int Cols, int Rows);

  // ---- Control parameters and files ----------------------------------------------------------------------------
  // Errors are EObservedException of the unit "Kelm_SDK_Edit". Parameter names compare exactly (letter case
  // counts). A file's full path is its Name when AbsPath, else the Folder of the control's document without a
  // trailing backslash + "\" + Name; full paths compare exactly, "\" and "/" counting as one separator.

  // The Name of the parameter at Index; "OEKelm_SDK_Kelm_IndexOutOfBounds" (Index, ID) outside the list.
  static std::string UControlParamName(TUControl* Control, int Index);
  // The position of the first parameter named Name; -1 when none.
  static int UControlParamNameIndex(TUControl* Control, const std::string& Name);
  // That parameter's Value; "OEKelm_SDK_Kelm_UndeclaredParamName" (Name, ID, Type) when absent.
  static std::string UControlParamByName(TUControl* Control, const std::string& Name);
  // Appends a new parameter (ID from the control's document); "OEKelm_SDK_Kelm_DuplicateParamName" (Name, ID,
  // Type) when the name is present.
  static TUControlParam* UControlInsertParam(TUControl* Control, const std::string& Name, const std::string& Value);
  // Sets the Value of the named parameter, inserting it when absent.
  static TUControlParam* UControlUpdateParam(TUControl* Control, const std::string& Name, const std::string& Value);
  // Frees the named parameter; "OEKelm_SDK_Kelm_UndeclaredParamName" when absent.
  static void UControlDeleteParam(TUControl* Control, const std::string& Name);
  // Frees the items of Files, Params or both.
  static void UControlClear(TUControl* Control, TUControlListKind Kind);
  // The position of the first file whose full path equals that of (FileName, AbsPath); -1 when none.
  static int UControlFilenameIndex(TUControl* Control, const std::string& FileName, bool AbsPath);
  // Appends a new file; "OEKelm_SDK_Kelm_DuplicateFilename" (full path, ID, Type) when present.
  static TUFile* UControlInsertFile(TUControl* Control, const std::string& FileName, const std::string& Category,
                                    bool AbsPath);
  // Frees the file; "OEKelm_SDK_Kelm_UndeclaredFilename" (full path, ID, Type) when absent.
  static void UControlDeleteFile(TUControl* Control, const std::string& FileName, bool AbsPath);

  // ---- Fields ---------------------------------------------------------------------------------------------------
  // A field is a run of consecutive fragments of one paragraph sharing a Source (compared without regard to letter
  // case); its first fragment carries SourceFlags bit 1, its last bit 2.

  // The index of the first fragment of the field that holds the fragment at Index (cut to the last fragment);
  // -1 when the walk meets the end of an earlier field or the fragment at Index has another Source.
  static int SourceStartUObject(const TUParagraph* Paragraph, const std::string& Source, int Index);
  // The index of the last fragment of that field (Index raised to 0); -1 when the walk meets the start of a later
  // field or the fragment at Index has another Source.
  static int SourceEndUObject(const TUParagraph* Paragraph, const std::string& Source, int Index);
  // Moves (Fragment, Index) to the start of its field (index 0) or to the field's last character (0 for a block).
  // Nothing when Fragment has no Source or no consistent edge is found.
  static void SetPositionToFieldEdge(TUFragment*& Fragment, int& Index, bool ToStart);

  // ---- Selection operations and typing -------------------------------------------------------------------------
  // A segment holds paragraphs (the last one may lack its end-of-paragraph run: pasting it joins its content to the
  // text behind the caret) or one single block. Every operation keeps a caret it is given valid through its splits
  // and joins and sets its kind to None when no caret remains. Two runs are similar for joining when every
  // attribute but SourceFlags is equal (`IsSimilar` with [cuAttr_All, cuAttr_SourceFlags]).

  // A new segment tied to the document (ID = DocumentPath, so a paste back into it may keep identifiers) holding
  // copies of the selected content: the paragraphs of a range (the first run cut at StartIndex, the last after
  // EndIndex; the last paragraph without its end run unless the range ends with it), one block, or the table cut to
  // the selected cells. Nil for kind None or a reversed range. The document does not change.
  TUPtr<TUSegment> CopySelection(const TUSelection* Selection);
  // CopySelection, then ClearSelection.
  TUPtr<TUSegment> CutSelection(TUSelection* Selection, TUCursorPos* CursorPos);
  // Deletes the selected content and writes the caret that follows into CursorPos (may be nil). A range keeps the
  // last end run of its area; the paragraph after a deleted paragraph end is merged into the paragraph before it,
  // and the runs that come to meet are joined when similar. A block goes with its TUAbsolute when it has one. Cells
  // lose their paragraphs and absolutes but stay; the caret then has kind None.
  void ClearSelection(TUSelection* Selection, TUCursorPos* CursorPos);
  // Moves the segment's content into the document at the caret and puts the caret behind it (before a pasted
  // block). An object keeps its identifier only when the segment comes from this document and no object of the
  // document, nor one pasted before it, carries that identifier, and a numeric one lies below the document's
  // counter (so NewID never hands it out again); otherwise it is numbered anew. Every pasted block
  // is announced through OnInsertUObject after it got its identifier. A run split at the caret leaves its field data
  // (Source, SourceType, SourceFlags, Category) with the head. Nothing happens for a nil caret or segment, a caret of
  // kind None, an empty segment or one that is neither paragraphs nor one block. The emptied segment stays the
  // caller's.
  void PasteSelection(TUCursorPos* CursorPos, TUSegment* Segment);
  // Types Ch with exactly the given attributes (no field data): appended to a similar run before the caret, inserted
  // into a similar run at the caret, else a new run (splitting the caret's run, the tail a full copy).
  void InsertSymbol(TUCursorPos* CursorPos, char Ch, const std::string& Style, TUVAlignType VAlign,
                    const std::string& Link, const std::string& FontName, double Size, TUColor Color, bool Bold,
                    bool Italic, bool Underline);
  // Forward: the Delete key; else Backspace. Deleting a paragraph end merges the next paragraph into this one; the
  // last end run of an area is never deleted.
  void DeleteSymbol(TUCursorPos* CursorPos, bool Forward);

  // Splits Chars at character Index (1..Length - 1) into two runs; the new one (a copy with an identifier from
  // Document, else from CursorPos's document) takes the characters from Index on (NewIsTail) or those before it.
  // A field's start flag stays on the first piece, its end flag on the last. A caret in Chars follows its character.
  // The new run shares Chars's OnLayoutRelease hook.
  static void BreakUChars(TUChars* Chars, int Index, TUCursorPos* CursorPos, TUDocument* Document, bool NewIsTail);
  // Joins Second into First when they are distinct, neither is an end run, they are similar and they do not meet at
  // a field edge; a caret in Second follows its character. The number of characters moved (0 also when an empty
  // Second was dropped).
  static int UniteUCharsIfSimilar(TUChars* First, TUChars* Second, TUCursorPos* CursorPos);
  // Joins every pair of neighbouring similar runs of the paragraphs of Parts, inside tables (and tables placed in
  // cells) at any depth.
  static void UniteAllSimilarUChars(TUListBase& Parts);
  // Remove leading (trailing, both) characters 0 to 32 from a segment of paragraphs, freeing runs and paragraphs
  // that become empty, up to the first run that keeps text or the first block.
  static void TrimUSegmentLeft(TUSegment* Segment);
  static void TrimUSegmentRight(TUSegment* Segment);
  static void TrimUSegment(TUSegment* Segment);

  // ---- Character and paragraph attributes ----------------------------------------------------------------------
  // Strings compare exactly, sizes by exact equality, colours by EqualTUColor. The character attributes of a run
  // (font, size, colour, bold, italic, underline) are read and written only on runs; a block given as the source of
  // values counts as empty font, size 0, black, plain and without Category. Category is compared, never written.
  // The apply operations add the three Source members to a set that holds All.

  static bool EqualTUColor(TUColor A, TUColor B);
  // Every selected attribute of Fragment equals Other's (an empty set selects every attribute).
  static bool IsSimilar(const TUFragment* Fragment, const TUFragment* Other, TUAttrsSet Attrs);
  // Every attribute equal.
  static bool IsSimilar(const TUFragment* Fragment, const std::string& Style, const std::string& Source,
                        const std::string& SourceType, int SourceFlags, TUVAlignType VAlign, const std::string& Link,
                        const std::string& FontName, double Size, TUColor Color, bool Bold, bool Italic, bool Underline,
                        const std::string& Category);
  static bool IsSimilar(const TUFragment* Fragment, TUAttrsSet Attrs, const std::string& Style,
                        const std::string& Source, const std::string& SourceType, int SourceFlags, TUVAlignType VAlign,
                        const std::string& Link, const std::string& FontName, double Size, TUColor Color, bool Bold,
                        bool Italic, bool Underline, const std::string& Category);
  // WithSource False copies every attribute but Source, SourceType and SourceFlags.
  static void CopyAttrs(TUFragment* Dest, const TUFragment* Source, bool WithSource);
  static void CopyAttrs(TUFragment* Dest, const TUFragment* Source, TUAttrsSet Attrs);
  static void CopyAttrs(TUFragment* Dest, const std::string& Style, const std::string& Source,
                        const std::string& SourceType, int SourceFlags, TUVAlignType VAlign, const std::string& Link,
                        const std::string& FontName, double Size, TUColor Color, bool Bold, bool Italic,
                        bool Underline);
  static void CopyAttrs(TUFragment* Dest, TUAttrsSet Attrs, const std::string& Style, const std::string& Source,
                        const std::string& SourceType, int SourceFlags, TUVAlignType VAlign, const std::string& Link,
                        const std::string& FontName, double Size, TUColor Color, bool Bold, bool Italic,
                        bool Underline);
  // Applies the selected attributes to a range, a block or the cells of a rectangle, into tables at any depth,
  // splitting runs at the range's ends and joining similar runs afterwards; the selection is adjusted to cover the
  // same characters and a given caret stays at its character. SizeRelative: a run's new size is its own plus Size,
  // never below 1.0.
  static void SetCharsAttrs(TUSelection* Selection, TUCursorPos* CursorPos, TUAttrsSet Attrs, const std::string& Style,
                            TUVAlignType VAlign, const std::string& Link, const std::string& FontName, double Size,
                            TUColor Color, bool Bold, bool Italic, bool Underline, bool SizeRelative);
  // The attributes that every fragment of the selection shares, out of Style, VAlign, Link and the six character
  // attributes, with their values (those of the first fragment). A block selection fills Style, VAlign and Link
  // and gives the empty set, as do kind None, a reversed range and cells without content.
  TUAttrsSet GetCharsAttrs(const TUSelection* Selection, std::string& Style, TUVAlignType& VAlign, std::string& Link,
                           std::string& FontName, double& Size, TUColor& Color, bool& Bold, bool& Italic,
                           bool& Underline);
  // Every paragraph attribute, Source fields included.
  static void CopyParaAttrs(TUParagraph* Dest, const TUParagraph* Source);
  static void CopyParaAttrs(TUParagraph* Dest, TUParaAttrsSet Attrs, const std::string& Style,
                            const std::string& Source, const std::string& SourceType, int SourceFlags,
                            TUHAlignType HAlign, double Indent, double MarginLeft, double MarginRight, double MarginTop,
                            double MarginBottom, double LinesSpacing, bool Clear, const std::string& Revision);
  // Sets the selected attributes of Paragraph (Indent and the left and right margins added to the current ones when
  // relative; a selected Revision passed through OnAppendRevision), then of every paragraph of its tables, each
  // relative to its own values.
  void SetCurParaAttrs(TUParagraph* Paragraph, TUParaAttrsSet Attrs, const std::string& Style, TUHAlignType HAlign,
                       double Indent, double MarginLeft, double MarginRight, double MarginTop, double MarginBottom,
                       double LinesSpacing, bool Clear, const std::string& Revision, bool IndentRelative,
                       bool MarginLeftRelative, bool MarginRightRelative);
  // SetCurParaAttrs on the caret's paragraph when a caret is given, else on every paragraph of a range or of every
  // cell of a rectangle; a block selection changes nothing.
  void SetParaAttrs(const TUSelection* Selection, const TUCursorPos* CursorPos, TUParaAttrsSet Attrs,
                    const std::string& Style, TUHAlignType HAlign, double Indent, double MarginLeft, double MarginRight,
                    double MarginTop, double MarginBottom, double LinesSpacing, bool Clear, const std::string& Revision,
                    bool IndentRelative, bool MarginLeftRelative, bool MarginRightRelative);
  // The attributes every paragraph from First through Last shares, with First's values; the empty set when either
  // is nil, they lie in different areas or Last comes before First.
  static TUParaAttrsSet GetParaAttrs(const TUParagraph* First, const TUParagraph* Last, std::string& Style,
                                     TUHAlignType& HAlign, double& Indent, double& MarginLeft, double& MarginRight,
                                     double& MarginTop, double& MarginBottom, double& LinesSpacing, bool& Clear,
                                     std::string& Revision);

 private:
  // The next identifier of the instance's document, "0" without one.
  std::string NextID();
};
