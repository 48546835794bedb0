// The visual model: the laid-out form of one document as a tree of blocks under the main container of a
// `TVDocument`, the font metrics the builder measures with, the colour helpers and the debug dump.
//
// All lengths are document units (pixels at 96 per inch at scale 1.0). A block's X and Y are relative to its parent
// container; the pixel box of the last draw is kept in the block.
//
// Ownership: the document owns its main container and through it the whole tree (a container frees the children
// it holds), its two display buffers, the measuring view and the revision intervals. The registries, the anchor
// picture, the canvas and the controls belong to the host. A document object's `VBlocks` list does not own blocks.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "Plix_SDK_Classes.h"
#include "Plix_SDK_PoolList.h"
#include "Views.h"

class QWidget;
class TBitmapRegistry;
class TOleRegistry;
class TVDocument;
class TVContainer;
struct TVPointInfo;

// Stored as one byte; the dump prints the names.
enum TVBlockKind : std::uint8_t {
  cvBlock_UChars,      // a word of a text run
  cvBlock_UCell,       // a table cell
  cvBlock_UTable,      // a table
  cvBlock_UBlock,      // the container of an embedded block
  cvBlock_UFile,       // an attachment caption
  cvBlock_UImage,      // a picture
  cvBlock_UAttach,     // an attachment icon
  cvBlock_Line,        // a line of a paragraph
  cvBlock_Main,        // the main container
  cvBlock_OLE,         // the place of an embedded control
  cvBlock_Whitespace,  // a blank
  cvBlock_Anchor,      // the anchor of a float
  cvBlock_EOP,         // an end of paragraph
  cvBlock_Nbsp         // a non-breaking space
};
// "cvBlock_UChars" ...; "" outside the enumeration.
const char* TVBlockKindName(TVBlockKind Kind);

class TVBlock {
 public:
  TVBlock() = default;
  virtual ~TVBlock() = default;
  TVBlock(const TVBlock&) = delete;
  TVBlock& operator=(const TVBlock&) = delete;

  virtual const char* ClassName() const = 0;
  // The block as a container, nil for the other kinds: what a walk over a tree asks of every block.
  virtual TVContainer* AsContainer() { return nullptr; }
  virtual const TVContainer* AsContainer() const { return nullptr; }
  // Blocks are made and freed by the million in every layout: they come from fixed-size slots of a pool that
  // keeps freed slots for reuse and gives empty slabs back when a layout is freed whole (Plix_SDK_BlockPool.h; the
  // sanitizer builds use the plain allocator unless asked, so faults stay visible).
  static void* operator new(std::size_t Size);
  static void operator delete(void* Ptr, std::size_t Size) noexcept;
  // Draws the block into the document's view (Draw) or onto its canvas (DrawToCanvas) with the parent's origin at
  // (BaseX, BaseY) in document units.
  virtual bool Draw(double BaseX, double BaseY, TVDocument* Doc) = 0;
  virtual bool DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) = 0;
  // The block's lines of the debug dump, Indent blanks in front, each ending in CR LF.
  virtual std::string DumpToString(int Indent) = 0;
  // The same appended to Out: a container writes its whole subtree into the one output.
  virtual void DumpTo(std::string& Out, int Indent) { Out += DumpToString(Indent); }

  double X = 0, Y = 0, Width = 0, Height = 0;
  double LastBaseX = 0, LastBaseY = 0;  // absolute position of the parent's origin at the last draw
  bool LastVisible = false;             // the block intersected the target at the last draw
  // No descendant has LastVisible set: always so for a block without children. A container sets it in
  // ResetLastVisible and clears it when it is drawn or gets a child through Add or Replace. It sits beside
  // LastVisible so that a walk over many children reads one place of each.
  bool DescendantsHidden = true;
  TVBlockKind Kind = cvBlock_UChars;
  TUColor BgColor;  // containers
  int LastPxX = 0, LastPxY = 0, LastPxWidth = 0, LastPxHeight = 0;
  TUObject* UObject = nullptr;  // the document object shown; nil for the main container
  TVContainer* Parent = nullptr;

 protected:
  // The three lines every kind's dump starts with.
  std::string DumpHeader(int Indent, bool ReadOnly) const;
  // "</Class>" and an empty line.
  std::string DumpFooter(int Indent) const;
};

namespace plix {
// The tree of laid-out blocks changed in a way not described further (a build begun or ended, a table laid out):
// every container's band index is rebuilt when next asked for.
void LayoutTreeChanged();
// Only the children of Container changed (added, replaced, taken out or moved), and blocks below new children: its
// band index is rebuilt when next asked for, the others stay. Nil Container: nothing changed that a band index
// holds. The children of an area being laid again (TAreaRelay) are described by the relay instead.
void ContainerChanged(TVContainer* Container);
// A number that grows with every change of the tree, described or not.
std::uint64_t LayoutTreeGeneration();
// Marks the change when made and when it goes: held by every routine that moves or replaces blocks. Without a
// container the change is not described (LayoutTreeChanged), with one it is that container's (ContainerChanged).
class TLayoutTreeEdit {
 public:
  TLayoutTreeEdit() { LayoutTreeChanged(); }
  explicit TLayoutTreeEdit(TVContainer* Only) : only_(Only), described_(true) { ContainerChanged(only_); }
  ~TLayoutTreeEdit() {
    if (described_)
      ContainerChanged(only_);
    else
      LayoutTreeChanged();
  }
  TLayoutTreeEdit(const TLayoutTreeEdit&) = delete;
  TLayoutTreeEdit& operator=(const TLayoutTreeEdit&) = delete;

 private:
  TVContainer* only_ = nullptr;
  bool described_ = false;
};

// An area laid again from its child Start on: the children before Start stay as they are, those from Start up to
// the tail are new or changed, and the tail (the children that followed the old ones) keeps its order and its
// sizes and moves down by one shift. When Finish has told the tail's first index and the shift, the area's band
// index and the range of its last draw are updated for that range alone; a relay not finished, or one the tree
// does not match (an undescribed change meanwhile, a child out of place), has the index rebuilt whole. While the
// relay runs, the area is walked whole.
class TAreaRelay {
 public:
  TAreaRelay(TVContainer* Area, std::size_t Start);
  ~TAreaRelay();
  TAreaRelay(const TAreaRelay&) = delete;
  TAreaRelay& operator=(const TAreaRelay&) = delete;
  void Finish(std::size_t TailStart, double Shift) {
    finished_ = true;
    tailStart_ = TailStart;
    shift_ = Shift;
  }

 private:
  bool Apply();
  TVContainer* area_;
  std::size_t start_, oldCount_;
  std::uint64_t undescribed_;  // the count of undescribed changes at the start
  bool indexValid_ = false, drawnValid_ = false;
  std::size_t drawnFrom_ = 0, drawnTo_ = 0;
  bool finished_ = false, nested_ = false;
  std::size_t tailStart_ = 0;
  double shift_ = 0;
};
}  // namespace plix

// The children of a large container that may overlap a band of Y: the running maximum bottom of the children in
// child order (a search over it finds the first child that reaches below a Y, floats and absolutes that overlap
// lines included) and the least top of the children from each one on (the walk stops where no later child starts
// above the band's end). Each child's own top and bottom are kept too, so that a relay updates a range of them.
struct TVBandIndex {
  std::uint64_t Generation = 0;  // of the tree the index was built for
  bool Usable = false;           // false: a child's box is not finite; the whole list is walked
  std::vector<double> MaxBottom, MinTop;
  std::vector<const TVBlock*> Child;  // the children the index was built for
  std::vector<double> Top, Bottom;    // of each child (Top +inf, Bottom -inf for a nil item)
  // The children that were visible, or containers not known to have every descendant hidden, when the index was
  // built: after a change of the tree only these need hiding outside the band.
  std::vector<std::size_t> Shown;
};

// A container's children: pool storage, freed with the layout's blocks.
using TVChildList = std::vector<TVBlock*, plix::TPoolAllocator<TVBlock*>>;

// Main container, line, cell, table or embedded-block container.
class TVContainer : public TVBlock {
 public:
  TVContainer() { DescendantsHidden = false; }
  // Frees the children that are not nil.
  ~TVContainer() override;

  const char* ClassName() const override { return "TVContainer"; }
  // From the pool's container slabs (see TVBlock::operator new).
  static void* operator new(std::size_t Size);
  static void operator delete(void* Ptr, std::size_t Size) noexcept;
  TVContainer* AsContainer() override { return this; }
  const TVContainer* AsContainer() const override { return this; }
  bool Draw(double BaseX, double BaseY, TVDocument* Doc) override;
  bool DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) override;
  std::string DumpToString(int Indent) override;
  void DumpTo(std::string& Out, int Indent) override;

  // Takes Block (sets its Parent) and appends it (Index -1 or past the end) or inserts it at Index. Returns Block.
  TVBlock* Add(TVBlock* Block, int Index = -1);
  // Puts Block at Index (the old item is not freed) and sets its Parent; nil when Index is outside Contents.
  TVBlock* Replace(TVBlock* Block, int Index);
  // LastVisible := false on every descendant, depth first. A container whose descendants were all reset and that got
  // no child since is passed over, so a frame costs what it draws, not the whole document.
  void ResetLastVisible();
  // Hit test of a view pixel against the boxes of the last Render. Block and Depth limit the descent: with a Block
  // the search stops Depth levels below it (Depth -1 stops here).
  TVPointInfo QueryPoint(int X, int Y, TVDocument* Doc, TVBlock* Block, int Depth);
  // The index range [From, To) of the children that may overlap the band Top..Bottom of the container's own
  // coordinates (children outside it surely do not); the whole list for a small container or an unusable index.
  std::pair<std::size_t, std::size_t> ChildrenInBand(double Top, double Bottom);
  // The index of Child in Contents (-1 when it is not there), found through the band index.
  int IndexOfChild(const TVBlock* Child);
  // The children of the last draw that can be visible: [DrawnFrom, DrawnTo) while DrawnGeneration is the tree's
  // generation; every child outside it has LastVisible false then.
  bool DrawnRange(std::size_t& From, std::size_t& To) const;

  // What a walk over an area's lines reads of each comes first, beside the block's own box.
  bool ReadOnly = false;  // cell of a content-reference table
  // A container was given to Add or Replace (never cleared): a line without one holds no nested container, so walks
  // that look for containers need not visit its words.
  bool HasContainerChild = false;
  // The container of a cell's absolutely placed block, marked when it is built: it is known for one without looking
  // at its document object, which an edit may have freed.
  bool AbsoluteBlock = false;
  // Of a line, held in the block: a walk over many lines (page breaks) finds it beside the child list.
  std::optional<TLineInfo> LineInfo;
  // Two intervals inside the block (what a line of text has), more in pool storage: a pass over a long document
  // allocates nothing and reads no list apart from its lines.
  plix::TInlineList<TAvailableSpace, 2> AvailableSpaces;
  TVChildList Contents;  // children in order; nil items allowed
  TUSideArray<double> Inset{};
  TUSideArray<bool> HasBorder{};
  TUSideArray<double> BorderWidth{};
  TUSideArray<TUBorderType> BorderStyle{};
  TUSideArray<TUColor> BorderColor{};
  bool Transparent = false;
  double ContentWidth = 0, ContentHeight = 0;
  std::vector<TVContainer*> MeasureFloats;  // right floats met during a measuring pass; not owned
  std::unique_ptr<TLeavedBlocks> LeavedBlocks;
  std::unique_ptr<TEdgeStateArray> LeftFloats;
  std::unique_ptr<TEdgeStateArray> RightFloats;
  TEdgeStateArray* FloatEdges = nullptr;  // of a float's container: the area array its band was entered in
  TVContainer* FirstFloat = nullptr;      // of a line: the container of the first float anchored in it
  std::unique_ptr<TVTableInfo> TableInfo;
  double WidthBefore = -1.0;
  std::unique_ptr<TVBandIndex> BandIndex;  // of a large container, made when first asked for
  std::size_t DrawnFrom = 0, DrawnTo = 0;
  std::uint64_t DrawnGeneration = 0;
  std::uint64_t ChangedAt = 0;  // the tree generation of the last change of the children (ContainerChanged)
  int RelayDepth = 0;           // relays of this area under way

 private:
  // Places the children on the view or canvas (OnView), drawing those in the band and hiding those that were
  // drawn last time but no longer can be visible.
  void DrawChildren(double BaseX, double BaseY, TVDocument* Doc, bool OnView);
  const TVBandIndex* CurrentBandIndex();

 public:
  // The band index of a large container for the tree as it is now (nil for a small container or an unusable
  // index).
  const TVBandIndex* BandIndexNow() { return CurrentBandIndex(); }
};

// The caret offsets of a word: a short word keeps them inside its block, a longer one in pool storage.
using TVCaretArray = plix::TInlineList<double, 10>;

// A word of a text run (kind cvBlock_UChars) or an attachment caption (cvBlock_UFile).
class TVText : public TVBlock {
 public:
  const char* ClassName() const override { return "TVText"; }
  bool Draw(double BaseX, double BaseY, TVDocument* Doc) override;
  bool DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) override;
  std::string DumpToString(int Indent) override;
  // Width, Height and CaretArray in the font last set on Doc.
  void CalcMetrics(TVDocument* Doc);
  // The characters StartIndex..EndIndex of the run's text ("" when they are not there).
  std::string WordText() const;
  // Kind Text with the caret offset (0 .. characters) chosen by the characters' midpoints; None outside the box.
  TVPointInfo QueryPoint(int X, int Y, TVDocument* Doc);

  TVCaretArray CaretArray;  // x of each boundary between two characters, scaled
  int StartIndex = 0, EndIndex = 0;  // positions of the first and last character in the run's Text, inclusive
  double UnderlineHeight = 0, UnderlinePos = 0;
  double Scale = 1.0;  // 0.6 for subscript and superscript runs
};

// A blank, non-breaking space, end of paragraph or float anchor.
class TVSpace : public TVBlock {
 public:
  const char* ClassName() const override { return "TVSpace"; }
  bool Draw(double BaseX, double BaseY, TVDocument* Doc) override;
  bool DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) override;
  std::string DumpToString(int Indent) override;
  void CalcMetrics(TVDocument* Doc);
  // Kind Text, Index 1 in the right half of the box and 0 in the left; None outside the box.
  TVPointInfo QueryPoint(int X, int Y, TVDocument* Doc);

  int Index = 0;  // position of the blank in the run's Text; 0 for an end of paragraph
  bool Disabled = false;  // a blank at a line end that takes no part in alignment
  double NaturalWidth = 0;
  double UnderlineHeight = 0, UnderlinePos = 0;
  double Scale = 1.0;
  TVContainer* FloatContainer = nullptr;  // of an anchor: the float it anchors
};

// A picture (cvBlock_UImage) or an attachment icon (cvBlock_UAttach).
class TVImage : public TVBlock {
 public:
  const char* ClassName() const override { return "TVImage"; }
  bool Draw(double BaseX, double BaseY, TVDocument* Doc) override;
  bool DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) override;
  std::string DumpToString(int Indent) override;

  const QImage* Bitmap = nullptr;  // not owned; pictures fetch theirs from the bitmap registry at every draw
};

// The place of a host-made control (cvBlock_OLE).
class TVOle : public TVBlock {
 public:
  const char* ClassName() const override { return "TVOle"; }
  bool Draw(double BaseX, double BaseY, TVDocument* Doc) override;
  bool DrawToCanvas(double BaseX, double BaseY, TVDocument* Doc) override;
  std::string DumpToString(int Indent) override;
};

enum TVPointKind { cvPoint_None, cvPoint_Cell, cvPoint_Block, cvPoint_Text, cvPoint_EmptyCell, cvPoint_Line };

// What a point of the view hits.
struct TVPointInfo {
  TVPointKind Kind = cvPoint_None;
  TVBlock* Block = nullptr;
  int Index = 0;
  double RelX = -1.0, RelY = -1.0;  // document units inside Block; -1 when nothing was hit
  TUSideType Side = cuSide_Top;
  bool ReadOnly = false;
  bool ConRef = false;
  std::string Link;      // the fragment's link
  std::string Revision;  // the paragraph's revision string
};

// Printing an embedded control: the host draws it and sets Handled.
using TOleDrawToCanvasEvent = std::function<void(TUBlock* Block, QWidget* Control, platform::TCanvas* Canvas, int X,
                                                 int Y, int Width, int Height, double Scale, bool& Handled)>;

class TVDocument {
 public:
  // Creates the measuring view and both buffers; View is Buffer1, ShownView Buffer2.
  TVDocument();
  ~TVDocument();
  TVDocument(const TVDocument&) = delete;
  TVDocument& operator=(const TVDocument&) = delete;

  // Resizes both buffers (pixels).
  void ResizeView(int Width, int Height);
  // After a finished frame: the buffer drawn into becomes the shown one and the other the one drawn into next.
  void UpdateView();
  // Sets the measuring font and the metric fields. With PreciseMetrics the font is measured at 20 times its size
  // and every metric divided by 20; otherwise the size is rounded to whole units. A negative size is measured by
  // its magnitude; one that rounds to 0, is out of range, or whose font gives no positive height gives zero
  // metrics.
  void SetFont(double Size, const std::string& Name, bool Bold, bool Italic);
  // Frees every revision record with its list and empties the list (which stays).
  void ClearRevisionIntervals();
  // The debug dump as text (CP1251, CR LF) and written to a file (a real path as CP1251 text). Raises the
  // platform's stream errors when the file cannot be written; a file that was there is then left as it was.
  std::string DumpToString();
  void DumpToFile(const std::string& FileName);

  std::unique_ptr<TView> Buffer1, Buffer2;
  bool DrawingIntoFirst = true;
  bool DebugDrawContainerFrames = false;
  bool DebugDrawNonContainerFrames = false;
  bool DebugDrawContentsLinks = false;
  bool DebugDrawCarets = false;
  std::uint8_t FontCharSet = 0;
  TUColor BgColor;
  TUColor FieldBgColor;
  int CaptureWidth = 0;
  bool DrawFrames = false;
  bool DrawSpaces = false;
  bool DrawEOPs = false;
  bool DrawAnchors = false;
  const QImage* AnchorPicture = nullptr;  // not owned; its size is the anchor size
  char SpaceChar = 0;
  char EOPChar = 0;  // its width is the width of an end-of-paragraph block
  char NbspChar = 0;
  std::string AttachFontName;
  double AttachFontSize = 0;
  TBitmapRegistry* BitmapRegistry = nullptr;
  TOleRegistry* OleRegistry = nullptr;
  TView* View = nullptr;       // the buffer drawn into
  TView* ShownView = nullptr;  // the last finished frame
  double Scale_PPL = 0;        // view pixels per document unit
  double XPos = 0, YPos = 0;   // document coordinates at the view's left and top edges
  std::unique_ptr<TVContainer> MainBlock;
  platform::TCanvas* Canvas = nullptr;
  double CanvasRegionWidth = 0, CanvasRegionHeight = 0;
  double CanvasRegionX = 0, CanvasRegionY = 0;
  int CanvasLeft = 0, CanvasTop = 0;
  double CanvasScale = 0;
  std::unique_ptr<TView> MeasureView;
  double FontHeight = 0, FontAscent = 0, FontSubOffset = 0, FontSuperOffset = 0, FontUnderlineOffset = 0,
         FontUnderlineHeight = 0;
  double BlankWidth = 0;  // width of "x": one blank
  double EOPWidth = 0;
  bool PreciseMetrics = true;
  std::unique_ptr<std::vector<PVRevisionInterval>> RevisionIntervals;  // made on first use by the builder
  bool RevisionDrawActive = false, RevisionDrawNonActive = false;
  std::string RevisionActive;
  TUColor RevisionColorActive, RevisionColorNonActive;
  double RevisionLineOffset = 0, RevisionLineWidth = 0;
  bool DrawSourceBackground = true;
  TOleDrawToCanvasEvent OnOleDrawToCanvas;

  // The factor lengths are measured at: 20 with PreciseMetrics, else 1.
  double MetricsScale() const { return PreciseMetrics ? 20.0 : 1.0; }

  // Drawing. Render clears View with the main container's colour, draws the tree scrolled to XPos/YPos at
  // Scale_PPL, optionally the revision bars, and hides the controls that were not drawn; failures after the check
  // of the main container are reported to the exception observer and drawing goes on. RenderToCanvas draws the
  // region (CanvasRegionX/Y, CanvasRegionWidth/Height) onto Canvas at CanvasScale with its corner at
  // (CanvasLeft, CanvasTop), clipped to the region (the clip stays); its failures reach the caller. Both raise
  // EObservedException "OEGeneral_InternalError" without a main container. Render marks the controls of the
  // registry with the widget property "Tag": 1 for those it drew (moved to their box and shown), 0 for the others,
  // which it hides.
  void Render(bool ShowRevisions);
  void RenderRevisions();
  void RenderToCanvas(bool ShowRevisions);
  void RenderRevisionsToCanvas();
  // Hit test of a view pixel from the main container (None without one); see TVContainer::QueryPoint.
  TVPointInfo QueryPoint(int X, int Y, TVBlock* Block = nullptr, int Depth = 0);

  platform::TRect CanvasClipRect;  // the clip RenderToCanvas set: blocks outside it are not drawn
};

// Red, green and blue packed with blue lowest.
TTrueColor TUColorToTTrueColor(TUColor Color);
// Per channel (a shr 1) + (b shr 1).
TTrueColor SemiColor(TUColor A, TTrueColor B);
TTrueColor SemiColor(TUColor A, TUColor B);
