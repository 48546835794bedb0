// Table geometry and table editing: the cell matrix, the normalised table info, cell walks and neighbours, borders
// along spans, row and column insertion and deletion through spans, merging and splitting.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Edit_Classes.h"
#include "Kelm_SDK_Kelm.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;
using kelm_test::Span;

namespace {

// The table as a picture: one letter per position, the first letter of the text of the cell shown there (the
// covering cell at a covered position), "." for a cell without text; rows separated by "/".
std::string Grid(const TUTable* t) {
  // The matrix holds null where a position shows its own cell and the covering cell where a span
  // hides it. That is why a null entry leads to GetCell below.
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  std::string s;
  for (int r = 0; r < t->Rows.Count(); ++r) {
    if (r) s += '/';
    for (int c = 0; c < t->Cols.Count(); ++c) {
      const TUCell* cell = m[r][c] ? m[r][c] : t->GetCell(r, c);
      std::string text = cell->Parts.empty() ? "" : ParagraphText(static_cast<TUParagraph*>(cell->Parts[0]));
      // Only the first letter of the first paragraph counts, so tests give their cells texts with
      // different first letters. An empty cell, or one whose first paragraph has no text, shows as
      // a dot.
      s += text.empty() ? '.' : text[0];
    }
  }
  return s;
}

// The spans of every cell of the lists, "RowSpan x ColSpan" per cell, rows separated by "/".
std::string Spans(const TUTable* t) {
  // Hidden cells are listed too, normally as 1x1. A 2x1 cell beside two single ones therefore
  // reads "2x1 1x1/1x1 1x1", where the first entry of the second row is the hidden cell.
  std::string s;
  for (int r = 0; r < t->Rows.Count(); ++r) {
    if (r) s += '/';
    // Counts the row's own cells instead of the table's columns, so a row with a cell too many
    // shows up in the string.
    for (int c = 0; c < t->Rows[r]->Cells.Count(); ++c) {
      if (c) s += ' ';
      const TUCell* cell = t->GetCell(r, c);
      s += std::to_string(cell->RowSpan) + "x" + std::to_string(cell->ColSpan);
    }
  }
  return s;
}

// True when every position is covered by exactly one cell's own span (hidden cells with spans 1 count only when no
// other span covers them), so no two cells claim one position.
bool EachPositionCoveredOnce(const TUTable* t) {
  // Works by counting: each visible cell adds one to every position its span reaches, and a proper
  // grid ends with exactly 1 everywhere. A 0 means a position without an owner, a 2 means two
  // overlapping spans.
  const int rows = t->Rows.Count(), cols = t->Cols.Count();
  std::vector<std::vector<int>> claims(rows, std::vector<int>(cols, 0));
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (m[r][c]) continue;  // a hidden position: claimed by its covering cell below
      const TUCell* cell = t->GetCell(r, c);
      // Spans are cut at the table's edge, because a RowSpan may reach past the last row; without
      // the limit the counting would index outside claims.
      for (int rr = r; rr < std::min(rows, r + cell->RowSpan); ++rr)
        for (int cc = c; cc < std::min(cols, c + cell->ColSpan); ++cc) ++claims[rr][cc];
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // A position some span covers must not also start a span of its own.
      if (claims[r][c] != 1) return false;
    }
  // Every cell that the matrix shows as covered must not hold a span beyond 1 x 1.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (m[r][c] && (t->GetCell(r, c)->RowSpan != 1 || t->GetCell(r, c)->ColSpan != 1)) return false;
  return true;
}

// Writes the three border values of one side of one cell directly. Unlike TUEdit::SetCellBorder it
// does not pass them on to the neighbour, so a test can give the two sides of a shared edge
// different borders.
void SetBorder(TUCell* cell, TUSideType side, TUBorderType style, double width, TUColor color) {
  cell->BorderStyle[side] = style;
  cell->BorderWidth[side] = width;
  cell->BorderColor[side] = color;
}

// Border widths that name their cell and side: 100 x (row + 1) + 10 x (column + 1) + side.
double Code(int r, int c, TUSideType side) { return 100.0 * (r + 1) + 10.0 * (c + 1) + static_cast<int>(side); }

// The style and colour that go with a coded width, so that a border copied whole can be told from one of which only
// the width was taken.
TUBorderType CodedStyle(double code) {
  // The three terms are added as doubles and the sum is then cut to an integer. Width 111 gives
  // 123.21, so 123 % 3 = 0; width 112 gives 124.32, so 124 % 3 = 1. Sides with neighbouring codes
  // thus differ in style.
  return static_cast<TUBorderType>(static_cast<int>(code / 100 + code / 10 + code) % 3);
}
// Takes the code's digits apart: width 112 becomes the colour (1, 1, 3), the last digit being
// raised by one.
TUColor CodedColor(double code) {
  const int n = static_cast<int>(code);
  return CreateTUColor(static_cast<std::uint8_t>(n / 100), static_cast<std::uint8_t>(n / 10 % 10),
                       static_cast<std::uint8_t>(n % 10 + 1));
}

// Gives every cell, hidden ones included, borders that can be traced back to their origin. This
// holds for small tables only: column 10 of row 0 would get the same codes as column 0 of row 1,
// since both start from 210.
void CodeBorders(TUTable* t) {
  for (int r = 0; r < t->Rows.Count(); ++r)
    for (int c = 0; c < t->Cols.Count(); ++c)
      for (TUSideType side : {cuSide_Top, cuSide_Bottom, cuSide_Left, cuSide_Right}) {
        const double code = Code(r, c, side);
        SetBorder(t->GetCell(r, c), side, CodedStyle(code), code, CodedColor(code));
      }
}

// The width of each side (top, bottom, left, right); a side whose style or colour is not the one its width codes
// shows as -1.
std::vector<double> Widths(const TUCell* cell) {
  // The order top, bottom, left, right is also the order of the expected lists in the insertion
  // tests, so the two must be changed together. The marker -1 cannot be mistaken for a code, as
  // coded widths start at 110.
  std::vector<double> widths;
  for (TUSideType side : {cuSide_Top, cuSide_Bottom, cuSide_Left, cuSide_Right}) {
    const double w = cell->BorderWidth[side];
    const bool whole = cell->BorderStyle[side] == CodedStyle(w) && cell->BorderColor[side] == CodedColor(w);
    widths.push_back(whole ? w : -1);
  }
  return widths;
}

// Each test gets a fresh document, builder and edit object. Within a test, Make may be called
// repeatedly; every call adds a new paragraph with its table to the same document, so IDs keep
// rising from one table to the next.
class TableTest : public ::testing::Test {
 protected:
  // The document owns the table; the returned pointer is only valid until an edit removes the
  // table.
  TUTable* Make(const std::vector<std::vector<std::string>>& texts) { return b.Table(b.Paragraph(doc.get()), texts); }
  // An edit object over the fixture's document.
  TUEdit& Edit() {
    edit.UDocument = doc.get();
    return edit;
  }

  // Must be declared before the builder, whose initializer takes the pointer from it.
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  TUEdit edit;
};

// ---------------------------------------------------------------------------------------------------------------
// Geometry

TEST_F(TableTest, CellMatrixMarksOwnPositionsAndCoverings) {
  TUTable* t = Make({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  TUCell* big = Span(t, 0, 0, 2, 2);
  TUCell* tall = Span(t, 1, 2, 5, 1);  // reaches past the last row: stops at the edge
  t->GetCell(1, 1)->RowSpan = 2;       // a hidden cell with a leftover span claims nothing
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  // Reads as follows: the 2x2 cell covers three positions besides its own, and the last entry of
  // row 2 belongs to the tall cell that starts in row 1. Position (2, 1) stays null although the
  // hidden cell above it has a RowSpan of 2.
  const TUCellMatrix expected = {{nullptr, big, nullptr}, {big, big, nullptr}, {nullptr, nullptr, tall}};
  EXPECT_EQ(m, expected);
  EXPECT_EQ(Grid(t), "aac/aaf/ghf");
  // A null table gives an empty matrix, so callers get no rows to index.
  EXPECT_TRUE(TUEdit::CreateCellMatrix(nullptr).empty());
}

// The cases show how the width follows from the columns. Without a relative column the result is
// automatic, even for a table 50 or 80 percent wide by its own setting. With one, an absolute
// width is kept and an automatic one becomes 100 percent.
TEST_F(TableTest, TableInfoNormalisesColumnsAndWidth) {
  const TUSize abs50 = CreateTUSize(cuSize_Abs, 50), rel30 = CreateTUSize(cuSize_Rel, 30),
               rel100 = CreateTUSize(cuSize_Rel, 100), autoSize = CreateTUSize(cuSize_Auto, 0);
  struct Case {
    const char* name;
    TUSize width;
    std::vector<TUSize> cols;
    // Runs after the column widths are set and before the info is built; null leaves the plain 2 x
    // 2 table as it is.
    std::function<void(TUTable*)> shape;  // may merge or empty cells
    std::vector<TUSize> colSizes;
    TUSize normWidth;
    int relCount;
  };
  const Case cases[] = {
      {"absolute width, absolute columns", abs50, {abs50, abs50}, nullptr, {abs50, abs50}, autoSize, 0},
      {"absolute width with a relative column", abs50, {abs50, rel30}, nullptr, {abs50, rel30}, abs50, 1},
      {"relative width, automatic columns with text",
       CreateTUSize(cuSize_Rel, 80),
       {autoSize, autoSize},
       nullptr,
       {autoSize, autoSize},
       autoSize,
       0},
      {"automatic width with a relative column", autoSize, {rel30, autoSize}, nullptr, {rel30, autoSize}, rel100, 1},
      {"automatic column of empty cells",
       autoSize,
       {autoSize, autoSize},
       [](TUTable* t) {
         // Removes the only paragraph from both cells of column 1. With nothing in it to measure,
         // the automatic column turns into a relative one of 100 percent, while column 0 with its
         // text stays automatic.
         for (int r = 0; r < 2; ++r) FreeUObject(t->GetCell(r, 1)->Parts[0]);
       },
       {autoSize, rel100},
       rel100,
       1},
      {"automatic column covered by spans",
       autoSize,
       {autoSize, autoSize},
       [](TUTable* t) {
         // Both visible cells now stretch over the two columns, so no cell belongs to one column
         // alone. Column 0 therefore turns relative as well, although its cells hold text, and the
         // count is 2.
         Span(t, 0, 0, 1, 2);
         Span(t, 1, 0, 1, 2);
       },
       {rel100, rel100},
       rel100,
       2},
  };
  for (const Case& c : cases) {
    TUTable* t = Make({{"a", "b"}, {"c", "d"}});
    t->Width = c.width;
    for (int i = 0; i < 2; ++i) t->Cols[i]->Width = c.cols[i];
    if (c.shape) c.shape(t);
    // The normalised sizes are returned in a separate structure; the table keeps the widths the
    // user chose, as the last check of the loop confirms.
    const TUTableInfo info = TUEdit::BuildTableInfo(t);
    EXPECT_EQ(info.ColSizes, c.colSizes) << c.name;
    EXPECT_EQ(info.Width, c.normWidth) << c.name;
    EXPECT_EQ(info.RelColCount, c.relCount) << c.name;
    EXPECT_EQ(info.CellMatrix, TUEdit::CreateCellMatrix(t)) << c.name;
    EXPECT_EQ(t->Width, c.width) << c.name << ": the table itself is not changed";
  }
}

// The walk goes row by row, left to right, and stops only at visible cells. Here the order is
// (0,0), (0,1), (1,0), (1,1), (1,2), (2,1), (2,2); positions (0,2) and (2,0) are hidden and left
// out.
TEST_F(TableTest, CellWalksVisitOwnPositionsOnly) {
  TUTable* t = Make({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  Span(t, 0, 1, 1, 2);
  Span(t, 1, 0, 2, 1);
  auto C = [&](int r, int c) { return t->GetCell(r, c); };
  struct Case {
    const char* name;
    // Null starts the walk: the next cell is then the table's first and the previous one its last.
    // A hidden cell is first replaced by the one covering it, so (2,0) gives the same neighbours
    // as (1,0).
    TUCell* from;
    TUCell* next;
    TUCell* prev;
  };
  const Case cases[] = {
      {"nothing: the first and the last own positions", nullptr, C(0, 0), C(2, 2)},
      {"the first cell", C(0, 0), C(0, 1), nullptr},
      {"a merged cell skips its covered position", C(0, 1), C(1, 0), C(0, 0)},
      {"a covered position counts as its covering cell", C(0, 2), C(1, 0), C(0, 0)},
      {"a cell covering downwards", C(1, 0), C(1, 1), C(0, 1)},
      {"covered from above", C(2, 0), C(1, 1), C(0, 1)},
      {"the last cell", C(2, 2), nullptr, C(2, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TUEdit::GetNextCell(c.from, t), c.next) << c.name;
    EXPECT_EQ(TUEdit::GetPrevCell(c.from, t), c.prev) << c.name;
  }
  // Without a table argument the walk finds the table through the cell. With neither there is
  // nothing to walk, and the result is null.
  EXPECT_EQ(TUEdit::GetNextCell(C(0, 0), nullptr), C(0, 1)) << "the cell's own table";
  EXPECT_EQ(TUEdit::GetNextCell(nullptr, nullptr), nullptr);
  TUTable* other = Make({{"x"}});
  // The cell is looked up in the table passed, so a mismatch ends the walk with null instead of
  // continuing in the cell's own table.
  EXPECT_EQ(TUEdit::GetNextCell(C(0, 0), other), nullptr) << "a cell of another table";
}

TEST_F(TableTest, NeighboursAcrossSpans) {
  TUTable* t = Make({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  Span(t, 0, 0, 2, 1);
  auto C = [&](int r, int c) { return t->GetCell(r, c); };
  struct Case {
    const char* name;
    TUCell* cell;
    TUSideType side;
    // -1 means the cell's own row or column. Other values name a row for the left and right sides
    // and a column for the top and bottom sides, and may lie outside the cell's span: (2,1) asked
    // for its left neighbour in row 0 gives (0,0).
    int index;
    TUCell* expected;
  };
  const Case cases[] = {
      {"below a cell of two rows: the third row", C(0, 0), cuSide_Bottom, -1, C(2, 0)},
      {"below a covered position: the same", C(1, 0), cuSide_Bottom, -1, C(2, 0)},
      {"below the last row", C(2, 0), cuSide_Bottom, -1, nullptr},
      {"above the third row: the covering cell", C(2, 0), cuSide_Top, -1, C(0, 0)},
      {"above the first row", C(0, 1), cuSide_Top, -1, nullptr},
      {"right of the merged cell in its own row", C(0, 0), cuSide_Right, -1, C(0, 1)},
      {"right of the merged cell in row 1", C(0, 0), cuSide_Right, 1, C(1, 1)},
      {"below the merged cell in column 1", C(0, 0), cuSide_Bottom, 1, C(2, 1)},
      {"above the third row in column 0, from column 1: the covering cell", C(2, 1), cuSide_Top, 0, C(0, 0)},
      {"above a cell beside the span, in its own column", C(1, 1), cuSide_Top, 1, C(0, 1)},
      {"left of the third row, asked for row 0: the covering cell", C(2, 1), cuSide_Left, 0, C(0, 0)},
      {"left of a cell beside the span", C(1, 1), cuSide_Left, -1, C(0, 0)},
      {"right of the last column", C(1, 1), cuSide_Right, -1, nullptr},
      {"an index outside the table", C(0, 0), cuSide_Right, 7, nullptr},
      {"nothing", nullptr, cuSide_Top, -1, nullptr},
  };
  // The search starts from the edge of the span, not from the cell's own position: (0,0) covers
  // rows 0 and 1, so its lower neighbour is looked up in row 2. If the position found is hidden,
  // the covering cell is returned.
  for (const Case& c : cases) EXPECT_EQ(TUEdit::GetAdjacentCell(c.cell, c.side, c.index), c.expected) << c.name;

  Span(t, 0, 0, 3, 1);
  EXPECT_EQ(TUEdit::GetAdjacentCell(C(0, 0), cuSide_Bottom, -1), nullptr) << "a cell reaching the last row";
  // Taken only after the span has grown to three rows, since a matrix is a snapshot and does not
  // follow later changes to spans.
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  // The list holds the cells along the whole edge. The tall cell has three neighbours on its
  // right, one per row, while each of those has only the tall cell on its left.
  EXPECT_EQ(TUEdit::GetAdjacentCells(m, cuSide_Left, C(1, 1)), (std::vector<TUCell*>{C(0, 0)}));
  EXPECT_EQ(TUEdit::GetAdjacentCells(m, cuSide_Right, C(0, 0)), (std::vector<TUCell*>{C(0, 1), C(1, 1), C(2, 1)}));
  // At the table's edge the list is empty rather than holding nulls.
  EXPECT_TRUE(TUEdit::GetAdjacentCells(m, cuSide_Top, C(0, 0)).empty());
  EXPECT_EQ(TUEdit::GetOppositeSide(cuSide_Top), cuSide_Bottom);
  EXPECT_EQ(TUEdit::GetOppositeSide(cuSide_Right), cuSide_Left);
}

TEST_F(TableTest, BorderSetAlongASpanningNeighbour) {
  const TUColor red = CreateTUColor(255, 0, 0);
  TUTable* t = Make({{"a", "b"}, {"c", ""}, {"e", ""}});
  TUCell* tall = Span(t, 0, 1, 3, 1);
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  // The change travels across the shared edge and back: from the right side of (0,0) to the left
  // side of the tall cell, and from there to the right sides of (1,0) and (2,0), which touch the
  // same edge.
  TUEdit::SetCellBorder(m, cuSide_Right, t->GetCell(0, 0), cuBorder_Double, 3, red);
  for (int r = 0; r < 3; ++r) {
    const TUCell* left = t->GetCell(r, 0);
    EXPECT_EQ(left->BorderStyle[cuSide_Right], cuBorder_Double) << r;
    EXPECT_EQ(left->BorderWidth[cuSide_Right], 3) << r;
    EXPECT_EQ(left->BorderColor[cuSide_Right], red) << r;
    // New cells have borders of width 1, so this value shows that the side was left alone.
    EXPECT_EQ(left->BorderWidth[cuSide_Bottom], 1) << r << ": other sides stay";
  }
  EXPECT_EQ(tall->BorderStyle[cuSide_Left], cuBorder_Double);
  EXPECT_EQ(tall->BorderWidth[cuSide_Right], 1);
  EXPECT_EQ(t->GetCell(1, 1)->BorderWidth[cuSide_Left], 1) << "hidden cells are not touched";

  // A change of the colour alone is a change: it spreads like any other.
  const TUColor blue = CreateTUColor(0, 0, 255);
  TUEdit::SetCellBorder(m, cuSide_Right, t->GetCell(0, 0), cuBorder_Double, 3, blue);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(t->GetCell(r, 0)->BorderColor[cuSide_Right], blue) << r;
  EXPECT_EQ(tall->BorderColor[cuSide_Left], blue);
  // Puts red back, so that the call after the next step repeats values the cell already has.
  TUEdit::SetCellBorder(m, cuSide_Right, t->GetCell(0, 0), cuBorder_Double, 3, red);

  // A border that already has the values ends the spreading, even when the neighbour differs.
  tall->BorderWidth[cuSide_Left] = 7;
  // The start cell already has these values, so the call stops there. This stop is what keeps the
  // spreading between two touching cells from going on forever, and it also means that a differing
  // neighbour is not brought into line.
  TUEdit::SetCellBorder(m, cuSide_Right, t->GetCell(0, 0), cuBorder_Double, 3, red);
  EXPECT_EQ(tall->BorderWidth[cuSide_Left], 7);

  // A spanning cell above carries a bottom border to every cell below it.
  TUTable* wide = Make({{"a", "", ""}, {"d", "e", "f"}});
  Span(wide, 0, 0, 1, 3);
  const TUCellMatrix wm = TUEdit::CreateCellMatrix(wide);
  // Starts from the middle cell of the lower row: its top border goes up to the wide cell's bottom
  // side and from there down to the cells on the left and right of it.
  TUEdit::SetCellBorder(wm, cuSide_Top, wide->GetCell(1, 1), cuBorder_None, 0, red);
  EXPECT_EQ(wide->GetCell(0, 0)->BorderStyle[cuSide_Bottom], cuBorder_None);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(wide->GetCell(1, c)->BorderStyle[cuSide_Top], cuBorder_None) << c;
}

// The range runs from the first cell's column to the last column the second cell reaches. Column 2
// keeps its default width, which is not absolute, so a range that includes it fails.
TEST_F(TableTest, EveryCellSizeAbsoluteOverTheColumnsOfARange) {
  TUTable* t = Make({{"a", "b", "c"}});
  t->Cols[0]->Width = CreateTUSize(cuSize_Abs, 10);
  t->Cols[1]->Width = CreateTUSize(cuSize_Abs, 20);
  EXPECT_TRUE(TUEdit::IsEveryCellSizeAbs(t->GetCell(0, 0), t->GetCell(0, 1)));
  EXPECT_FALSE(TUEdit::IsEveryCellSizeAbs(t->GetCell(0, 1), t->GetCell(0, 2)));
  // The first column lies right of the last, so there is no column to check and the answer is
  // true. A null cell, in contrast, gives false.
  EXPECT_TRUE(TUEdit::IsEveryCellSizeAbs(t->GetCell(0, 1), t->GetCell(0, 0))) << "an empty range";
  Span(t, 0, 1, 1, 2);
  // The same second cell now covers columns 1 and 2, so its span, not just its position, brings
  // the column without an absolute width into the range.
  EXPECT_FALSE(TUEdit::IsEveryCellSizeAbs(t->GetCell(0, 0), t->GetCell(0, 1))) << "the span reaches column 2";
  EXPECT_FALSE(TUEdit::IsEveryCellSizeAbs(nullptr, t->GetCell(0, 0)));
}

// ---------------------------------------------------------------------------------------------------------------
// Inserting

TEST_F(TableTest, InsertedRowContinuesBordersAndBackgrounds) {
  // The new row is modelled on the row above it, or on the old first row at index 0. Its top
  // border comes from the bottom of the row above and its bottom border from the top of the row
  // below. At either end of the table, where one of these is absent, both come from the table's
  // outer edge.
  struct Case {
    int index;
    // Expected border widths (top, bottom, left, right) of the new cells in columns 0 and 1.
    std::vector<double> cell0, cell1;
  };
  const Case cases[] = {
      {0,
       {Code(0, 0, cuSide_Top), Code(0, 0, cuSide_Top), Code(0, 0, cuSide_Left), Code(0, 0, cuSide_Right)},
       {Code(0, 1, cuSide_Top), Code(0, 1, cuSide_Top), Code(0, 0, cuSide_Right), Code(0, 1, cuSide_Right)}},
      {1,
       {Code(0, 0, cuSide_Bottom), Code(1, 0, cuSide_Top), Code(0, 0, cuSide_Left), Code(0, 0, cuSide_Right)},
       {Code(0, 1, cuSide_Bottom), Code(1, 1, cuSide_Top), Code(0, 0, cuSide_Right), Code(0, 1, cuSide_Right)}},
      {2,
       {Code(1, 0, cuSide_Bottom), Code(1, 0, cuSide_Bottom), Code(1, 0, cuSide_Left), Code(1, 0, cuSide_Right)},
       {Code(1, 1, cuSide_Bottom), Code(1, 1, cuSide_Bottom), Code(1, 0, cuSide_Right), Code(1, 1, cuSide_Right)}},
  };
  for (const Case& c : cases) {
    TUTable* t = Make({{"a", "b"}, {"c", "d"}});
    CodeBorders(t);
    // The same choice of model row as in the edit: the row above the gap, or row 0 when there is
    // none.
    const int ref = c.index > 0 ? c.index - 1 : 0;
    t->Rows[ref]->MinHeight = 33;
    // Only column 1 gets a special look. That column 0 stays transparent shows that each new cell
    // copies the cell of its own column.
    TUCell* refCell = t->GetCell(ref, 1);
    refCell->Transparent = false;
    refCell->BgColor = CreateTUColor(1, 2, 3);
    refCell->VCellAlign = cuVCellAlign_Middle;
    // The document's ID is the next free number. The row takes it, and its cells take the
    // following ones from left to right, which the checks below rely on.
    const std::string firstID = doc->ID;

    TURow* row = Edit().InsertTableRow(t, c.index);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(t->Rows.IndexOf(row), c.index);
    EXPECT_EQ(row->ID, firstID);
    EXPECT_EQ(row->MinHeight, 33);
    ASSERT_EQ(row->Cells.Count(), 2);
    EXPECT_EQ(row->Cells[0]->ID, std::to_string(std::stoi(firstID) + 1));
    EXPECT_EQ(row->Cells[1]->ID, std::to_string(std::stoi(firstID) + 2));
    EXPECT_TRUE(row->Cells[0]->Parts.empty());
    EXPECT_EQ(Widths(row->Cells[0]), c.cell0) << c.index;
    EXPECT_EQ(Widths(row->Cells[1]), c.cell1) << c.index;
    EXPECT_TRUE(row->Cells[0]->Transparent);
    EXPECT_FALSE(row->Cells[1]->Transparent);
    EXPECT_EQ(row->Cells[1]->BgColor, CreateTUColor(1, 2, 3));
    EXPECT_EQ(row->Cells[1]->VCellAlign, cuVCellAlign_Middle);
  }
}

// A span grows only when the new row falls strictly inside it. For the cell over rows 0 to 2 that
// means index 1 or 2, giving 4 rows; index 0 pushes the cell down and index 3 puts the row below
// it, both leaving 3.
TEST_F(TableTest, InsertedRowGrowsOnlyCellsSpanningTheGap) {
  struct Case {
    const char* name;
    int index;
    std::string spans;
  };
  const Case cases[] = {
      {"inside the merged cell", 1, "4x1 1x1/1x1 1x1/1x1 1x1/1x1 1x1"},
      {"inside, lower", 2, "4x1 1x1/1x1 1x1/1x1 1x1/1x1 1x1"},
      {"appended at the end", 3, "3x1 1x1/1x1 1x1/1x1 1x1/1x1 1x1"},
      {"at the top", 0, "1x1 1x1/3x1 1x1/1x1 1x1/1x1 1x1"},
  };
  for (const Case& c : cases) {
    TUTable* t = Make({{"a", "b"}, {"", "d"}, {"", "f"}});
    Span(t, 0, 0, 3, 1);
    Edit().InsertTableRow(t, c.index);
    EXPECT_EQ(Spans(t), c.spans) << c.name;
    EXPECT_TRUE(EachPositionCoveredOnce(t)) << c.name;
  }
  // A span that starts right below the new row does not grow.
  TUTable* t = Make({{"a", "b"}, {"c", "d"}, {"", "f"}});
  Span(t, 1, 0, 2, 1);
  Edit().InsertTableRow(t, 1);
  // Inserting at row 1 moves the merged cell from row 1 to row 2 with its span of 2 unchanged.
  EXPECT_EQ(Spans(t), "1x1 1x1/1x1 1x1/2x1 1x1/1x1 1x1");
  // An index outside 0 to the row count is refused with null and leaves the table as it was, so
  // the count stays at 4 after one successful insertion.
  EXPECT_EQ(Edit().InsertTableRow(t, 9), nullptr);
  EXPECT_EQ(Edit().InsertTableRow(t, -1), nullptr);
  EXPECT_EQ(t->Rows.Count(), 4);
}

TEST_F(TableTest, InsertedColumnClonesItsReferenceAndContinuesBorders) {
  // The mirror image of the row test: the left border comes from the right side of the column
  // before, the right border from the left side of the column after. At the table's ends both come
  // from the outer edge of the nearest column.
  struct Case {
    int index;
    // Expected border widths (top, bottom, left, right) of the new cells in rows 0 and 1.
    std::vector<double> cell0, cell1;
  };
  const Case cases[] = {
      {0,
       {Code(0, 0, cuSide_Top), Code(0, 0, cuSide_Bottom), Code(0, 0, cuSide_Left), Code(0, 0, cuSide_Left)},
       {Code(0, 0, cuSide_Bottom), Code(1, 0, cuSide_Bottom), Code(1, 0, cuSide_Left), Code(1, 0, cuSide_Left)}},
      {1,
       {Code(0, 0, cuSide_Top), Code(0, 0, cuSide_Bottom), Code(0, 0, cuSide_Right), Code(0, 1, cuSide_Left)},
       {Code(0, 0, cuSide_Bottom), Code(1, 0, cuSide_Bottom), Code(1, 0, cuSide_Right), Code(1, 1, cuSide_Left)}},
      {2,
       {Code(0, 1, cuSide_Top), Code(0, 1, cuSide_Bottom), Code(0, 1, cuSide_Right), Code(0, 1, cuSide_Right)},
       {Code(0, 1, cuSide_Bottom), Code(1, 1, cuSide_Bottom), Code(1, 1, cuSide_Right), Code(1, 1, cuSide_Right)}},
  };
  for (const Case& c : cases) {
    TUTable* t = Make({{"a", "b"}, {"c", "d"}});
    CodeBorders(t);
    const int ref = c.index > 0 ? c.index - 1 : 0;
    t->Cols[ref]->Width = CreateTUSize(cuSize_Abs, 42);
    t->Cols[ref]->Category = "ref";
    // Coloured in row 1 only, so that the check on the new cell there proves a copy from the same
    // row of the reference column.
    t->GetCell(1, ref)->BgColor = CreateTUColor(9, 8, 7);
    // Read before the insertion: the new column takes this number and its cells the next two, from
    // top to bottom.
    const std::string firstID = doc->ID;

    TUCol* col = Edit().InsertTableCol(t, c.index);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(t->Cols.IndexOf(col), c.index);
    EXPECT_EQ(col->ID, firstID);
    EXPECT_EQ(col->Width, CreateTUSize(cuSize_Abs, 42));
    EXPECT_EQ(col->Category, "ref");
    TUCell* n0 = t->GetCell(0, c.index);
    TUCell* n1 = t->GetCell(1, c.index);
    EXPECT_EQ(n0->ID, std::to_string(std::stoi(firstID) + 1));
    EXPECT_EQ(n1->ID, std::to_string(std::stoi(firstID) + 2));
    EXPECT_EQ(Widths(n0), c.cell0) << c.index;
    EXPECT_EQ(Widths(n1), c.cell1) << c.index;
    EXPECT_EQ(n1->BgColor, CreateTUColor(9, 8, 7));
    EXPECT_EQ(t->Rows[0]->Cells.Count(), 3);
  }
}

// A row (column) put right beside a merged cell does not make it grow; its cell there takes the merged cell's look
// and continues the merged cell's edge.
TEST_F(TableTest, InsertingBesideAMergedCell) {
  const TUColor red = CreateTUColor(255, 0, 0), grey = CreateTUColor(9, 9, 9);
  // Changes the merged cell's edge facing the gap, leaving the hidden cells as they are.
  auto look = [&](TUCell* a, TUSideType edge) {
    a->Transparent = false;
    a->BgColor = grey;
    a->VCellAlign = cuVCellAlign_Middle;
    SetBorder(a, edge, cuBorder_Double, 3, red);
  };
  // Looks at the new cell's side that touches the merged cell, hence the opposite side to the one
  // passed to look.
  auto expectLook = [&](const TUCell* cell, TUSideType side, const char* name) {
    EXPECT_FALSE(cell->Transparent) << name;
    EXPECT_EQ(cell->BgColor, grey) << name;
    EXPECT_EQ(cell->VCellAlign, cuVCellAlign_Middle) << name;
    EXPECT_EQ(cell->BorderStyle[side], cuBorder_Double) << name;
    EXPECT_EQ(cell->BorderWidth[side], 3) << name;
    EXPECT_EQ(cell->BorderColor[side], red) << name;
  };
  {
    TUTable* t = Make({{"a", "b"}, {"", "d"}, {"e", "f"}});
    TUCell* a = Span(t, 0, 0, 2, 1);
    look(a, cuSide_Bottom);
    // The row above the gap holds a hidden cell in column 0. The look must be taken from the cell
    // covering it, otherwise the new cell would get the hidden cell's defaults instead of the grey
    // background and red edge.
    TURow* row = Edit().InsertTableRow(t, 2);
    EXPECT_EQ(Spans(t), "2x1 1x1/1x1 1x1/1x1 1x1/1x1 1x1");
    EXPECT_EQ(Grid(t), "ab/ad/../ef");
    expectLook(row->Cells[0], cuSide_Top, "the row below the span");
    EXPECT_TRUE(EachPositionCoveredOnce(t));
  }
  {
    TUTable* t = Make({{"a", "", "c"}, {"d", "e", "f"}});
    TUCell* a = Span(t, 0, 0, 1, 2);
    look(a, cuSide_Right);
    // The same for columns: at index 2 the cell to the left in row 0 is hidden under the merged
    // one, which covers columns 0 and 1.
    Edit().InsertTableCol(t, 2);
    EXPECT_EQ(Spans(t), "1x2 1x1 1x1 1x1/1x1 1x1 1x1 1x1");
    EXPECT_EQ(Grid(t), "aa.c/de.f");
    expectLook(t->GetCell(0, 2), cuSide_Left, "the column right of the span");
    EXPECT_TRUE(EachPositionCoveredOnce(t));
  }
}

TEST_F(TableTest, InsertedColumnGrowsCellsSpanningTheGap) {
  TUTable* t = Make({{"a", "", "c"}, {"d", "e", "f"}});
  Span(t, 0, 0, 1, 2);
  // Index 1 lies inside the span over columns 0 and 1, so that cell grows to three columns while
  // row 1 gets an empty cell between d and e.
  Edit().InsertTableCol(t, 1);
  EXPECT_EQ(Spans(t), "1x3 1x1 1x1 1x1/1x1 1x1 1x1 1x1");
  EXPECT_EQ(Grid(t), "aaac/d.ef");
  Edit().InsertTableCol(t, 3);
  EXPECT_EQ(Grid(t), "aaa.c/d.e.f") << "a column at the span's right edge";
  // The table has five columns by now, so 5 would still append one and 6 is the first index too
  // large.
  EXPECT_EQ(Edit().InsertTableCol(t, 6), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Deleting

TEST_F(TableTest, DeletingRowsThroughSpans) {
  struct Case {
    const char* name;
    int first, last;
    std::string grid, spans;
  };
  // a b c     "a" covers rows 0-3 of column 0, "e" rows 1-3 of column 1; "c" covers columns 1-2 of row 0? no:
  // the table below: column 0 "a" spans all four rows, "e" spans rows 1..3 in column 1.
  const Case cases[] = {
      {"a middle row shrinks both spans", 2, 2, "abc/aef/aek", "3x1 1x1 1x1/1x1 2x1 1x1/1x1 1x1 1x1"},
      {"rows 1-2 move e into row 3", 1, 2, "abc/aek", "2x1 1x1 1x1/1x1 1x1 1x1"},
      {"the first row moves a down", 0, 0, "aef/aei/aek", "3x1 3x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1"},
      {"the last row ends the spans above it", 3, 3, "abc/aef/aei", "3x1 1x1 1x1/1x1 2x1 1x1/1x1 1x1 1x1"},
      {"a reversed pair deletes nothing", 2, 1, "abc/aef/aei/aek", "4x1 1x1 1x1/1x1 3x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1"},
  };
  for (const Case& c : cases) {
    // Column 2 has no spans, so its letters c, f, i and k show which of the original rows are
    // left. Column 0 is covered by a four rows deep, column 1 by e from row 1 on.
    TUTable* t = Make({{"a", "b", "c"}, {"", "e", "f"}, {"", "", "i"}, {"", "", "k"}});
    Span(t, 0, 0, 4, 1);
    Span(t, 1, 1, 3, 1);
    TUCell* a = t->GetCell(0, 0);
    Edit().DeleteTableRows(t->Rows[c.first], t->Rows[c.last]);
    // For rows 1 to 2, a loses two of its four rows. The cell e starts inside the range and goes
    // on below it, so it moves to the first row after the range and keeps the one row left of its
    // three.
    EXPECT_EQ(Grid(t), c.grid) << c.name;
    EXPECT_EQ(Spans(t), c.spans) << c.name;
    // Comparing pointers matters because callers may hold on to the cell; a copy with the same
    // text would pass the grid check but not this one.
    EXPECT_EQ(t->GetCell(0, 0), a) << c.name << ": the cell object itself moves";
    EXPECT_TRUE(EachPositionCoveredOnce(t)) << c.name;
  }
}

TEST_F(TableTest, DeletingTheFirstOfTwoRowsKeepsAMergedCell) {
  TUTable* t = Make({{"a", "b"}, {"", "d"}});
  TUCell* a = Span(t, 0, 0, 2, 1);
  Edit().DeleteTableRows(t->Rows[0], t->Rows[0]);
  ASSERT_EQ(t->Rows.Count(), 1);
  EXPECT_EQ(t->GetCell(0, 0), a);
  EXPECT_EQ(a->RowSpan, 1);
  // The cell has moved into the other row, so its Parent must follow; its former row no longer
  // exists.
  EXPECT_EQ(a->Parent, t->Rows[0]);
  EXPECT_EQ(Grid(t), "ad");
}

TEST_F(TableTest, SpanningCellAboveShrinksOnceOverItsColumns) {
  TUTable* t = Make({{"a", "", "c"}, {"", "", "f"}, {"", "", "i"}});
  Span(t, 0, 0, 3, 2);
  // The deleted row meets the merged cell in two columns. The span must still drop just once, from
  // 3 to 2; counting per column would bring it down to 1.
  Edit().DeleteTableRows(t->Rows[1], t->Rows[1]);
  EXPECT_EQ(Spans(t), "2x2 1x1 1x1/1x1 1x1 1x1");
  EXPECT_EQ(Grid(t), "aac/aai");
}

// A span from above (from the left) into a deleted range: it ends just above (left of) the range when the range
// reaches its end, and shrinks by the deleted count when it goes on below (right of) the range.
TEST_F(TableTest, SpanFromBeforeADeletedRange) {
  struct Case {
    const char* name;
    bool cols;
    // The span runs from row or column 0 in the direction of the deletion. With 1 to 2 deleted,
    // spans of 2 and 3 are cut to 1, as nothing of them is left behind the range, while a span of
    // 4 becomes 4 - 2 = 2.
    int span, first, last;
    std::string grid, spans;
  };
  const Case cases[] = {
      {"rows: the range ends below the span's end", false, 2, 1, 2, "ab/.h", "1x1 1x1/1x1 1x1"},
      {"rows: the range ends at the span's end", false, 3, 1, 2, "ab/.h", "1x1 1x1/1x1 1x1"},
      {"rows: the span goes on below the range", false, 4, 1, 2, "ab/ah", "2x1 1x1/1x1 1x1"},
      {"columns: the range ends right of the span's end", true, 2, 1, 2, "a./eh", "1x1 1x1/1x1 1x1"},
      {"columns: the span goes on right of the range", true, 4, 1, 2, "aa/eh", "1x2 1x1/1x1 1x1"},
  };
  for (const Case& c : cases) {
    TUTable* t = c.cols ? Make({{"a", "", "", ""}, {"e", "f", "g", "h"}})
                        : Make({{"a", "b"}, {"", "d"}, {"", "f"}, {"", "h"}});
    if (c.cols) {
      Span(t, 0, 0, 1, c.span);
      Edit().DeleteTableCols(t->Cols[c.first], t->Cols[c.last]);
    } else {
      Span(t, 0, 0, c.span, 1);
      Edit().DeleteTableRows(t->Rows[c.first], t->Rows[c.last]);
    }
    EXPECT_EQ(Grid(t), c.grid) << c.name;
    EXPECT_EQ(Spans(t), c.spans) << c.name;
    EXPECT_TRUE(EachPositionCoveredOnce(t)) << c.name;
  }
}

TEST_F(TableTest, DeletingEveryRowRemovesTheTable) {
  // From a paragraph: the table leaves it and is freed.
  TUParagraph* p = b.Paragraph(doc.get(), {"x"});
  // The paragraph holds its text run, this table and its end run; two fragments must be left once
  // the table has gone.
  TUTable* t = b.Table(p, {{"a"}, {"b"}});
  bool released = false;
  // The callback fires when the object is freed, which is how the test learns of it. After the
  // deletion t points to freed memory and must not be used.
  t->OnRelease = [&](TUObject*) { released = true; };
  Edit().DeleteTableRows(t->Rows[0], t->Rows[1]);
  EXPECT_TRUE(released);
  EXPECT_EQ(ParagraphText(p), "x");
  EXPECT_EQ(p->Fragments.Count(), 2);

  // From a TUAbsolute: the holder goes with it.
  TUTable* host = Make({{"h"}});
  TUCell* cell = host->GetCell(0, 0);
  TUPtr<TUTable> inner = b.New<TUTable>();
  TUAbsolute* abs = b.Absolute(cell, std::move(inner));
  // The table is fetched again from its holder because ownership of inner has been moved away and
  // that pointer is now empty.
  auto* placed = static_cast<TUTable*>(abs->Block.get());
  // Builds the smallest complete table by hand, one column and one row with a single cell, so that
  // deleting its only row empties it.
  placed->AddTo(placed->Cols, b.New<TUCol>());
  TURow* only = placed->AddTo(placed->Rows, b.New<TURow>());
  only->AddTo(only->Cells, b.New<TUCell>());
  Edit().DeleteTableRows(only, only);
  EXPECT_TRUE(cell->Absolutes.empty());

  // Attached nowhere: left empty to its holder.
  TUPtr<TUTable> loose = CloneUObject(host);
  Edit().DeleteTableRows(loose->Rows[0], loose->Rows[0]);
  EXPECT_TRUE(loose->Rows.empty());
}

TEST_F(TableTest, ClosedGapTakesTheBorderAbove) {
  TUTable* t = Make({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  // Changes only the lower side of row 0, not the upper side of row 1, so the blue border found
  // later can have come only from the row above the gap.
  for (int c = 0; c < 2; ++c) SetBorder(t->GetCell(0, c), cuSide_Bottom, cuBorder_Double, 3, CreateTUColor(0, 0, 255));
  Edit().DeleteTableRows(t->Rows[1], t->Rows[1]);
  for (int c = 0; c < 2; ++c) {
    // Row 1 is the former row 2 here, which had the default border on its top side before the
    // deletion.
    EXPECT_EQ(t->GetCell(1, c)->BorderStyle[cuSide_Top], cuBorder_Double) << c;
    EXPECT_EQ(t->GetCell(1, c)->BorderWidth[cuSide_Top], 3) << c;
    EXPECT_EQ(t->GetCell(1, c)->BorderColor[cuSide_Top], CreateTUColor(0, 0, 255)) << c;
  }
}

TEST_F(TableTest, DeletingColumnsThroughSpans) {
  struct Case {
    const char* name;
    int first, last;
    std::string grid, spans;
  };
  const Case cases[] = {
      {"a middle column shrinks a span from the left", 1, 1, "aac/efg", "1x2 1x1 1x1/1x1 1x1 1x1"},
      {"the first column moves the span right", 0, 0, "aac/ffg", "1x2 1x1 1x1/1x2 1x1 1x1"},
      {"the last column", 3, 3, "aaa/eff", "1x3 1x1 1x1/1x1 1x2 1x1"},
      {"columns 0-1", 0, 1, "ac/fg", "1x1 1x1/1x1 1x1"},
  };
  for (const Case& c : cases) {
    TUTable* t = Make({{"a", "", "", "c"}, {"e", "f", "", "g"}});
    // The cell a covers columns 0 to 2 and f columns 1 to 2. Deleting column 1 therefore shrinks a
    // from 3 to 2, and moves f to the next column with a span of 1.
    Span(t, 0, 0, 1, 3);
    Span(t, 1, 1, 1, 2);
    Edit().DeleteTableCols(t->Cols[c.first], t->Cols[c.last]);
    EXPECT_EQ(Grid(t), c.grid) << c.name;
    EXPECT_EQ(Spans(t), c.spans) << c.name;
    EXPECT_TRUE(EachPositionCoveredOnce(t)) << c.name;
  }
  TUParagraph* p = b.Paragraph(doc.get());
  TUTable* t = b.Table(p, {{"a", "b"}});
  Edit().DeleteTableCols(t->Cols[0], t->Cols[1]);
  // The one fragment left is the paragraph's end run.
  EXPECT_EQ(p->Fragments.Count(), 1) << "a table without columns is removed";
}

TEST_F(TableTest, ClosedColumnGapTakesTheBorderOnTheLeft) {
  TUTable* t = Make({{"a", "b", "c"}});
  SetBorder(t->GetCell(0, 0), cuSide_Right, cuBorder_None, 0, CreateTUColor(0, 0, 0));
  Edit().DeleteTableCols(t->Cols[1], t->Cols[1]);
  // Column 1 is the former column 2; the missing border comes from the right side of column 0.
  EXPECT_EQ(t->GetCell(0, 1)->BorderStyle[cuSide_Left], cuBorder_None);
  EXPECT_EQ(t->GetCell(0, 1)->BorderWidth[cuSide_Left], 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Merging and splitting

TEST_F(TableTest, MergingARectangleEmptiesItsOtherCells) {
  TUTable* t = Make({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  // Gives one of the cells to be hidden a placed object besides its text, since a merge has to
  // clear both lists.
  b.Absolute(t->GetCell(1, 1), b.NewMedia<TUImage>("x.png"));
  Edit().UniteTableCells(t->GetCell(0, 0), t->GetCell(1, 1));
  EXPECT_EQ(Grid(t), "aac/aaf/ghi");
  // The upper-left cell carries the whole span, and the three hidden ones stay in their rows as
  // empty 1x1 cells. The row lists keep one cell per column this way.
  EXPECT_EQ(Spans(t), "2x2 1x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1");
  for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {1, 1}}) {
    EXPECT_TRUE(t->GetCell(r, c)->Parts.empty()) << r << c;
    EXPECT_TRUE(t->GetCell(r, c)->Absolutes.empty()) << r << c;
  }
  EXPECT_EQ(ParagraphText(static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0])), "a");
}

TEST_F(TableTest, MergingARectangleCrossedByASpanChangesNothing) {
  // A merge is possible only if every span touching the rectangle lies wholly inside it. Otherwise
  // the result would not be a rectangle, and the call leaves the table as it is, without enlarging
  // the selection.
  struct Case {
    const char* name;
    int r1, c1, r2, c2;  // the corners passed
    std::function<void(TUTable*)> shape;
    std::string grid, spans;
  };
  const Case cases[] = {
      {"a span from above reaches in (b over two rows, d..h)", 1, 0, 2, 1, [](TUTable* t) { Span(t, 0, 1, 2, 1); },
       "abc/dbf/ghi", "1x1 2x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1"},
      {"a span from the left reaches in", 1, 1, 2, 2, [](TUTable* t) { Span(t, 1, 0, 1, 2); }, "abc/ddf/ghi",
       "1x1 1x1 1x1/1x2 1x1 1x1/1x1 1x1 1x1"},
      {"an inner span reaches out", 0, 0, 1, 1, [](TUTable* t) { Span(t, 0, 1, 1, 2); }, "abb/d.f/ghi",
       "1x1 1x2 1x1/1x1 1x1 1x1/1x1 1x1 1x1"},
      {"a reversed pair merges nothing", 1, 1, 0, 0, nullptr, "abc/d.f/ghi", "1x1 1x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1"},
      {"a rectangle that holds a whole span merges", 0, 0, 1, 2, [](TUTable* t) { Span(t, 0, 1, 2, 1); },
       "aaa/aaa/ghi", "2x3 1x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1"},
  };
  for (const Case& c : cases) {
    // The centre cell is empty from the start, because several cases hide it under a span.
    TUTable* t = Make({{"a", "b", "c"}, {"d", "", "f"}, {"g", "h", "i"}});
    if (c.shape) c.shape(t);
    // The corners are not sorted: with (1,1) before (0,0) the call does nothing. In the last case
    // the inner 2x1 cell fits in completely, so the merge goes through and gives 2x3.
    Edit().UniteTableCells(t->GetCell(c.r1, c.c1), t->GetCell(c.r2, c.c2));
    EXPECT_EQ(Grid(t), c.grid) << c.name;
    EXPECT_EQ(Spans(t), c.spans) << c.name;
    EXPECT_TRUE(EachPositionCoveredOnce(t)) << c.name;
  }
}

TEST_F(TableTest, SplittingIntoSingleCellsCopiesTheLook) {
  TUTable* t = Make({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  Edit().UniteTableCells(t->GetCell(0, 0), t->GetCell(1, 1));
  TUCell* a = t->GetCell(0, 0);
  a->BgColor = CreateTUColor(10, 20, 30);
  a->Transparent = false;
  a->VCellAlign = cuVCellAlign_Bottom;
  SetBorder(a, cuSide_Left, cuBorder_Double, 4, CreateTUColor(1, 1, 1));
  // Passing the same merged cell twice makes its own span the rectangle, and -1 for both counts
  // breaks it up along the grid lines already there, without adding any.
  TUEdit::BreakTableCells(a, a, -1, -1);
  EXPECT_EQ(Spans(t), "1x1 1x1 1x1/1x1 1x1 1x1/1x1 1x1 1x1");
  EXPECT_EQ(Grid(t), "a.c/..f/ghi") << "the content stays in the first cell";
  // These are the cells that had been hidden. They become visible again and so need the merged
  // cell's background, alignment and borders, not the values they had before the merge.
  for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {1, 1}}) {
    const TUCell* cell = t->GetCell(r, c);
    EXPECT_EQ(cell->BgColor, CreateTUColor(10, 20, 30)) << r << c;
    EXPECT_FALSE(cell->Transparent) << r << c;
    EXPECT_EQ(cell->VCellAlign, cuVCellAlign_Bottom) << r << c;
    EXPECT_EQ(cell->BorderStyle[cuSide_Left], cuBorder_Double) << r << c;
    EXPECT_EQ(cell->BorderWidth[cuSide_Left], 4) << r << c;
  }
  EXPECT_EQ(t->GetCell(2, 2)->BgColor, CreateTUColor(255, 255, 255)) << "cells outside stay";
}

// The new edges are placed at equal parts of the total width. For 30 and 10 split in two, the edge
// belongs at 20, inside the first column, which becomes 20 and 10; the left cell then takes one
// column and the right one two. An edge that falls on an existing line, as with four columns of
// 10, adds nothing.
TEST_F(TableTest, SplittingByCountsAddsGridLinesWhereNeeded) {
  struct Case {
    const char* name;
    std::vector<double> widths;  // absolute column widths; 0 for an automatic column
    int rows;                    // rows of the table, the cell in the last row spanning every column
    int cols, rowCount;          // the counts passed
    std::vector<double> newWidths;
    std::string spans;
  };
  const Case cases[] = {
      {"one cell into two columns", {100}, 1, 2, -1, {50, 50}, "1x1 1x1"},
      {"a row above grows over the new column", {100}, 2, 2, -1, {50, 50}, "1x2 1x1/1x1 1x1"},
      {"along existing lines", {10, 10, 10, 10}, 1, 2, 1, {10, 10, 10, 10}, "1x2 1x1 1x2 1x1"},
      {"uneven widths split the wider column", {30, 10}, 1, 2, 1, {20, 10, 10}, "1x1 1x2 1x1"},
      {"three columns over two", {10, 20}, 1, 3, 1, {10, 10, 10}, "1x1 1x1 1x1"},
      {"automatic columns divide by count", {0, 0}, 1, 4, 1, {0, 0, 0, 0}, "1x1 1x1 1x1 1x1"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> texts(c.rows, std::vector<std::string>(c.widths.size()));
    // Only the cell to be split has text, which later shows that the content stays in its first
    // part.
    texts.back()[0] = "z";
    TUTable* t = Make(texts);
    for (std::size_t i = 0; i < c.widths.size(); ++i)
      t->Cols[static_cast<int>(i)]->Width =
          c.widths[i] > 0 ? CreateTUSize(cuSize_Abs, c.widths[i]) : CreateTUSize(cuSize_Auto, 0);
    // A second merged cell above the one being split. It has to widen when a column is added, or
    // the new position in its row would show a cell of its own.
    if (c.rows > 1) Span(t, 0, 0, 1, static_cast<int>(c.widths.size()));
    TUCell* cell = Span(t, c.rows - 1, 0, 1, static_cast<int>(c.widths.size()));
    cell->BgColor = CreateTUColor(5, 5, 5);
    TUEdit::BreakTableCells(cell, cell, c.cols, c.rowCount);
    std::vector<double> widths;
    // Automatic columns are recorded as 0 to match the notation of the case table.
    for (TUCol* col : t->Cols) widths.push_back(col->Width.SizeType == cuSize_Abs ? col->Width.Value : 0);
    EXPECT_EQ(widths, c.newWidths) << c.name;
    EXPECT_EQ(Spans(t), c.spans) << c.name;
    EXPECT_TRUE(EachPositionCoveredOnce(t)) << c.name;
    // The split cell itself remains as the first part; only the other parts use different cell
    // objects.
    EXPECT_EQ(t->GetCell(c.rows - 1, 0), cell) << c.name;
    EXPECT_EQ(ParagraphText(static_cast<TUParagraph*>(cell->Parts[0])), "z") << c.name;
    for (int k = 0; k < t->Rows.Last()->Cells.Count(); ++k)
      EXPECT_EQ(t->Rows.Last()->Cells[k]->BgColor, CreateTUColor(5, 5, 5)) << c.name << k;
  }
}

TEST_F(TableTest, SplittingRowsByCount) {
  TUTable* t = Make({{"a", "b"}});
  // The height is shared out among the parts: 30 over three rows gives 10 each.
  t->Rows[0]->MinHeight = 30;
  TUCell* a = t->GetCell(0, 0);
  const std::string nextID = doc->ID;
  TUEdit::BreakTableCells(a, a, -1, 3);
  ASSERT_EQ(t->Rows.Count(), 3);
  for (TURow* row : t->Rows) EXPECT_DOUBLE_EQ(row->MinHeight, 10);
  // Cell b is not split, so it grows to three rows over the two new ones.
  EXPECT_EQ(Spans(t), "1x1 3x1/1x1 1x1/1x1 1x1");
  EXPECT_EQ(Grid(t), "ab/.b/.b");
  EXPECT_EQ(t->Rows[1]->ID, nextID) << "new objects are numbered by the document";

  // One count given and the other -1 (an unticked box of the split dialog): the -1 direction keeps its span.
  struct Case {
    const char* name;
    int cols, rows;
    std::string spans, grid;
  };
  const Case cases[] = {
      {"two columns, rows kept", 2, -1, "2x1 2x1 1x1/1x1 1x1 1x1", "x.y/x.w"},
      {"one column, rows kept: nothing changes", 1, -1, "2x1 1x1/1x1 1x1", "xy/xw"},
      {"rows split, columns kept", -1, 2, "1x2 1x1 1x1/1x2 1x1 1x1", "xxy/..w"},
      {"both -1: single cells", -1, -1, "1x1 1x1 1x1/1x1 1x1 1x1", "x.y/..w"},
  };
  for (const Case& c : cases) {
    TUTable* u = Make({{"x", "y"}, {"", "w"}});
    u->Cols[0]->Width = CreateTUSize(cuSize_Abs, 40);
    u->Cols[1]->Width = CreateTUSize(cuSize_Abs, 40);
    TUCell* x = Span(u, 0, 0, 2, 1);
    if (c.cols == -1) {
      // A cell of two rows and two columns for the cases that keep the column span.
      Edit().InsertTableCol(u, 1);
      x->ColSpan = 2;
    }
    TUEdit::BreakTableCells(x, x, c.cols, c.rows);
    // With two rows asked for and the cell already two rows high, the dividing line exists, so no
    // row is added and only the span is cut. The direction given as -1 keeps its two columns in
    // both halves.
    EXPECT_EQ(Spans(u), c.spans) << c.name;
    EXPECT_EQ(Grid(u), c.grid) << c.name;
    EXPECT_TRUE(EachPositionCoveredOnce(u)) << c.name;
  }
}

TEST_F(TableTest, SplittingEveryCellOfARectangleByCounts) {
  // Side by side: each cell is divided on its own.
  TUTable* row = Make({{"a", "b"}});
  for (TUCol* col : row->Cols) col->Width = CreateTUSize(cuSize_Abs, 40);
  // Splitting a adds a column and pushes b from column 1 to column 2, so the second cell has to be
  // found by its new position. Each width of 40 becomes two of 20.
  TUEdit::BreakTableCells(row->GetCell(0, 0), row->GetCell(0, 1), 2, 1);
  EXPECT_EQ(Grid(row), "a.b.");
  EXPECT_EQ(Spans(row), "1x1 1x1 1x1 1x1");
  for (TUCol* col : row->Cols) EXPECT_EQ(col->Width, CreateTUSize(cuSize_Abs, 20));

  // Stacked: the first split widens the second cell over the new column, whose edge the second split then uses.
  TUTable* column = Make({{"a"}, {"b"}});
  column->Cols[0]->Width = CreateTUSize(cuSize_Abs, 40);
  TUEdit::BreakTableCells(column->GetCell(0, 0), column->GetCell(1, 0), 2, 1);
  EXPECT_EQ(Grid(column), "a./b.");
  EXPECT_EQ(Spans(column), "1x1 1x1/1x1 1x1");
  // Two columns, not three: the edge at 20 is created once and used by both rows.
  EXPECT_EQ(column->Cols.Count(), 2);
}

TEST_F(TableTest, SplittingWithOtherCountsChangesNothing) {
  TUTable* t = Make({{"a", ""}});
  TUCell* a = Span(t, 0, 0, 1, 2);
  // Only -1 and counts from 1 up have an effect. The last pair shows that one bad count cancels
  // the whole call, even though the row count of 2 would be valid alone.
  for (auto [cols, rows] : {std::pair{0, -1}, {-1, 0}, {-2, 2}}) {
    TUEdit::BreakTableCells(a, a, cols, rows);
    EXPECT_EQ(Spans(t), "1x2 1x1") << cols << "," << rows;
    EXPECT_EQ(t->Cols.Count(), 2);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TSortedFloatList

TEST(EditSortedFloatList, KeepsValuesAscendingWithTheirTags) {
  TSortedFloatList list;
  EXPECT_EQ(list.Add(20, 0), 0);
  // Add returns the place of the value in the sorted list. Putting 10 in front moves 20 from index
  // 0 to 1, and the tags move along with their values.
  EXPECT_EQ(list.Add(10, 1), 0);
  EXPECT_EQ(list.Add(30, 1), 2);
  EXPECT_EQ(list.Add(20, 5), 1) << "an equal value keeps its tag";
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(1), 20);
  EXPECT_EQ(list.GetTag(1), 0);
  EXPECT_EQ(list.GetTag(0), 1);

  int index = -1;
  EXPECT_TRUE(list.IndexOf(30, index));
  EXPECT_EQ(index, 2);
  // On a miss the index is where the value would have to go: 15 belongs between 10 and 20, so 1,
  // and 99 goes behind the last item, so 3, the count.
  EXPECT_FALSE(list.IndexOf(15, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.IndexOf(99, index));
  EXPECT_EQ(index, 3);

  list.SetTag(2, 7);
  // Leaves the order 50, 20, 30. A search that counts on ascending values cannot be relied on
  // after this, so the remaining checks use indexes only.
  list.SetItem(0, 50);  // in place, not re-sorted
  EXPECT_EQ(list.GetTag(2), 7);
  EXPECT_EQ(list.GetItem(0), 50);

  // The two nearest invalid indexes, one below the first item and one equal to the count. The
  // message must name the index that was asked for.
  for (int bad : {-1, 3}) {
    try {
      list.GetItem(bad);
      ADD_FAILURE() << bad;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Index (" + std::to_string(bad) + ") out of bounds");
    }
  }
  EXPECT_THROW(list.SetTag(3, 0), std::exception);
  EXPECT_THROW(list.SetItem(-1, 0), std::exception);
  EXPECT_THROW(list.GetTag(5), std::exception);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
