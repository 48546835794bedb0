// The layout builder: lays a document out into a visual document, whole (a global build) or after an edit (an
// incremental build that re-lays only the paragraphs the edit can have changed and passes size changes up through
// cells, rows and tables). Embedded blocks, floats, tables and the absolutely placed blocks of cells are built here
// too.
//
// Caches kept on document objects: a run's VBlocks holds its words and spaces in text order and its ParagraphInfo
// the TTextInfo of its font; a block's VBlocks holds its container (a float: its anchor, then its container); a
// cell's VBlocks holds its cell container; a paragraph's ParagraphInfo holds its TUParagraphInfo.
//
// Ownership: a laid-out block has exactly one owner. Blocks placed in a line or area belong to that container. An
// incremental build detaches the children of the lines it re-lays; those it does not place again by the end of the
// build (their fragment was deleted or re-cut) are freed then, so nothing leaks and no container keeps a block
// twice. The cache lists never own blocks.
//
// A build never raises: failures go to the exception observer. A failed build is followed by one global build; when
// that fails too the document is left with an empty main container.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Kelm.h"
#include "Plix_SDK_Classes.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder_Classes.h"
#include "Plix_SDK_PlixBuilder_Utils.h"

class QWidget;

// The value used wherever an index of Contents is expected and there is none: as a start it means the first child,
// as an end the last.
constexpr int NoIndex = -65535;

// The layout record of a paragraph, kept in its ParagraphInfo slot.
struct TUParagraphInfo {
  bool NoFloats = false;  // no float band touched the paragraph's start when it was laid
  double Top = 0;         // Y at which the paragraph started, before its top margin
  bool Valid = false;     // true in every stored record
  TVContainer* Container = nullptr;
  int PartIndex = -1;  // where the paragraph stood in its list when last laid out: a hint for finding it again
};
TUParagraphInfo CreateTUParagraphInfo(bool NoFloats, double Top, TVContainer* Container);
// An all-zero record (not valid) when the slot holds none.
TUParagraphInfo GetTUParagraphInfo(const TUParagraph* Paragraph);
void SetTUParagraphInfo(TUParagraph* Paragraph, const TUParagraphInfo& Info);
void ClearTUParagraphInfo(TUParagraph* Paragraph);

// Attachment icons by file extension (upper case, no dot, at most nine characters; "   " for any other). The
// pictures belong to the host.
using TAttachIconList = std::vector<std::pair<std::string, const QImage*>>;

class TPlixBuilder;
using TPlixCommonBuildEvent = std::function<void(TPlixBuilder* Sender, TUModificationKind Kind)>;
using TPlixCalculateNewBlockSizeEvent = std::function<void(TPlixBuilder* Sender, TUBlock* Block, QWidget* Control,
                                                           double& Width, double& Height, bool HeightDerived)>;
using TPlixProcessResizeEvent = std::function<void(TPlixBuilder* Sender, TUBlock* Block, QWidget* Control,
                                                   double Scale, double& Width, double& Height)>;
using TPlixGetLogicalSizeEvent =
    std::function<void(TPlixBuilder* Sender, TUBlock* Block, QWidget* Control, double& Width, double& Height)>;

class TPlixBuilder {
 public:
  TPlixBuilder() = default;
  TPlixBuilder(const TPlixBuilder&) = delete;
  TPlixBuilder& operator=(const TPlixBuilder&) = delete;

  TVDocument* VDocument = nullptr;
  TUDocument* UDocument = nullptr;
  TBitmapRegistry* BitmapRegistry = nullptr;
  TOleRegistry* OleRegistry = nullptr;
  const TAttachIconList* AttachIcons = nullptr;
  TPlixCommonBuildEvent OnCommonBuild;  // called once at the end of every build the host started
  TPlixCalculateNewBlockSizeEvent OnCalculateNewBlockSize;
  TPlixProcessResizeEvent OnProcessResize;
  TPlixGetLogicalSizeEvent OnGetLogicalSize;
  TPlixParseRevisionStringProc OnParseRevisionString;
  // Called when a paragraph with a revision is freed, after the builder dropped the paragraph's revision interval.
  TUNotifyEvent OnDestroyEx;
  double PageWidth = 0;       // 0: the view's width / Scale_PPL
  double MainTopMargin = 0, MainBottomMargin = 0, MainLeftMargin = 0, MainRightMargin = 0;
  double MinSize = 10.0;  // least width of a relative table column
  std::string AttachFontName = "MS Sans Serif";
  double AttachFontSize = 16.0;
  bool DrawAttachName = false;

  // The one entry point: a global build, or an incremental one after a change at Modification's fragment. Never
  // raises.
  void BuildVDocument(const TUModification& Modification);

  // Lays out an area (the main container or a cell container); returns its needed width and its height. Flag false
  // is a measuring pass: lines without a width limit, relative blocks set aside.
  TVSize ProcessAreaParts(const TUList<TUAreaPart>& Parts, TVContainer* Area, const TUModification& Modification,
                          bool Flag);
  // Lays out one paragraph. Size.Width is the area width needed so far, Size.Height the running Y.
  void ProcessUParagraph(TUParagraph* Paragraph, TVContainer* Area, TContentsFillMode& Mode,
                         TUModification& Modification, const TUCursorPos* StartPos, TVSize& Size, bool Flag);
  void RebuildFirstUChars(TUParagraph* Paragraph, TUModification& Modification);
  // Passes a rebuilt area's size change up: the main container takes it; a cell keeps its row when its content
  // still fits, else the rows are measured again, the other cells of the table re-aligned and, when the table's
  // size changed, the paragraph holding it is re-laid from the fragment before the table (every table width
  // kind alike: the cached table is reused, so this costs one paragraph). The nested rebuild reports nothing.
  void CheckSizeDifference(const TVSize& OldSize, const TVSize& OldContent, const TVSize& NewSize, TVContainer* Area,
                           const TUModification& Modification);

  // Blocks. AvailWidth -1.0: no width given. A table fills the table container the caller made; other kinds get a
  // new container (owned by the caller until placed).
  void BuildVContainer(TVContainer*& Container, TUBlock* Block, double AvailWidth);
  TVContainer* BuildVImage(TUImage* Image, double AvailWidth);
  TVContainer* BuildVOle(TUBlock* Block, double AvailWidth);
  TVContainer* BuildAttach(TUAttach* Attach);
  TVSpace* BuildAnchor(TUBlock* Block);
  void BuildVTable(TUTable* Table, TVTableInfo& TableInfo, TVContainer* Container);
  // Measures an automatic-width column; the measured cell containers (nil for covered or spanning positions) are
  // appended to List (owned by the caller until placed).
  double ProcessTableColumn(TUTable* Table, TVTableInfo& TableInfo, int Col, std::vector<TVContainer*>& List,
                            TUColor BgColor, bool Measure);
  void BuildLeavedBlocks(TVContainer* Area);
  std::vector<TVContainer*> ProcessAbsolutes(const TUList<TUAbsolute>& Absolutes, TVContainer* Cell);
  void AddAbsolutes(const std::vector<TVContainer*>& List, TVContainer* Cell, TUCell* UCell);

 private:
  struct TParaState;
  TVSize ProcessAreaIncremental(const TUList<TUAreaPart>& Parts, TVContainer* Area, TUModification& Modification);
  void ProcessChars(TParaState& S, TUChars* Chars, bool IsStart, int StartBlock, TUModification& Modification);
  void ProcessBlock(TParaState& S, TUBlock* Block, TUModification& Modification);
  void LayBlocks(TParaState& S, const TVBlockList& Blocks, int Index, const TTextInfoArray* Infos,
                 const TTextInfo& Info);
  void NewLine(TParaState& S);
  void PlaceLineAgain(TParaState& S);
  void FinishLine(TParaState& S);
  void ReadEdges(TParaState& S);
  TVContainer* NewTableContainer(TUTable* Table, TUColor BgColor);
  TVContainer* NewCellContainer(TUTable* Table, TUCell* Cell, int Row, int Col, TUColor TableBg);
  void RelayTableFrom(TUTable* Table);
  void Detach(TVBlock* Block);
  void FreeBlock(TVBlock* Block);
  void SweepDetached();
  void DropCache(TUFragment* Fragment, bool Global);
  double MainWidth() const;
  void RemoveOwnAbsolutes(TVContainer* Container, TUCell* Cell);
  void ReplaceAbsolutes(TVContainer* Container, TUCell* Cell);
  void PlaceFloat(TParaState& S, TUBlock* Block, TVSpace* Anchor, TVContainer* Container);
  void BuildGlobal();
  void BuildIncremental(TUModification& Modification);
  void DropRevisionInterval(const TUObject* Paragraph);

  TUModificationKind reportKind_ = pkModification_Global;  // what OnCommonBuild is told
  bool broken_ = false;  // the last build failed twice: the next build is global
  TTextInfoArray lineInfos_;  // scratch storage of the paragraph layout
  int depth_ = 0;                           // nesting of BuildVDocument
  std::unordered_set<TVBlock*> detached_;  // blocks taken out of lines during the build in progress
  // Lets the release hooks set on paragraphs tell whether the builder is still there.
  std::shared_ptr<TPlixBuilder*> self_ = std::make_shared<TPlixBuilder*>(this);
};

// ---- Area and paragraph utilities ------------------------------------------------------------------------------

// Global form (Modification nil or Global): frees every child and drops the float bands, measuring lists, table and
// line info. Incremental form: releases the changed run's blocks, then detaches the children of the lines From..To
// (NoIndex: the last), removes the bands of their floats and frees the lines; every slot of the range becomes nil.
// Detached blocks are reported to OnDetach.
void ClearContents(TVContainer* Area, int From, int To, const TUModification* Modification, bool Pack,
                   TUParagraph* Paragraph, const std::function<void(TVBlock*)>& OnDetach = {});
// Takes the fragment's cached blocks out of their lines (index in the area >= FromLine, or all with -1); with Release
// those from FromBlock on are freed and the cache packed (dropped when FromBlock is 0).
void RemoveVBlocks(TUFragment* Fragment, int FromBlock, bool Release, int FromLine);
// The index in Area of the first slot of the paragraph; NoIndex when it has none (see the header comment of the
// unit).
int GetStartVBlockIndex(TVContainer* Area, TUParagraph* Paragraph);
// The restart slot of an incremental rebuild; Pos receives the fragment and index of the restart line's first block.
int GetStartVBlockIndex(TVContainer* Area, TUParagraph* Paragraph, const TUModification& Modification,
                        TUCursorPos* Pos);
int GetEndVBlockIndex(TVContainer* Area, TUParagraph* Paragraph);
int GetEndVBlockIndexForce(TVContainer* Area, TUParagraph* Paragraph);
// The nearest line strictly before Index (skipping nil slots), or nil.
TVContainer* GetPrevLine(TVContainer* Area, int Index);
TVContainer* GetPrevLine(TVContainer* Area, TVBlock* Block);
TVContainer* GetFirstParagraphLine(TUParagraph* Paragraph);
TVContainer* GetLastParagraphLine(TUParagraph* Paragraph);
// Index of the first anchor child of Line, -1 when none.
int AnchorPos(const TVContainer* Line);
// Moves the children From..To by Shift (absolute blocks stay) and, with Width, recomputes their WidthBefore and the
// running width.
void ProcessContentChanges(TVContainer* Area, int From, int To, double Shift, double& Width);
void ProcessContentChanges(TVContainer* Area, int From, int To, double Shift);
// The area width needed by everything laid out before slot Index.
double WidthBeforeSlot(TVContainer* Area, int Index);
// Where a rebuild from Pos starts in its paragraph: the fragment index, the block index in its cache, whether this
// is the paragraph's first line.
void SetStartValues(TUParagraph* Paragraph, const TUCursorPos* Pos, int& FragmentIndex, int& BlockIndex,
                    bool& FirstLine);
void AddRevisionPara(TVDocument* Doc, TUParagraph* Paragraph);
void UpdateRevisionIntervals(TVDocument* Doc, const TPlixParseRevisionStringProc& ParseRevisionString);

// ---- Floats ----------------------------------------------------------------------------------------------------

double GetEdge(double Y, const TEdgeStateArray* Edges);
double GetEdge(double Y, const TEdgeStateArray* Edges, int& Index);
double GetClear(double Y, TEdgeStateArray* LeftEdges, TEdgeStateArray* RightEdges, double Spacing);
void SetEnabled(TUParagraph* Paragraph, TEdgeStateArray* LeftEdges, TEdgeStateArray* RightEdges, bool Value);
int DeleteEdgeState(TEdgeStateArray* Edges, const TVContainer* Container);
// Gives the right floats met in a measuring pass their X now that the area's width is known.
void PlaceRightFloats(TVContainer* Area);

// ---- Tables and absolutes --------------------------------------------------------------------------------------

using TArrayOfArrayOfTVContainer = std::vector<std::vector<TVContainer*>>;
std::unique_ptr<TVTableInfo> BuildVTableInfo(const TUTable* Table);
TArrayOfArrayOfTVContainer CreateVCellsArray(const TUTable* Table, const TVTableInfo& TableInfo);
void CalcRowsHeights(const TUTable* Table, const TArrayOfArrayOfTVContainer& Cells, TVTableInfo& TableInfo);
void PlaceTableCells(TUTable* Table, const TArrayOfArrayOfTVContainer& Cells, TVTableInfo& TableInfo);
void SetVCellAlign(TUVCellAlignType Align, TVContainer* Container, double Slack);
bool IsUnited(const TUCellMatrix& Matrix, const TUTable* Table, int Col, int Row, TUSideType Side);
std::vector<TVContainer*> GetAbsolutes(TUCell* Cell);
// Takes them out without freeing them (Taken receives them).
void RemoveAbsolutes(TVContainer* Container, std::vector<TVBlock*>* Taken = nullptr);
void DistributeAbsolutesV(TVContainer* Container, double Delta);

// ---- Host routines ---------------------------------------------------------------------------------------------

// The largest Width value among the block fragments of the document's top-level paragraphs; 0 when none.
double CalcMaxWidth(const TUDocument* Document);
// Channel by channel, each sum modulo 256.
TUColor LayOnColor(TUColor A, TUColor B);
