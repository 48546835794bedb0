// Shared records of the layout engine: sizes and coordinates, the line and page-break records a container owns, the
// measuring record of an embedded control, revision intervals, the rebuild description, the table record and the
// float bands of an area.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Kelm.h"

class TVContainer;

struct TVSize {
  double Width = 0;
  double Height = 0;
};
TVSize CreateTVSize(double Width, double Height);

struct TVCoords {
  double X = 0;
  double Y = 0;
};
TVCoords CreateTVCoords(double X, double Y);

// The text band of a line: its top within the line, its height and the baseline offset from its top.
struct TLineInfo {
  double TextTop = 0;
  double TextHeight = 0;
  double TextAscent = 0;
};
using PLineInfo = std::unique_ptr<TLineInfo>;
PLineInfo CreatePLineInfo(double TextTop, double TextHeight, double TextAscent);

// An interval, relative to the container's top, in which a page break may fall.
struct TAvailableSpace {
  double Start = 0;
  double End = 0;
};
using PAvailableSpace = std::unique_ptr<TAvailableSpace>;
PAvailableSpace CreatePAvailableSpace(double Start, double End);

// The block sizes and the view scale with which an embedded control was last measured.
struct TControlInfo {
  TUSize Width;
  TUSize Height;
  double Scale = 0;
};
TControlInfo CreateTControlInfo(TUSize Width, TUSize Height, double Scale);

// The stretch of the main container that a revised paragraph covers, with the revision keys of its mark.
struct TVRevisionInterval {
  TUParagraph* Paragraph = nullptr;
  double Top = 0;
  double Bottom = 0;
  std::vector<std::string> RevisionList;
  bool Active = false;
};
using PVRevisionInterval = std::unique_ptr<TVRevisionInterval>;
// A new record with an empty revision list, not active.
PVRevisionInterval CreatePVRevisionInterval(TUParagraph* Paragraph, double Top, double Bottom);

// What a rebuild of the layout follows: a change at a caret, over a selection, or a whole build.
enum TUModificationKind { pkModification_Insert, pkModification_Delete, pkModification_Global };
enum TUModificationOption { pkRebuildRelBlocks, pkClearCell };
using TUModificationOptions = std::uint8_t;  // bit (1 << option) per option
constexpr TUModificationOptions ModificationOption(TUModificationOption Option) {
  return static_cast<TUModificationOptions>(1u << Option);
}

struct TUModification {
  TUModificationKind Kind = pkModification_Global;
  TUFragment* Fragment = nullptr;  // the fragment where the change starts
  int Index = 0;                   // 0-based position in Fragment; -1: the change starts at the start of the area
  TUModificationOptions Options = 0;
  bool StartHandled = false;
  bool NextRunRebuilt = false;
  bool ModifiedPassed = false;
};
// Fills the record; ModifiedPassed is cleared.
TUModification CreateTUModification(TUModificationKind Kind, TUFragment* Fragment, int Index, bool StartHandled,
                                    bool NextRunRebuilt, TUModificationOptions Options);

// The laid-out geometry of a table, owned by its table container.
struct TVTableInfo {
  TUSizeArray ColSizes;
  std::vector<double> RowHeights;
  TUSize Width;
  TUCellMatrix CellMatrix;
  int RelColCount = 0;
  double RelColWidth = 0;
  double AvailWidth = 0;
  std::vector<double> ColWidths;  // the laid-out width of each column
};

// Document positions at which pages break.
using TPageBreaks = std::vector<double>;

// The host's reader of a paragraph's revision string into its revision keys.
using TPlixParseRevisionStringProc =
    std::function<void(const std::string& RevisionString, std::vector<std::string>& RevisionList)>;

// The band a float occupies on one side of an area. Left is the edge the float was placed at, Right = Left + the
// float's width and side margins, both measured from the area's side; Top and Bottom in area coordinates.
class TEdgeState {
 public:
  TEdgeState(double Left, double Right, double Top, double Bottom, TUBlock* Block, TVContainer* Container,
             bool Enabled);
  double Height() const { return Bottom - Top; }
  double Width() const { return Right - Left; }

  double Left = 0;
  double Right = 0;
  double Top = 0;
  double Bottom = 0;
  TUBlock* Block = nullptr;
  TVContainer* Container = nullptr;
  bool Enabled = false;
};

// The float bands of one side of an area, owned, in insertion order. Add appends while InsertIndex is -1, otherwise
// inserts at InsertIndex and advances it.
class TEdgeStateArray {
 public:
  TEdgeStateArray() { items_.reserve(5); }
  TEdgeStateArray(const TEdgeStateArray&) = delete;
  TEdgeStateArray& operator=(const TEdgeStateArray&) = delete;

  int InsertIndex = -1;

  TEdgeState* Add(std::unique_ptr<TEdgeState> State);
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises platform::EListError outside the list.
  TEdgeState* operator[](int Index) const;
  int IndexOf(const TEdgeState* State) const;
  // Frees the band at Index (platform::EListError outside the list).
  void Delete(int Index);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TEdgeState>> items_;
};

// A relative-width block set aside during a measuring pass, with the container it goes into.
struct TLeavedBlock {
  TUBlock* Block = nullptr;
  TVContainer* Container = nullptr;
};
TLeavedBlock CreateTLeavedBlock(TUBlock* Block, TVContainer* Container);

class TLeavedBlocks {
 public:
  void Add(const TLeavedBlock& Item) { Items.push_back(Item); }
  void Clear() { Items.clear(); }
  int Count() const { return static_cast<int>(Items.size()); }
  std::vector<TLeavedBlock> Items;
};
