// Seeded random sequences of table edits (inserting and deleting rows and columns, merging, splitting) on tables of
// up to 7 x 7 positions; after every step the table must still be a well-formed grid and keep the content the
// operation keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_Kelm.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::ParagraphText;

namespace {

constexpr int kMaxSize = 7;

// The texts a cell holds, one per paragraph, joined by "|"; empty for an empty cell.
std::string CellText(const TUCell* cell) {
  std::string text;
  for (TUAreaPart* part : cell->Parts) {
    if (!text.empty()) text += '|';
    text += ParagraphText(static_cast<TUParagraph*>(part));
  }
  return text;
}

// How often each non-empty cell text occurs in the table.
std::map<std::string, int> Contents(const TUTable* t) {
  std::map<std::string, int> texts;
  for (TURow* row : t->Rows)
    for (TUCell* cell : row->Cells)
      if (std::string text = CellText(cell); !text.empty()) ++texts[text];
  return texts;
}

// The last row and column a cell's span reaches, stopped at the table's edge.
int LastRow(const TUTable* t, int r, const TUCell* cell) { return std::min(r + cell->RowSpan, t->Rows.Count()) - 1; }
int LastCol(const TUTable* t, int c, const TUCell* cell) { return std::min(c + cell->ColSpan, t->Cols.Count()) - 1; }

// The grid rules: one cell per column in every row, every cell attached where it stands, every span at least 1 and
// inside the table, every position claimed by exactly one cell, hidden cells of spans 1 and empty.
::testing::AssertionResult WellFormed(const TUTable* t) {
  const int rows = t->Rows.Count(), cols = t->Cols.Count();
  std::vector<std::vector<int>> claims(rows, std::vector<int>(cols, 0));
  for (int r = 0; r < rows; ++r) {
    const TURow* row = t->Rows[r];
    if (row->Parent != t) return ::testing::AssertionFailure() << "row " << r << " has another Parent";
    if (row->Cells.Count() != cols)
      return ::testing::AssertionFailure() << "row " << r << " holds " << row->Cells.Count() << " cells, not " << cols;
    for (int c = 0; c < cols; ++c) {
      const TUCell* cell = row->Cells[c];
      if (cell->Parent != row || cell->ParentList != &row->Cells)
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " is not attached to its row";
      if (cell->RowSpan < 1 || cell->ColSpan < 1)
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " spans " << cell->RowSpan << "x"
                                             << cell->ColSpan;
      if (r + cell->RowSpan > rows || c + cell->ColSpan > cols)
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " reaches past the edge";
    }
  }
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const TUCell* cell = t->GetCell(r, c);
      if (m[r][c]) {
        if (cell->RowSpan != 1 || cell->ColSpan != 1 || !cell->Parts.empty() || !cell->Absolutes.empty())
          return ::testing::AssertionFailure() << "hidden cell " << r << "," << c << " has a span or content";
        continue;
      }
      for (int rr = r; rr <= LastRow(t, r, cell); ++rr)
        for (int cc = c; cc <= LastCol(t, c, cell); ++cc) ++claims[rr][cc];
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (claims[r][c] != 1)
        return ::testing::AssertionFailure() << "position " << r << "," << c << " has " << claims[r][c] << " owners";
  return ::testing::AssertionSuccess();
}

// The texts that deleting rows first..last (columns when Cols) may take: those of the cells whose own position lies
// in the range and whose span does not reach beyond it.
std::map<std::string, int> KeptByDelete(const TUTable* t, int first, int last, bool Cols) {
  std::map<std::string, int> kept = Contents(t);
  const TUCellMatrix m = TUEdit::CreateCellMatrix(t);
  for (int r = 0; r < t->Rows.Count(); ++r)
    for (int c = 0; c < t->Cols.Count(); ++c) {
      if (m[r][c]) continue;
      const TUCell* cell = t->GetCell(r, c);
      const int at = Cols ? c : r;
      const int end = Cols ? LastCol(t, c, cell) : LastRow(t, r, cell);
      const std::string text = CellText(cell);
      if (at >= first && at <= last && end <= last && !text.empty() && --kept[text] == 0) kept.erase(text);
    }
  return kept;
}

// Every text of expected is still there at least as often, and no text is there that was not before.
::testing::AssertionResult Keeps(const std::map<std::string, int>& before, const std::map<std::string, int>& expected,
                                 const std::map<std::string, int>& after) {
  for (const auto& [text, count] : expected) {
    auto it = after.find(text);
    if (it == after.end() || it->second < count) return ::testing::AssertionFailure() << "lost \"" << text << "\"";
  }
  for (const auto& [text, count] : after) {
    auto it = before.find(text);
    if (it == before.end() || it->second < count) return ::testing::AssertionFailure() << "made \"" << text << "\"";
  }
  return ::testing::AssertionSuccess();
}

class RandomTableEdits {
 public:
  explicit RandomTableEdits(unsigned seed) : rng_(seed) {}

  void Run(int steps) {
    const int rows = Pick(1, 5), cols = Pick(1, 5);
    std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(cols));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) texts[r][c] = "r" + std::to_string(r) + "c" + std::to_string(c);
    table_ = b_.Table(b_.Paragraph(doc_.get()), texts);
    edit_.UDocument = doc_.get();
    ASSERT_TRUE(WellFormed(table_));
    for (int step = 0; step < steps; ++step) {
      Step();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "at step " << step << " after " << log_;
        return;
      }
    }
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void Step() {
    const int rows = table_->Rows.Count(), cols = table_->Cols.Count();
    const std::map<std::string, int> before = Contents(table_);
    std::map<std::string, int> expected = before;
    int kind = Pick(0, 5);
    if ((kind == 0 && rows >= kMaxSize) || (kind == 1 && cols >= kMaxSize)) kind += 2;
    if ((kind == 2 && rows < 2) || (kind == 3 && cols < 2)) kind -= 2;
    if (kind == 5 && (rows >= kMaxSize || cols >= kMaxSize)) kind = 4;
    switch (kind) {
      case 0: {
        const int at = Pick(0, rows);
        Log("row+" + std::to_string(at));
        ASSERT_NE(edit_.InsertTableRow(table_, at), nullptr);
        break;
      }
      case 1: {
        const int at = Pick(0, cols);
        Log("col+" + std::to_string(at));
        ASSERT_NE(edit_.InsertTableCol(table_, at), nullptr);
        break;
      }
      case 2:
      case 3: {
        // A range that leaves at least one row (column), so the table stays.
        const bool byCols = kind == 3;
        const int count = byCols ? cols : rows;
        const int first = Pick(0, count - 1);
        const int last = std::min(count - 1, first + Pick(0, count - 2));
        const int end = first == 0 && last == count - 1 ? last - 1 : last;
        Log((byCols ? "col-" : "row-") + std::to_string(first) + ".." + std::to_string(end));
        expected = KeptByDelete(table_, first, end, byCols);
        if (byCols)
          edit_.DeleteTableCols(table_->Cols[first], table_->Cols[end]);
        else
          edit_.DeleteTableRows(table_->Rows[first], table_->Rows[end]);
        break;
      }
      case 4: {
        const int r1 = Pick(0, rows - 1), c1 = Pick(0, cols - 1);
        const int r2 = Pick(r1, rows - 1), c2 = Pick(c1, cols - 1);
        TUCell* upperLeft = table_->GetCell(r1, c1);
        TUCell* lowerRight = table_->GetCell(r2, c2);
        Log("unite " + std::to_string(r1) + "," + std::to_string(c1) + "-" + std::to_string(r2) + "," +
            std::to_string(c2));
        // What lies outside the rectangle and the upper-left cell's own content are kept, merged or refused.
        const int bottom = LastRow(table_, r2, lowerRight), right = LastCol(table_, c2, lowerRight);
        for (int r = r1; r <= bottom; ++r)
          for (int c = c1; c <= right; ++c) {
            const std::string text = CellText(table_->GetCell(r, c));
            if ((r != r1 || c != c1) && !text.empty() && --expected[text] == 0) expected.erase(text);
          }
        edit_.UniteTableCells(upperLeft, lowerRight);
        break;
      }
      case 5: {
        const int r1 = Pick(0, rows - 1), c1 = Pick(0, cols - 1);
        const int r2 = Pick(r1, std::min(rows - 1, r1 + 1)), c2 = Pick(c1, std::min(cols - 1, c1 + 1));
        const int counts[] = {-1, 1, 2, 3};
        const int splitCols = counts[Pick(0, 3)], splitRows = counts[Pick(0, 3)];
        Log("break " + std::to_string(r1) + "," + std::to_string(c1) + "-" + std::to_string(r2) + "," +
            std::to_string(c2) + " by " + std::to_string(splitCols) + "," + std::to_string(splitRows));
        TUEdit::BreakTableCells(table_->GetCell(r1, c1), table_->GetCell(r2, c2), splitCols, splitRows);
        break;
      }
    }
    ASSERT_TRUE(WellFormed(table_));
    ASSERT_TRUE(Keeps(before, expected, Contents(table_)));
    ASSERT_EQ(table_->Parent, doc_->Parts.Last());
  }

  void Log(const std::string& what) {
    if (!log_.empty()) log_ += "; ";
    log_ += what;
  }

  std::mt19937 rng_;
  TUPtr<TUDocument> doc_ = NewDocument();
  KelmBuilder b_{doc_.get()};
  TUEdit edit_;
  TUTable* table_ = nullptr;
  std::string log_;
};

TEST(TableRandomEdits, EveryStepLeavesAWellFormedGridAndKeepsItsContent) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTableEdits edits(seed);
    edits.Run(40);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
