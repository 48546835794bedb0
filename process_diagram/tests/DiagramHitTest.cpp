// Hit tests, grips with their cursors, the grip tolerance, resizing by a grip within the least size, and the anchors
// at which a connector meets its elements.
#include <gtest/gtest.h>

#include "Cursors.h"
#include "DiagramTestSupport.h"
#include "TechDiagramUnit.h"

namespace {

// At scale 1 and origin (0, 0) a paint-box pixel is a diagram unit, so elements are placed where they are added.
struct HitFixture : ::testing::Test {
  TTkDiagram D;
  HitFixture() { D.resize(800, 600); }

  static std::string Kind(const TResult& R) {
    static const char* names[] = {"none",  "action", "decision", "titled", "sync",  "connector", "vertex",
                                  "start", "end",    "explend",  "note",   "label", "area",      "explbeg"};
    return std::string(names[R.Kind]) + " " + std::to_string(R.Index) + " " + std::to_string(R.SubIndex);
  }
  Qt::CursorShape Shape() const { return D.PaintBox->cursor().shape(); }
  static Qt::CursorShape ShapeOf(int Number) { return CursorFromNumber(Number).shape(); }

  struct GripRow {
    int x, y;
    MouseStyle grip;
    int cursor;
  };
  void ExpectGrips(const TResult& Target, std::initializer_list<GripRow> Rows) {
    for (const GripRow& row : Rows) {
      SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
      D.PaintBox->setCursor(Qt::CrossCursor);
      EXPECT_EQ(D.BorderInfo(Target, row.x, row.y), row.grip);
      EXPECT_EQ(Shape(), ShapeOf(row.cursor));
    }
  }
};

TEST_F(HitFixture, ElementsAreFoundInTheirOrderWithTheirPositionsAndParts) {
  D.AddAreaNote(50, 50, 400, 300, platform::clRed, asRect);  // over the first activity box
  D.AddActivity(100, 100, 150, 100);
  D.AddTitledBox(600, 50, 190, 200, "T", platform::clWhite);
  D.AddActivity(620, 100, 100, 100);  // inside the titled box: boxes come before titled boxes
  D.AddStartPoint(100, 400);
  TTkActivityBox* a = D.AddActivity(100, 470, 150, 100);
  TTkActivityBox* b = D.AddActivity(400, 470, 150, 100);
  TTkConnector* straight = D.AddConnector(a, b, true);  // (175, 520) to (475, 520)
  TTkConnector* bent = D.AddConnector(a, b, true);
  bent->AddVertex(300, 700, 1, nullptr);                        // (175, 520), (300, 700), (475, 520)
  D.AddConnector(a, b, true)->AddVertex(350, 517, 1, nullptr);  // a bend point by the first one's segment
  ASSERT_EQ(straight->Vertices.size(), 2u);

  const struct {
    int x, y;
    const char* found;
  } rows[] = {
      {120, 120, "area 0 -1"},      // the area lies over the box
      {700, 150, "action 1 -1"},    // a box inside a titled box
      {650, 60, "titled 0 -1"},     //
      {122, 410, "start 0 -1"},     // 12 units right of the centre (110, 410)
      {123, 410, "none -1 -1"},     // 13 units
      {110, 422, "start 0 -1"},     //
      {300, 523, "connector 0 0"},  // 3 units below the level segment
      {300, 524, "none -1 -1"},     // 4 units
      {300, 517, "connector 0 0"},  //
      {303, 697, "vertex 1 1"},     // the bend point, 3 units off in both directions
      {304, 700, "none -1 -1"},     //
      {238, 609, "connector 1 0"},  // on the steep first segment of the bent path
      {400, 598, "connector 1 1"},  // on the second
      {175, 520, "action 2 -1"},    // the anchor point lies in the box, which comes first
      {260, 520, "connector 0 0"},  //
      {350, 519, "vertex 2 1"},     // a later connector's bend point comes before an earlier one's segment
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
    EXPECT_EQ(Kind(D.TargetInfo(row.x, row.y)), row.found);
  }
}

TEST_F(HitFixture, LabelsAreHitOnlyWhereTheirCaptionIsShown) {
  TTkActivityBox* a = D.AddActivity(100, 100, 150, 100);
  TTkActivityBox* b = D.AddActivity(500, 100, 150, 100);
  TTkConnector* c = D.AddConnector(a, b, true);
  TTkLabel& label = *c->Label;
  label.X = 300;
  label.Y = 300;
  label.Width = 60;
  label.Height = 20;
  // The caption of a new connector is the empty text, shown nowhere.
  EXPECT_EQ(D.TargetInfo(310, 310).Kind, otNone);
  label.Caption.clear();
  EXPECT_EQ(D.TargetInfo(310, 310).Kind, otNone);
  // Any text shows: the box from the base point moved by the offsets, edges included.
  label.Caption = CaptionMarkup("Flow");
  label.OffsetX = 20;
  label.OffsetY = -40;
  const struct {
    int x, y;
    bool hit;
  } rows[] = {{320, 260, true}, {380, 280, true}, {319, 270, false}, {381, 270, false}, {350, 281, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
    const TResult r = D.TargetInfo(row.x, row.y);
    EXPECT_EQ(r.Kind == otLabel, row.hit);
    if (row.hit) {
      EXPECT_EQ(D.ConnectorOf(r), c);
    }
  }
}

TEST_F(HitFixture, ElementsFarOutAreTestedWithoutOverflow) {
  D.BeginUpdate();  // only the tests here, no painting
  TTkActivityBox* far = D.AddActivity(0, 0, 10, 10);
  // Forms keep their numbers within ten million; a host may still set any field.
  far->Left = 2147483000;
  far->Top = -2147483000;
  far->Width = far->Height = 2147483000;
  TTkActivityBox* near = D.AddActivity(100, 100, 150, 100);
  TTkConnector* c = D.AddConnector(near, far, false);
  c->AddVertex(-2147483000, 2147483000, 1, nullptr);
  EXPECT_EQ(D.TargetInfo(2147483600, -10).Kind, otAction);
  EXPECT_EQ(D.TargetInfo(0, 1073741800).Kind, otNone);
  EXPECT_EQ(D.TargetInfo(-100, -100).Kind, otNone);
  EXPECT_EQ(D.BorderInfo({otAction, 0, -1}, 2147483600, -10), msDisable);
  platform::TPoint anchor;
  D.AdjustAncor(0, anchor);
  EXPECT_EQ(anchor.X, 2);
  D.AdjustOutAncor(0, anchor);
  EXPECT_EQ(anchor.X, 2);
  EXPECT_EQ(anchor.Y, 98);
}

TEST_F(HitFixture, GripToleranceGrowsAsTheScaleShrinks) {
  const struct {
    double scale;
    int tolerance;
  } rows[] = {{0.25, 20}, {0.3, 17}, {0.5, 10}, {1.0, 5}, {2.0, 5}, {0.1, 20}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scale);
    D.SetScale(row.scale);
    EXPECT_EQ(D.GetTrashold(), row.tolerance);
  }
}

TEST_F(HitFixture, BoxGripsByZoneWithTheirCursors) {
  // 100, 100, 150 x 100 at tolerance 5: the zones are open bands 5 units either side of each edge.
  D.AddActivity(100, 100, 150, 100);
  ExpectGrips({otAction, 0, -1},
              {
                  {100, 100, msLftUp, crSizeNWSE},
                  {104, 96, msLftUp, crSizeNWSE},
                  {250, 100, msRtUp, crSizeNESW},
                  {250, 200, msRtDown, crSizeNWSE},
                  {100, 200, msLftDown, crSizeNESW},
                  {175, 100, msUp, crSizeNS},
                  {106, 103, msUp, crSizeNS},
                  {175, 200, msDown, crSizeNS},
                  {100, 150, msLeft, crSizeWE},
                  {250, 150, msRight, crSizeWE},
                  {246, 104, msRtUp, crSizeNESW},
                  {175, 150, msDisable, crLinkCursor},
                  {105, 105, msDisable, crLinkCursor},  // the inner rectangle's corner
                  {105, 100, msDisable, crLinkCursor},  // on the edge between two zones: moved, not resized
                  {245, 195, msDisable, crLinkCursor},  //
                  {100, 105, msDisable, crLinkCursor},  //
              });
}

TEST_F(HitFixture, GripsOfOtherKindsAndPanMode) {
  D.AddSyncLine(100, 100, 150);  // 5 high
  D.AddStartPoint(300, 100);     // centre (310, 110)
  D.AddAreaNote(400, 400, 100, 100, platform::clRed, asCircle);
  const struct {
    TResult target;
    int x, y;
    MouseStyle grip;
    int cursor;  // 0: untouched
  } rows[] = {
      {{otSync, 0, -1}, 102, 102, msLeft, crSizeWE},
      {{otSync, 0, -1}, 248, 104, msRight, crSizeWE},
      {{otSync, 0, -1}, 175, 102, msDisable, crLinkCursor},
      {{otStart, 0, -1}, 318, 118, msDisable, crLinkCursor},
      {{otStart, 0, -1}, 330, 130, msUp, 0},
      {{otAreaNote, 0, -1}, 500, 450, msRight, crSizeWE},
      {{otNone, -1, -1}, 10, 10, msDisable, crArrow},
      {{otConnector, 0, 0}, 10, 10, msDisable, crLinkCursor},
      {{otVertex, 0, 1}, 10, 10, msDisable, crLinkCursor},
      {{otLabel, 0, -1}, 10, 10, msDisable, crLinkCursor},
      {{otExplBeg, 0, -1}, 10, 10, msDisable, crLinkCursor},
      {{otExplEnd, 0, -1}, 10, 10, msDisable, crLinkCursor},
      {{otAction, 7, -1}, 10, 10, msDisable, 0},  // no such box
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Kind(row.target) + " at " + std::to_string(row.x) + "," + std::to_string(row.y));
    D.PaintBox->setCursor(Qt::CrossCursor);
    EXPECT_EQ(D.BorderInfo(row.target, row.x, row.y), row.grip);
    EXPECT_EQ(Shape(), row.cursor ? ShapeOf(row.cursor) : Qt::CrossCursor);
  }
  // In pan mode nothing is resized and the cursor stays.
  D.PanMode = true;
  D.PaintBox->setCursor(Qt::CrossCursor);
  EXPECT_EQ(D.BorderInfo({otSync, 0, -1}, 102, 102), msDisable);
  EXPECT_EQ(Shape(), Qt::CrossCursor);
  D.PanMode = false;
}

TEST_F(HitFixture, OverlappingZonesOfASmallAreaGoToTheLaterZone) {
  D.AddAreaNote(400, 400, 30, 30, platform::clRed, asRect);
  D.SetScale(0.25);  // tolerance 20: every zone reaches past the middle
  ExpectGrips({otAreaNote, 0, -1},
              {
                  {405, 400, msLftUp, crSizeNWSE},    // the top-left corner alone
                  {415, 400, msRtUp, crSizeNESW},     // both top corners: the top-right one is tested later
                  {415, 415, msLftDown, crSizeNESW},  // all four corners: the bottom-left one is the last
                  {425, 425, msRtDown, crSizeNWSE},   //
              });
}

TEST_F(HitFixture, ResizingFollowsTheMouseWithinTheLeastSize) {
  struct Box {
    int l, t, w, h;
  };
  const struct {
    const char* what;
    Box box;
    MouseStyle grip;
    int lastX, lastY, x, y;
    Box after;
  } rows[] = {
      {"right side of a least box dragged left", {100, 100, 70, 100}, msRight, 170, 150, 160, 150, {100, 100, 70, 100}},
      {"left side dragged right past the least", {100, 100, 150, 100}, msLeft, 100, 150, 200, 150, {180, 100, 70, 100}},
      {"left side dragged right", {100, 100, 150, 100}, msLeft, 100, 150, 120, 150, {120, 100, 130, 100}},
      {"left side dragged left while inside", {100, 100, 150, 100}, msLeft, 130, 150, 120, 150, {100, 100, 150, 100}},
      {"left side dragged left", {100, 100, 150, 100}, msLeft, 100, 150, 80, 150, {80, 100, 170, 100}},
      {"right side dragged right", {100, 100, 150, 100}, msRight, 250, 150, 270, 150, {100, 100, 170, 100}},
      {"right side dragged right while inside",
       {100, 100, 150, 100},
       msRight,
       230,
       150,
       240,
       150,
       {100, 100, 150, 100}},
      {"right side dragged left", {100, 100, 150, 100}, msRight, 250, 150, 200, 150, {100, 100, 100, 100}},
      {"right side dragged left past the least",
       {100, 100, 150, 100},
       msRight,
       250,
       150,
       150,
       150,
       {100, 100, 70, 100}},
      {"bottom dragged up past the least", {100, 100, 150, 100}, msDown, 175, 200, 175, 120, {100, 100, 150, 70}},
      {"top-left corner out", {100, 100, 150, 100}, msLftUp, 100, 100, 90, 80, {90, 80, 160, 120}},
      {"bottom-right corner out", {100, 100, 150, 100}, msRtDown, 250, 200, 260, 215, {100, 100, 160, 115}},
      // The mouse is still inside on the right: the step ends before the vertical part.
      {"bottom-right corner, inside on the right",
       {100, 100, 150, 100},
       msRtDown,
       200,
       200,
       210,
       220,
       {100, 100, 150, 100}},
      {"top-right corner, only up", {100, 100, 150, 100}, msRtUp, 250, 100, 250, 90, {100, 90, 150, 110}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TTkActivityBox* box = D.AddActivity(row.box.l, row.box.t, row.box.w, row.box.h);
    D.LastX = row.lastX;
    D.LastY = row.lastY;
    D.ObjectResize(box, row.x, row.y, row.grip);
    EXPECT_EQ(box->Left, row.after.l);
    EXPECT_EQ(box->Top, row.after.t);
    EXPECT_EQ(box->Width, row.after.w);
    EXPECT_EQ(box->Height, row.after.h);
  }
  // Each kind has its own least size: a note 100 x 100, a sync line 10 wide.
  TTkNote* note = D.AddNote(100, 100, 150, 150);
  D.LastX = 100;
  D.ObjectResize(note, 240, 100, msLeft);
  EXPECT_EQ(note->Left, 150);
  EXPECT_EQ(note->Width, 100);
  TTkSyncLine* sync = D.AddSyncLine(100, 300, 150);
  D.LastX = 250;
  D.ObjectResize(sync, 0, 300, msRight);
  EXPECT_EQ(sync->Width, 10);
}

TEST_F(HitFixture, AnchorsFaceTheNeighbouringPathPoint) {
  TTkActivityBox* from = D.AddActivity(600, 400, 100, 100);
  TTkActivityBox* to = D.AddActivity(100, 100, 200, 100);
  TTkConnector* c = D.AddConnector(from, to, false);
  c->AddVertex(0, 0, 1, nullptr);
  TVertex& bend = *c->Vertices[1];
  const struct {
    int px, py;
    AreaType area;
    int ax, ay;
  } rows[] = {
      {200, 50, atUp, 50, 2},        // straight above the middle
      {350, 250, atRtDown, 98, 98},  //
      {101, 50, atUp, 1, 2},         // half a percent rounds to 0, which becomes 1
      {150, 150, atIner, 50, 50},    //
      {299, 250, atDown, 98, 98},    // 99.5 percent
      {100, 150, atLeft, 2, 50},     // on the left edge: left of the box
      {301, 101, atRight, 98, 1},    //
      {50, 50, atLftUp, 2, 2},      {50, 300, atLftDown, 2, 98}, {400, 0, atRtUp, 98, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.px) + "," + std::to_string(row.py));
    bend.X = row.px;
    bend.Y = row.py;
    EXPECT_EQ(D.VertexArea(0), row.area);
    platform::TPoint anchor{-1, -1};
    D.AdjustAncor(0, anchor);
    EXPECT_EQ(anchor.X, row.ax);
    EXPECT_EQ(anchor.Y, row.ay);
  }
  // The start side does the same against the element the path leaves: (650, 300) lies straight above its middle.
  bend.X = 650;
  bend.Y = 300;
  EXPECT_EQ(D.OutVertexArea(0), atUp);
  platform::TPoint out{-1, -1};
  D.AdjustOutAncor(0, out);
  EXPECT_EQ(out.X, 50);
  EXPECT_EQ(out.Y, 2);
}

TEST_F(HitFixture, AnchorsOfABoxWithoutSizeAndOfPathsWithoutBends) {
  TTkActivityBox* from = D.AddActivity(600, 400, 100, 100);
  TTkActivityBox* to = D.AddActivity(100, 100, 0, 0);
  TTkConnector* c = D.AddConnector(from, to, false);
  c->AddVertex(0, 0, 1, nullptr);
  for (const platform::TPoint p : {platform::TPoint{200, 50}, {100, 100}, {50, 150}, {101, 101}}) {
    SCOPED_TRACE(std::to_string(p.X) + "," + std::to_string(p.Y));
    c->Vertices[1]->X = p.X;
    c->Vertices[1]->Y = p.Y;
    platform::TPoint anchor;
    D.AdjustAncor(0, anchor);
    EXPECT_EQ(anchor.X, 50);
    EXPECT_EQ(anchor.Y, 50);
  }
  // Without bend points the neighbour is the other end's anchor point, (650, 450) here.
  c->Vertices.erase(c->Vertices.begin() + 1);
  to->Width = 200;
  to->Height = 100;
  platform::TPoint anchor;
  D.AdjustAncor(0, anchor);
  EXPECT_EQ(anchor.X, 98);
  EXPECT_EQ(anchor.Y, 98);
  // A connector that does not exist leaves the anchor as it was.
  anchor = {7, 8};
  D.AdjustAncor(5, anchor);
  D.AdjustOutAncor(-1, anchor);
  EXPECT_EQ(anchor.X, 7);
  EXPECT_EQ(anchor.Y, 8);
  EXPECT_EQ(D.VertexArea(5), atIner);
}

}  // namespace
