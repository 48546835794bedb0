// Tables under the mouse on a shown TPelk, with real Qt events: dragging a column border (limits, the next column
// giving the width or the table growing, zoom), moving blocks placed in a cell by each anchor corner, Ctrl-dragging
// a table placed in a cell, the cursors and cell highlight over cells with their status and border flags; and the
// table keys and methods: Ctrl+Enter's new row (list numbering and markers) and moving between cells.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "Cursors.h"
#include "KelmBuilders.h"
#include "KernelTestSupport.h"
#include "PelkEditSupport.h"
#include "Platform_QtText.h"

using kelm_test::KelmBuilder;
using kelm_test::ParagraphText;

namespace {

TUCol* AbsCol(TUTable* T, int C, double Width) {
  TUCol* col = T->Cols[C];
  col->Width = {cuSize_Abs, Width};
  return col;
}

// "Above" / a 2 x 3 table of absolute 60-unit columns / "Below".
void ThreeColumns(TUDocument* Doc, KelmBuilder& b) {
  b.Paragraph(Doc, {"Above"});
  TUTable* t = b.Table(b.Paragraph(Doc, {}, true), {{"a", "b", "c"}, {"d", "e", "f"}});
  for (int c = 0; c < 3; ++c) AbsCol(t, c, 60);
  b.Paragraph(Doc, {"Below"});
}

struct TTableView : TEditPelk {
  explicit TTableView(const TFill& Fill = ThreeColumns, bool ReadOnly = false) : TEditPelk(Fill, ReadOnly) {}
  TUTable* Table(int Para = 1) { return static_cast<TUTable*>(Run(Para, 0)); }
  TUCell* Cell(int R, int C, int Para = 1) { return Table(Para)->GetCell(R, C); }
  TVBlock* Box(const TUObject* O) { return O->VBlocks->front(); }
  // A point on the right border of a cell (inside its capture zone), halfway down.
  QPoint RightBorder(const TUCell* C) {
    const TVBlock* v = Box(C);
    return {v->LastPxX + v->LastPxWidth - 2, v->LastPxY + v->LastPxHeight / 2};
  }
  // A point on the lower border, well left of the right one.
  QPoint LowerBorder(const TUCell* C) {
    const TVBlock* v = Box(C);
    return {v->LastPxX + v->LastPxWidth / 2 + 8, v->LastPxY + v->LastPxHeight - 2};
  }
  TUFragment* CellRun(int R, int C) { return static_cast<TUParagraph*>(Cell(R, C)->Parts[0])->Fragments[0]; }
  TVPointInfo Query(QPoint P) { return K().VDocument->QueryPoint(P.x(), P.y()); }
  void Rebuild() {
    pelk.PlixBuilder()->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
    pelk.UpdateVisuals();
  }
  std::vector<double> Widths() {
    std::vector<double> w;
    for (const TUCol* c : Table()->Cols) w.push_back(c->Width.Value);
    return w;
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Column borders

TEST(PelkColumnDrag, TheBorderMovesWidthFromTheNextColumnOrGrowsTheTable) {
  struct TCase {
    const char* name;
    double zoom;
    Qt::KeyboardModifiers keys;
    int dx;
    std::vector<double> widths;  // after the release
  };
  const TCase cases[] = {
      {"plain +20", 1.0, Qt::NoModifier, 20, {80, 40, 60}},
      {"Ctrl counts as plain", 1.0, Qt::ControlModifier, 20, {80, 40, 60}},
      {"plain -20", 1.0, Qt::NoModifier, -20, {40, 80, 60}},
      {"Shift grows the table", 1.0, Qt::ShiftModifier, 20, {80, 60, 60}},
      {"zoom 2: 40 px is 20", 2.0, Qt::NoModifier, 40, {80, 40, 60}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTableView f;
    ASSERT_EQ(f.K().KeyMapping, 1);
    f.pelk.SetScale_PPL(c.zoom);
    const QPoint p = f.RightBorder(f.Cell(0, 0));
    ASSERT_EQ(f.Query(p).Kind, cvPoint_Cell);
    ASSERT_EQ(f.Query(p).Side, cuSide_Right);
    f.Hover(p, c.keys);
    EXPECT_EQ(f.K().LastCursor, crHSplit);
    f.Press(p, c.keys);
    EXPECT_EQ(f.K().MouseState, pkMouse_DragCols);
    EXPECT_EQ(f.Caret(), "none");
    f.Drag(p + QPoint(c.dx, 0), c.keys);
    EXPECT_EQ(f.K().DragColX, p.x() + c.dx);
    f.Release(p + QPoint(c.dx, 0), c.keys);
    EXPECT_EQ(f.K().MouseState, pkMouse_None);
    EXPECT_EQ(f.Widths(), c.widths);
    // The layout follows at once.
    EXPECT_NEAR(f.Box(f.Cell(0, 1))->X, c.widths[0], 1e-9);
  }
}

TEST(PelkColumnDrag, TheBorderStopsAtTheMinimumSizeOnBothSidesAndHasNoRightLimitBeforeARelativeColumn) {
  for (const int dx : {-200, 200}) {
    SCOPED_TRACE(dx);
    TTableView f;
    const QPoint p = f.RightBorder(f.Cell(0, 0));
    f.Press(p);
    f.Drag(p + QPoint(dx, 0));
    f.Release(p + QPoint(dx, 0));
    const std::vector<double> w = f.Widths();
    EXPECT_GE(w[0], f.K().MinSize);
    EXPECT_GE(w[1], f.K().MinSize);
    EXPECT_NEAR(dx < 0 ? w[0] : w[1], f.K().MinSize, 1.0);
    EXPECT_DOUBLE_EQ(w[0] + w[1], 120);
    EXPECT_DOUBLE_EQ(w[2], 60);
  }
  // The next column relative: the dragged one takes the whole distance and nothing shrinks.
  TTableView f([](TUDocument* Doc, KelmBuilder& b) {
    ThreeColumns(Doc, b);
    static_cast<TUTable*>(static_cast<TUParagraph*>(Doc->Parts[1])->Fragments[0])->Cols[1]->Width = {cuSize_Rel, 50};
  });
  f.pelk.SetBounds(0, 0, 600, 300);
  f.Rebuild();
  const QPoint p = f.RightBorder(f.Cell(0, 0));
  f.Press(p);
  EXPECT_EQ(f.K().DragColRight, INT_MAX);
  f.Drag(p + QPoint(150, 0));
  f.Release(p + QPoint(150, 0));
  EXPECT_EQ(f.Widths(), (std::vector<double>{210, 50, 60}));
}

TEST(PelkColumnDrag, TheScrollTimersStepKeepsTheDragWithTheTable) {
  TTableView f([](TUDocument* Doc, KelmBuilder& b) {
    b.Paragraph(Doc, {"Above"});
    TUTable* t = b.Table(b.Paragraph(Doc, {}, true), {{"a", "b"}});
    AbsCol(t, 0, 400);
    AbsCol(t, 1, 400);
  });
  const QPoint p = f.RightBorder(f.Cell(0, 0));
  ASSERT_LT(p.x(), f.K().MainPaint->Width - 60);
  f.Press(p);
  // Near the right edge the view scrolls; back in the middle it stops.
  f.Drag({f.K().MainPaint->Width - 20, p.y()});
  QTRY_VERIFY(f.K().HorzScrollBar->Position() > 0);
  f.Drag({300, p.y()});
  const int scrolled = f.K().HorzScrollBar->Position();
  EXPECT_EQ(f.K().DragColStartX, p.x() - scrolled);
  f.Release({300, p.y()});
  EXPECT_DOUBLE_EQ(f.Table()->Cols[0]->Width.Value, 400 + (300 - (p.x() - scrolled)));
  EXPECT_DOUBLE_EQ(f.Table()->Cols[0]->Width.Value + f.Table()->Cols[1]->Width.Value, 800);
}

TEST(PelkColumnDrag, ModesByTheKeysAndCellsThatRefuseTheDrag) {
  struct TCase {
    const char* name;
    int keyMapping;
    Qt::KeyboardModifiers keys;
    bool autoWidth, refused;  // the column has no absolute width; the cell's status refuses the border (16)
    int cursor;               // on the border before the press
    TMouseState state;        // after the press
  };
  const TCase cases[] = {
      {"mapping 1, Alt: no drag, the cell is selected", 1, Qt::AltModifier, false, false, crCellCursor,
       pkMouse_SelCells},
      {"mapping 0, plain: no drag", 0, Qt::NoModifier, false, false, crCellCursor, pkMouse_SelCells},
      {"mapping 0, Ctrl", 0, Qt::ControlModifier, false, false, crHSplit, pkMouse_DragCols},
      {"mapping 0, Shift", 0, Qt::ShiftModifier, false, false, crHSplit, pkMouse_DragCols},
      {"mapping 2: never", 2, Qt::ShiftModifier, false, false, crCellCursor, pkMouse_SelCells},
      // The cursor does not look at the width: the press finds it cannot follow.
      {"automatic width: nothing at all", 1, Qt::NoModifier, true, false, crHSplit, pkMouse_None},
      {"status 16: a cell selection instead", 1, Qt::NoModifier, false, true, crCellCursor, pkMouse_SelCells},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTableView f;
    f.K().KeyMapping = static_cast<std::uint8_t>(c.keyMapping);
    if (c.autoWidth) f.Table()->Cols[0]->Width = {cuSize_Auto, 0};
    if (c.refused) {
      f.Cell(0, 0)->Status = std::make_unique<TUCellStatus>();
      f.Cell(0, 0)->Status->Flags = 16;
    }
    f.Rebuild();
    const QPoint p = f.RightBorder(f.Cell(0, 0));
    f.Hover(p, c.keys);
    EXPECT_EQ(f.K().LastCursor, c.cursor);
    f.Press(p, c.keys);
    EXPECT_EQ(f.K().MouseState, c.state);
    f.Release(p, c.keys);
    if (c.state != pkMouse_DragCols) {
      EXPECT_EQ(f.Table()->Cols[0]->Width.Value, c.autoWidth ? 0 : 60);
    }
  }
}

TEST(PelkColumnDrag, ScreenshotOfABorderBeingDragged) {
  TTableView f;
  const QPoint p = f.RightBorder(f.Cell(0, 1));
  f.Press(p);
  f.Drag(p + QPoint(25, 0));
  // The stripe at the new place, over the table's height: dark pixels in a column where no border is.
  const QImage shot = f.pelk.grab().toImage();
  ASSERT_TRUE(shot.save(platform::PathToQString(pelk_test::Screenshot("pelk_column_drag"))));
  const TVBlock* t = f.Box(f.Table());
  int dark = 0;
  for (int y = t->LastPxY; y < t->LastPxY + t->LastPxHeight; ++y)
    if (qGray(shot.pixel(p.x() + 25, y)) < 200) ++dark;
  EXPECT_GT(dark, t->LastPxHeight / 4);
  EXPECT_LT(dark, t->LastPxHeight);  // striped, not solid
  f.Release(p + QPoint(25, 0));
}

// ---------------------------------------------------------------------------------------------------------------
// Cursors, flags and the highlight over cells

TEST(PelkCellHover, CursorsHighlightAndTheStatusAndBorderFlagsOfACellAndItsNeighbour) {
  TTableView f;
  TUCell* a = f.Cell(0, 0);
  TUCell* b = f.Cell(0, 1);
  // Inside a cell: cursor 200 and the highlight with its release hook.
  f.Hover(f.LowerBorder(a));
  EXPECT_EQ(f.K().LastCursor, crCellCursor);
  EXPECT_EQ(f.K().HighlightedCell, a);
  EXPECT_TRUE(a->OnRelease);
  // Drawn tinted at once; the cell beside stays white.
  const QImage shot = f.pelk.grab().toImage();
  ASSERT_TRUE(shot.save(platform::PathToQString(pelk_test::Screenshot("pelk_cell_highlight"))));
  const auto inside = [&](const TUCell* C) {
    const TVBlock* v = f.Box(C);
    return shot.pixel(v->LastPxX + v->LastPxWidth - 10, v->LastPxY + 3);
  };
  EXPECT_NE(inside(a), qRgb(255, 255, 255));
  EXPECT_EQ(inside(b), qRgb(255, 255, 255));
  // Another cell: the hook moves with the highlight.
  f.Hover(f.LowerBorder(b));
  EXPECT_EQ(f.K().HighlightedCell, b);
  EXPECT_FALSE(a->OnRelease);
  EXPECT_TRUE(b->OnRelease);
  // Off the table: cleared, hook and all.
  f.Hover({f.CharEdges(0, 0, 1).first + 1, f.MidY(0, 0)});
  EXPECT_EQ(f.K().LastCursor, crIBeam);
  EXPECT_EQ(f.K().HighlightedCell, nullptr);
  EXPECT_FALSE(b->OnRelease);

  // Status 8: never highlighted.
  b->Status = std::make_unique<TUCellStatus>();
  b->Status->Flags = 8;
  f.Hover(f.LowerBorder(b));
  EXPECT_EQ(f.K().LastCursor, crCellCursor);
  EXPECT_EQ(f.K().HighlightedCell, nullptr);
  // Border bit 0 on the neighbour's left side shows the arrow on a's right border (and no drag cursor).
  b->Status->BorderFlags[cuSide_Left] = 1;
  f.Hover(f.RightBorder(a));
  EXPECT_EQ(f.K().GetCellBorderFlags(f.Query(f.RightBorder(a))), 1);
  EXPECT_EQ(f.K().LastCursor, crArrow);
  // Its own bottom side, and a side nobody flags.
  EXPECT_EQ(f.K().GetCellBorderFlags(f.Query(f.LowerBorder(a))), 0);
  a->Status = std::make_unique<TUCellStatus>();
  a->Status->BorderFlags[cuSide_Bottom] = 1;
  f.Hover(f.LowerBorder(a));
  EXPECT_EQ(f.K().LastCursor, crArrow);
  EXPECT_EQ(f.K().GetCellFlags(f.Query(f.LowerBorder(a))), 0);
  // Off cells there are no flags.
  EXPECT_EQ(f.K().GetCellFlags(f.Query({f.CharEdges(0, 0, 1).first + 1, f.MidY(0, 0)})), 0);
}

TEST(PelkCellHover, AHighlightedCellThatIsDeletedLeavesNoHighlight) {
  TTableView f;
  const QPoint p = f.LowerBorder(f.Cell(1, 1));
  f.Hover(p);
  ASSERT_EQ(f.K().HighlightedCell, f.Cell(1, 1));
  f.Key(Qt::Key_A, Qt::ControlModifier);
  f.Key(Qt::Key_Delete);
  ASSERT_EQ(f.pelk.UDocument()->Parts.Count(), 1);  // the table went with the rest
  EXPECT_EQ(f.K().HighlightedCell, nullptr);
  f.Hover(p + QPoint(1, 0));
  f.Hover(p);
  EXPECT_EQ(f.K().HighlightedCell, nullptr);
}

TEST(PelkCellHover, ANeighbourAlongASpannedSideIsFoundByThePointsColumn) {
  // Row 0: one cell over three columns; row 1: three cells, the middle one flagging its top side.
  TTableView f([](TUDocument* Doc, KelmBuilder& b) {
    ThreeColumns(Doc, b);
    kelm_test::Span(static_cast<TUTable*>(static_cast<TUParagraph*>(Doc->Parts[1])->Fragments[0]), 0, 0, 1, 3);
  });
  TUCell* wide = f.Cell(0, 0);
  f.Cell(1, 1)->Status = std::make_unique<TUCellStatus>();
  f.Cell(1, 1)->Status->BorderFlags[cuSide_Top] = 1;
  const TVBlock* v = f.Box(wide);
  const int y = v->LastPxY + v->LastPxHeight - 2;
  struct TCase {
    int x;
    int flags;
  };
  for (const TCase& c : {TCase{v->LastPxX + 30, 0}, TCase{v->LastPxX + 90, 1}, TCase{v->LastPxX + 150, 0}}) {
    SCOPED_TRACE(c.x);
    const TVPointInfo info = f.Query({c.x, y});
    ASSERT_EQ(info.Side, cuSide_Bottom);
    EXPECT_EQ(f.K().GetCellBorderFlags(info), c.flags);
  }
}

TEST(PelkCellHover, AStatusThatForbidsSelectingLeavesThePressWithoutEffect) {
  TTableView f;
  f.Cell(1, 1)->Status = std::make_unique<TUCellStatus>();
  f.Cell(1, 1)->Status->Flags = 2;
  f.Press(f.LowerBorder(f.Cell(1, 1)));
  EXPECT_EQ(f.K().MouseState, pkMouse_None);
  EXPECT_EQ(f.K().USelection, nullptr);
  f.Release(f.LowerBorder(f.Cell(1, 1)));
  // A drag from a selectable cell does not take it in either.
  f.Press(f.LowerBorder(f.Cell(0, 0)));
  f.Drag(f.LowerBorder(f.Cell(1, 1)));
  EXPECT_EQ(f.K().USelection->LowerRightCell, f.Cell(0, 0));
  f.Drag(f.LowerBorder(f.Cell(1, 2)));
  EXPECT_EQ(f.K().USelection->LowerRightCell, f.Cell(1, 2));
  f.Release(f.LowerBorder(f.Cell(1, 2)));
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks placed in a cell

// One 200 x 120 cell holding a 40 x 30 picture 10 units from the anchor's corner.
void PictureInCell(TUDocument* Doc, KelmBuilder& b, TUAnchorType Anchor) {
  b.Paragraph(Doc, {"Above"});
  TUTable* t = b.Table(b.Paragraph(Doc, {}, true), {{"x"}});
  AbsCol(t, 0, 200);
  t->Rows[0]->MinHeight = 120;
  TUPtr<TUImage> pic = b.NewMedia<TUImage>("");
  pic->Width = {cuSize_Abs, 40};
  pic->Height = {cuSize_Abs, 30};
  b.Absolute(t->GetCell(0, 0), std::move(pic), Anchor, 10, 10);
}

TEST(PelkDragAbs, APictureMovesByItsAnchorCornerWithinItsCellAndStaysThereWhenLaidOutAgain) {
  struct TCase {
    TUAnchorType anchor;
    int dx, dy;
    double absX, absY;  // after the move
  };
  // 25 away from the anchor's sides and 15 from its top or bottom, from 10, 10; far beyond a corner: clamped to
  // the cell (-1 the far side).
  const TCase cases[] = {
      {cuAnchor_LeftTop, 25, 15, 35, 25},      {cuAnchor_RightTop, -25, 15, 35, 25},
      {cuAnchor_LeftBottom, 25, -15, 35, 25},  {cuAnchor_RightBottom, -25, -15, 35, 25},
      {cuAnchor_LeftTop, 900, 900, -1, -1},    {cuAnchor_RightBottom, 900, 900, 0, 0},
      {cuAnchor_LeftTop, -900, -900, 0, 0},    {cuAnchor_RightBottom, -900, -900, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.anchor) + " " + std::to_string(c.dx));
    TTableView f([&](TUDocument* Doc, KelmBuilder& b) { PictureInCell(Doc, b, c.anchor); });
    TUAbsolute* holder = f.Cell(0, 0)->Absolutes[0];
    TVBlock* box = f.Box(holder->Block.get());
    TVBlock* area = f.Box(f.Cell(0, 0));
    ASSERT_NEAR(box->Width, 40, 1e-9);
    const double roomX = area->Width - box->Width, roomY = area->Height - box->Height;
    const QPoint grip(box->LastPxX + 5, box->LastPxY + 5);
    f.Hover(grip);
    EXPECT_EQ(f.K().LastCursor, crGrabCursor);
    f.Press(grip);
    EXPECT_EQ(f.K().MouseState, pkMouse_DragAbs);
    EXPECT_EQ(f.K().LastCursor, crGrabbingCursor);
    f.Drag(grip + QPoint(c.dx / 2, c.dy / 2));
    f.Drag(grip + QPoint(c.dx, c.dy));
    const double l = static_cast<TVContainer*>(area)->Inset[cuSide_Left];
    const double r = static_cast<TVContainer*>(area)->Inset[cuSide_Right];
    const double t = static_cast<TVContainer*>(area)->Inset[cuSide_Top];
    const double bt = static_cast<TVContainer*>(area)->Inset[cuSide_Bottom];
    // -1 stands for the far edge of the room the cell leaves.
    const double wantX = c.absX == -1 ? roomX - l - r : c.absX;
    const double wantY = c.absY == -1 ? roomY - t - bt : c.absY;
    EXPECT_NEAR(holder->AbsX, wantX, 1.0);
    EXPECT_NEAR(holder->AbsY, wantY, 1.0);
    EXPECT_GE(holder->AbsX, 0);
    EXPECT_GE(holder->AbsY, 0);
    const int px = box->LastPxX, py = box->LastPxY;
    f.Release(grip + QPoint(c.dx, c.dy));
    EXPECT_EQ(f.K().MouseState, pkMouse_None);
    EXPECT_EQ(f.K().LastCursor, crGrabCursor);
    // Laid out anew from the stored offsets, the picture stays where it was dropped.
    f.Rebuild();
    TVBlock* again = f.Box(holder->Block.get());
    EXPECT_NEAR(again->LastPxX, px, 1);
    EXPECT_NEAR(again->LastPxY, py, 1);
  }
}

// A 300 x 150 cell holding a table of two 40-unit columns 20 units from its upper left corner.
void TableInCell(TUDocument* Doc, KelmBuilder& b, const std::string& ConRef) {
  b.Paragraph(Doc, {"Above"});
  TUTable* outer = b.Table(b.Paragraph(Doc, {}, true), {{"x"}});
  AbsCol(outer, 0, 300);
  outer->Rows[0]->MinHeight = 150;
  TUPtr<TUTable> inner = b.New<TUTable>();
  inner->ConRef = ConRef;
  TURow* row = inner->AddTo(inner->Rows, b.New<TURow>());
  for (const char* text : {"p", "q"}) {
    inner->AddTo(inner->Cols, b.New<TUCol>())->Width = {cuSize_Abs, 40};
    b.Paragraph(row->AddTo(row->Cells, b.New<TUCell>()), {text});
  }
  b.Absolute(outer->GetCell(0, 0), std::move(inner), cuAnchor_LeftTop, 20, 20);
}

TEST(PelkDragAbs, AnotherDocumentsTableMovesInAnEditableViewButNothingMovesInAReadOnlyOne) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    TTableView f([](TUDocument* Doc, KelmBuilder& b) { TableInCell(Doc, b, "REF"); }, readOnly);
    if (readOnly) f.pelk.SetReadOnlySelection(true);
    TUAbsolute* holder = f.Cell(0, 0)->Absolutes[0];
    const QPoint grip = f.LowerBorder(static_cast<TUTable*>(holder->Block.get())->GetCell(0, 0));
    ASSERT_TRUE(f.Query(grip).ConRef);
    f.Press(grip, Qt::ControlModifier);
    EXPECT_EQ(f.K().MouseState, readOnly ? pkMouse_None : pkMouse_DragAbs);
    f.Drag(grip + QPoint(30, 12), Qt::ControlModifier);
    f.Release(grip + QPoint(30, 12), Qt::ControlModifier);
    EXPECT_NEAR(holder->AbsX, readOnly ? 20 : 50, 1.0);
  }
}

TEST(PelkDragAbs, ATablePlacedInACellMovesWithCtrlAndIsLaidOutAgainOnRelease) {
  TTableView f([](TUDocument* Doc, KelmBuilder& b) { TableInCell(Doc, b, ""); });
  TUAbsolute* holder = f.Cell(0, 0)->Absolutes[0];
  auto* inner = static_cast<TUTable*>(holder->Block.get());
  TUCell* p = inner->GetCell(0, 0);
  const QPoint grip = f.LowerBorder(p);
  ASSERT_EQ(f.Query(grip).Block->UObject, p);
  // Without Ctrl the press selects the cell.
  f.Hover(grip);
  EXPECT_EQ(f.K().LastCursor, crCellCursor);
  f.Press(grip);
  EXPECT_EQ(f.K().MouseState, pkMouse_SelCells);
  f.Release(grip);
  f.Hover(grip + QPoint(1, 0), Qt::ControlModifier);
  EXPECT_EQ(f.K().LastCursor, crGrabCursor);
  f.Press(grip, Qt::ControlModifier);
  EXPECT_EQ(f.K().MouseState, pkMouse_DragAbs);
  f.Drag(grip + QPoint(30, 12), Qt::ControlModifier);
  EXPECT_NEAR(holder->AbsX, 50, 1.0);
  EXPECT_NEAR(holder->AbsY, 32, 1.0);
  const TVBlock* before = f.Box(inner);
  f.Release(grip + QPoint(30, 12), Qt::ControlModifier);
  EXPECT_NE(f.Box(inner), before);  // a new layout of the table
  EXPECT_NEAR(f.Box(p)->LastPxX, f.Box(f.Cell(0, 0))->LastPxX + 50 + static_cast<TVContainer*>(f.Box(f.Cell(0, 0)))->Inset[cuSide_Left], 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Table keys

// A list table: column 0 the markers "1." to "3.", column 1 the items.
void ListTable(TUDocument* Doc, KelmBuilder& b) {
  b.Paragraph(Doc, {"Above"});
  TUTable* t = b.Table(b.Paragraph(Doc, {}, true), {{"1.", "one"}, {"2.", "two"}, {"3.", "three"}});
  AbsCol(t, 0, 30);
  AbsCol(t, 1, 100);
  for (int r = 0; r < 3; ++r) {
    t->Rows[r]->ListType = cuList_Arabic;
    t->Rows[r]->ListIndex = r + 1;
    t->Rows[r]->MarkerPostfix = ".";
  }
}

std::string CellText(const TUCell* C) {
  return C->Parts.empty() ? "" : ParagraphText(static_cast<const TUParagraph*>(C->Parts.First()));
}

TEST(PelkTableKeys, CtrlEnterInARowsLastCellAddsARowAndNumbersTheListOn) {
  TTableView f(ListTable);
  std::vector<std::string> backups;
  f.pelk.OnNeedToBackup() = [&](TPelkSender, const std::string& Action) { backups.push_back(Action); };
  // Not the last cell of its row: nothing.
  f.Click(f.RightHalfOf(f.CellRun(0, 0), 0));
  ASSERT_EQ(f.K().UCursorPos->Fragment->Parent->Parent, f.Cell(0, 0));
  f.Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(f.Table()->Rows.Count(), 3);
  EXPECT_TRUE(backups.empty());
  // In "one": a row below with the next number, the later rows renumbered.
  f.Click(f.RightHalfOf(f.CellRun(0, 1), 1));
  ASSERT_EQ(f.K().UCursorPos->Fragment->Parent->Parent, f.Cell(0, 1));
  f.Key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(f.Table()->Rows.Count(), 4);
  EXPECT_EQ(backups, std::vector<std::string>{"InsertListRow"});
  std::vector<int> indexes;
  std::vector<std::string> markers, items;
  for (int r = 0; r < 4; ++r) {
    indexes.push_back(f.Table()->Rows[r]->ListIndex);
    markers.push_back(CellText(f.Cell(r, 0)));
    items.push_back(CellText(f.Cell(r, 1)));
    EXPECT_EQ(f.Table()->Rows[r]->ListType, cuList_Arabic);
  }
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(markers, (std::vector<std::string>{"1.", "2.", "3.", "4."}));
  EXPECT_EQ(items, (std::vector<std::string>{"one", "", "two", "three"}));
  // The caret waits in the new row's item cell, laid out.
  const TUParagraph* para = static_cast<TUParagraph*>(f.K().UCursorPos->Fragment->Parent);
  EXPECT_EQ(para->Parent, f.Cell(1, 1));
  EXPECT_TRUE(f.Box(f.Cell(1, 1)));
  f.Type("new");
  EXPECT_EQ(CellText(f.Cell(1, 1)), "new");
}

TEST(PelkTableKeys, CtrlEnterInAPlainTableStartsTheNewRowInItsFirstCellAndKeepsTheSpans) {
  TTableView f([](TUDocument* Doc, KelmBuilder& b) {
    ThreeColumns(Doc, b);
    kelm_test::Span(static_cast<TUTable*>(static_cast<TUParagraph*>(Doc->Parts[1])->Fragments[0]), 1, 0, 1, 2);
  });
  f.Click(f.RightHalfOf(f.CellRun(1, 2), 0));
  f.Key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(f.Table()->Rows.Count(), 3);
  EXPECT_EQ(f.Cell(2, 0)->ColSpan, 2);
  EXPECT_EQ(static_cast<TUParagraph*>(f.K().UCursorPos->Fragment->Parent)->Parent, f.Cell(2, 0));
}

TEST(PelkTableKeys, NextAndPriorWalkTheCellsInAndOutOfTheTable) {
  TTableView f;
  TUParagraph* holder = f.Para(1);
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Table(), 0, cuCursorPos_Text);
  const auto cellOfCaret = [&]() -> const TUObject* {
    const TUObject* p = f.K().UCursorPos->Fragment->Parent;
    return p ? p->Parent : nullptr;
  };
  std::vector<const TUObject*> walked;
  for (int i = 0; i < 6; ++i) {
    f.pelk.ActionNext();
    walked.push_back(cellOfCaret());
  }
  EXPECT_EQ(walked, (std::vector<const TUObject*>{f.Cell(0, 0), f.Cell(0, 1), f.Cell(0, 2), f.Cell(1, 0),
                                                  f.Cell(1, 1), f.Cell(1, 2)}));
  f.pelk.ActionNext();  // past the last cell: after the table
  EXPECT_EQ(f.K().UCursorPos->Fragment, holder->Fragments[1]);
  EXPECT_EQ(f.K().UCursorPos->Index, 0);
  EXPECT_TRUE(f.K().CaretVisible);
  f.pelk.ActionPrior();  // right after the table: its last cell
  EXPECT_EQ(cellOfCaret(), f.Cell(1, 2));
  for (int i = 0; i < 5; ++i) f.pelk.ActionPrior();
  EXPECT_EQ(cellOfCaret(), f.Cell(0, 0));
  f.pelk.ActionPrior();  // before the first cell: on the table block
  EXPECT_EQ(f.K().UCursorPos->Fragment, f.Table());
  // From text that is not beside a table nothing moves.
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Run(0, 0), 2, cuCursorPos_Text);
  f.pelk.ActionNext();
  f.pelk.ActionPrior();
  EXPECT_EQ(f.Caret(), f.At(0, 0, 2));
  // A table of another document's content is not entered.
  f.Table()->ConRef = "REF";
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Table(), 0, cuCursorPos_Text);
  f.pelk.ActionNext();
  EXPECT_EQ(f.K().UCursorPos->Fragment, f.Table());
}

}  // namespace
