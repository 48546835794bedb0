// Editing a diagram as a user does it, with real mouse, key and wheel events on the paint box and the control:
// moving, resizing, bend points made, dragged and deleted, caption boxes, selection and its events, read-only
// diagrams, panning with Space held, the wheel and double clicks. Screenshots of the edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "Cursors.h"
#include "DiagramTestSupport.h"
#include "MiniRendererUnit.h"
#include "ScreenCursors.h"
#include "TechDiagramUnit.h"

namespace {

// At scale 1 and origin (0, 0) a paint-box pixel is a diagram unit. Two boxes side by side with a connector whose
// level segment runs from (175, 150) to (475, 150).
struct Editing : ::testing::Test {
  TDiagramFixture F;
  TTkDiagram& D = *F;
  TTkActivityBox* A = nullptr;
  TTkActivityBox* B = nullptr;
  TTkConnector* C = nullptr;
  std::vector<std::string> Events;
  std::vector<void*> Senders;

  Editing() {
    A = D.AddActivity(100, 100, 150, 100);
    B = D.AddActivity(400, 100, 150, 100);
    C = D.AddConnector(A, B, false);
    D.DrawAll();
  }
  ~Editing() override { QApplication::processEvents(); }

  QWidget* Box() const { return D.PaintBox; }
  void Press(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier, Qt::MouseButton Button = Qt::LeftButton) {
    QTest::mousePress(Box(), Button, M, P);
  }
  void Release(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier, Qt::MouseButton Button = Qt::LeftButton) {
    QTest::mouseRelease(Box(), Button, M, P);
  }
  void Click(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier, Qt::MouseButton Button = Qt::LeftButton) {
    QTest::mouseClick(Box(), Button, M, P);
  }
  // A move with the pressed button held.
  void DragTo(QPoint P) { QTest::mouseMove(Box(), P); }
  // A move with no button held.
  void Hover(QPoint P) {
    QMouseEvent e(QEvent::MouseMove, QPointF(P), QPointF(Box()->mapToGlobal(P)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(Box(), &e);
  }
  void Drag(QPoint From, std::initializer_list<QPoint> Path, Qt::KeyboardModifiers M = Qt::NoModifier) {
    Press(From, M);
    for (QPoint p : Path) DragTo(p);
    Release(Path.size() ? *(Path.end() - 1) : From, M);
  }
  void Key(QEvent::Type Type, int QtKey, bool AutoRepeat = false) {
    QKeyEvent e(Type, QtKey, Qt::NoModifier, QtKey == Qt::Key_Space ? QStringLiteral(" ") : QString(), AutoRepeat);
    QApplication::sendEvent(&D, &e);
  }
  // Over the paint box; a wheel event the paint box leaves goes on to the control.
  void Wheel(int Delta) {
    const QPoint at(300, 300);
    QWheelEvent e(QPointF(at), QPointF(D.mapToGlobal(at)), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&D, &e);
  }
  void RecordSelect() {
    D.OnSelect = [this](TTkSender Sender, TTkBase* Item) {
      Events.push_back("select");
      Senders.push_back(Item);
      EXPECT_EQ(Sender, &D);
    };
  }
  Qt::CursorShape Cursor() const { return D.PaintBox->cursor().shape(); }
  static Qt::CursorShape Shape(int Number) { return CursorFromNumber(Number).shape(); }
  TVertex& Bend(int I = 1) { return *C->Vertices[static_cast<std::size_t>(I)]; }
};

std::string Point(const TVertex& V) { return std::to_string(V.X) + "," + std::to_string(V.Y); }
std::string Anchors(const TVertex& V) { return std::to_string(V.AnchorX) + "," + std::to_string(V.AnchorY); }

// Two pictures of the paint box side by side, before and after, saved under the build folder.
void SaveBeforeAfter(const QImage& Before, const QImage& After, const std::string& Name) {
  QImage both(Before.width() + After.width() + 10, std::max(Before.height(), After.height()), QImage::Format_RGB32);
  both.fill(Qt::darkGray);
  QPainter p(&both);
  p.drawImage(0, 0, Before);
  p.drawImage(Before.width() + 10, 0, After);
  p.end();
  EXPECT_TRUE(both.save(QString::fromStdString((ScreenshotDir() / Name).string())));
}

TEST_F(Editing, DraggingASegmentMakesABendPointOnlyPastFifteenUnits) {
  Press({300, 150});
  EXPECT_TRUE(C->IsSelected);
  EXPECT_EQ(C->PressSegment, 0);
  DragTo({300, 165});  // 15 units
  EXPECT_EQ(C->Vertices.size(), 2u);
  DragTo({300, 166});  // 16 units: a bend point where the press was, moved on to the mouse
  ASSERT_EQ(C->Vertices.size(), 3u);
  EXPECT_EQ(Point(Bend()), "300,166");
  EXPECT_EQ(C->PressSegment, -1);
  DragTo({325, 300});
  EXPECT_EQ(Point(Bend()), "325,300");
  // The ends meet their boxes on the sides facing the bend point: below right of A, below left of B.
  EXPECT_EQ(Anchors(*C->Vertices.front()), "98,98");
  EXPECT_EQ(Anchors(*C->Vertices.back()), "2,98");
  Release({325, 300});
  EXPECT_EQ(C->Vertices.size(), 3u);
  EXPECT_EQ(D.Pressed.Kind, otNone);

  // The bend point is now grabbed by itself.
  Drag({326, 301}, {{340, 320}});
  EXPECT_EQ(Point(Bend()), "339,319");
  // A drag that ends within 15 units makes none.
  Drag({300, 150}, {{290, 140}, {300, 150}});
  EXPECT_EQ(C->Vertices.size(), 3u);
}

TEST_F(Editing, CtrlClickDeletesABendPointAndRecentresTheEnds) {
  C->AddVertex(325, 300, 1, nullptr);
  C->Vertices.front()->AnchorX = 98;
  C->Vertices.back()->AnchorY = 2;
  RecordSelect();
  Click({326, 298}, Qt::ControlModifier);
  EXPECT_EQ(C->Vertices.size(), 2u);
  EXPECT_EQ(Anchors(*C->Vertices.front()), "50,50");
  EXPECT_EQ(Anchors(*C->Vertices.back()), "50,50");
  EXPECT_EQ(Senders, (std::vector<void*>{C}));
  EXPECT_TRUE(C->IsSelected);
  EXPECT_EQ(D.SelectedConnector, C);
  // A plain click on a bend point selects its connector without an event.
  C->AddVertex(325, 300, 1, nullptr);
  Senders.clear();
  Click({325, 300});
  EXPECT_EQ(C->Vertices.size(), 3u);
  EXPECT_TRUE(Senders.empty());
}

TEST_F(Editing, ReadOnlyDiagramIsNotChangedByTheMouseButStillSelectsAndReports) {
  C->AddVertex(325, 300, 1, nullptr);
  D.ReadOnly = true;
  std::vector<void*> changes;
  D.OnChange = [&](TTkSender Sender) { changes.push_back(Sender); };
  Drag({175, 150}, {{200, 170}, {260, 190}});  // a move
  Drag({250, 150}, {{300, 150}});              // a resize by the right side
  Drag({275, 250}, {{275, 350}});              // a segment pulled far
  Drag({325, 300}, {{350, 350}});              // a bend point
  Click({325, 300}, Qt::ControlModifier);      // and its deletion
  EXPECT_EQ(A->Left, 100);
  EXPECT_EQ(A->Top, 100);
  EXPECT_EQ(A->Width, 150);
  EXPECT_EQ(C->Vertices.size(), 3u);
  EXPECT_EQ(Point(Bend()), "325,300");
  EXPECT_TRUE(C->IsSelected);
  EXPECT_EQ(changes, std::vector<void*>(5, D.PaintBox));
}

TEST_F(Editing, RightClickReportsOnlyWhatIsSelected) {
  C->AddVertex(325, 300, 1, nullptr);  // (175, 150), (325, 300), (475, 150)
  TTkExpl* e = D.AddExpl(50, 400, 300, 450, asRect, asRect, false, platform::clRed, "Note");
  D.DrawAll();
  const QPoint begin(e->Beg->Left + e->Beg->Width / 2, e->Beg->Top + e->Beg->Height / 2);
  const QPoint calloutLine((begin.x() + 302) / 2, (begin.y() + 452) / 2);
  struct Reported {
    int count = 0;
    void* sender = nullptr;
    QPoint at;
  } reported;
  D.OnMRtDown = [&](TTkSender Sender, platform::TShiftState Shift, int X, int Y) {
    ++reported.count;
    reported.sender = Sender;
    reported.at = {X, Y};
    EXPECT_TRUE(Shift.Contains(platform::ssRight));
  };
  RecordSelect();
  const struct {
    const char* what;
    QPoint select, right;
    void* sender;  // nullptr with raised: raised for nothing
    bool raised;
  } rows[] = {
      {"another box", {175, 120}, {475, 150}, nullptr, false},
      {"the selected box", {175, 120}, {170, 130}, A, true},
      {"a bend point of the selected connector", {275, 250}, {324, 301}, C->Vertices[1].get(), true},
      {"the selected connector", {275, 250}, {400, 225}, C, true},
      {"a box while a connector is selected", {275, 250}, {475, 150}, nullptr, false},
      {"the end marker of the selected callout", begin, {302, 452}, e->End, true},
      {"the line of the selected callout", begin, calloutLine, e->Connector, true},
      {"empty space with nothing selected", {700, 500}, {700, 520}, nullptr, true},
      {"a box with nothing selected", {700, 500}, {475, 150}, nullptr, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Click(row.select);
    TTkBase* selected = D.GetSelected();
    reported = {};
    Senders.clear();
    Click(row.right, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(reported.count, row.raised ? 1 : 0);
    EXPECT_EQ(reported.sender, row.sender);
    if (row.raised) {
      EXPECT_EQ(reported.at, row.right);
    }
    EXPECT_EQ(D.GetSelected(), selected);  // the selection stays
    EXPECT_TRUE(Senders.empty());          // and no selection is reported
  }
}

TEST_F(Editing, PressesSelectAndReportTheElementOrItsCallout) {
  C->AddVertex(325, 300, 1, nullptr);
  TTkExpl* e = D.AddExpl(50, 400, 300, 450, asRect, asRect, false, platform::clRed, "Note");
  TTkStartPoint* start = D.AddStartPoint(600, 400);
  D.DrawAll();
  const QPoint begin(e->Beg->Left + 2, e->Beg->Top + 2);
  RecordSelect();
  const struct {
    const char* what;
    QPoint at;
    Qt::MouseButton button;
    TTkBase* reported;  // nullptr: no event
    TTkBase* selected;
  } rows[] = {
      {"a box", {175, 120}, Qt::LeftButton, A, A},
      {"a segment", {275, 250}, Qt::LeftButton, C, C},
      {"a bend point", {325, 300}, Qt::LeftButton, nullptr, C},
      {"a callout's begin shape", begin, Qt::LeftButton, e, e},
      {"a callout's end marker", {302, 452}, Qt::LeftButton, e, e},
      {"a start point", {610, 410}, Qt::LeftButton, start, start},
      {"empty space", {700, 300}, Qt::LeftButton, nullptr, nullptr},
      {"a box with the middle button", {475, 150}, Qt::MiddleButton, B, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Senders.clear();
    Click(row.at, Qt::NoModifier, row.button);
    EXPECT_EQ(Senders, row.reported ? std::vector<void*>{row.reported} : std::vector<void*>{});
    EXPECT_EQ(D.GetSelected(), row.selected);
  }
  // Selecting a box clears the connector's selection and the other way round.
  Click({275, 250});
  EXPECT_FALSE(A->Selected);
  Click({175, 120});
  EXPECT_FALSE(C->IsSelected);
  EXPECT_EQ(D.SelectedObject, A);
}

TEST_F(Editing, PressReportsThePaintBoxPointForTheLeftButtonOnly) {
  D.SetScale(2.0);
  std::vector<std::string> downs;
  D.OnMDown = [&](TTkSender Sender, TMouseButton Button, platform::TShiftState Shift, int X, int Y) {
    EXPECT_EQ(Sender, &D);
    downs.push_back(std::to_string(Button) + " " + std::to_string(X) + "," + std::to_string(Y) +
                    (Shift.Contains(platform::ssCtrl) ? " ctrl" : ""));
  };
  Click({300, 310}, Qt::ControlModifier);
  Click({300, 310}, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(downs, std::vector<std::string>{"0 300,310 ctrl"});
}

TEST_F(Editing, BoxesMoveByTheDistanceInUnitsAndCalloutPartsAlone) {
  D.SetScale(2.0);
  ASSERT_EQ(D.Origin.Y, 0);
  const QImage before = D.PaintBox->grab().toImage();
  Drag({300, 300}, {{320, 310}, {340, 320}});  // (150, 150) to (170, 160) in units
  EXPECT_EQ(A->Left, 120);
  EXPECT_EQ(A->Top, 110);
  EXPECT_EQ(A->Width, 150);
  SaveBeforeAfter(before, D.PaintBox->grab().toImage(), "edit_box_moved.png");

  D.SetScale(1.0);
  TTkExpl* e = D.AddExpl(50, 400, 300, 450, asRect, asRect, false, platform::clRed, "Note");
  const int endLeft = e->End->Left;
  Drag({e->Beg->Left + 2, e->Beg->Top + 2}, {{e->Beg->Left + 32, e->Beg->Top + 22}});
  EXPECT_EQ(e->Beg->Left, 80);
  EXPECT_EQ(e->Beg->Top, 420);
  EXPECT_EQ(e->End->Left, endLeft);

  // Moves to the first column or row of units are left out.
  Drag({175, 150}, {{0, 150}});
  EXPECT_EQ(A->Left, 120);
  Drag({175, 150}, {{175, 0}});
  EXPECT_EQ(A->Top, 110);
}

TEST_F(Editing, CaptionBoxesAreDraggedByTheirOffsets) {
  C->SetCaption(CaptionMarkup("Yes"));
  D.DrawAll();
  TTkLabel& label = *C->Label;
  ASSERT_EQ(label.X, 325);
  ASSERT_GT(label.Width, 0);
  const QImage before = D.PaintBox->grab().toImage();
  const QPoint grab(label.X + 3, label.Y + 3);
  RecordSelect();
  Drag(grab, {{grab.x() + 10, grab.y() + 20}, {grab.x() + 30, grab.y() + 60}});
  EXPECT_EQ(label.OffsetX, 30);
  EXPECT_EQ(label.OffsetY, 60);
  EXPECT_TRUE(C->IsSelected);
  EXPECT_TRUE(Senders.empty());
  EXPECT_EQ(label.X, 325);  // the base point stays the path's midpoint
  SaveBeforeAfter(before, D.PaintBox->grab().toImage(), "edit_caption_moved.png");
}

TEST_F(Editing, GripDragsResizeDownToTheLeastSizeAndLetTheTextCacheGo) {
  const QImage before = D.PaintBox->grab().toImage();
  ASSERT_GT(MiniRendererStats().Graphics, 0u);
  Press({100, 150});
  EXPECT_EQ(D.Grip, msLeft);
  EXPECT_TRUE(D.Resizing);
  EXPECT_EQ(Cursor(), Shape(crSizeWE));
  DragTo({150, 150});
  EXPECT_EQ(A->Left, 150);
  EXPECT_EQ(A->Width, 100);
  DragTo({200, 150});
  DragTo({260, 150});
  EXPECT_EQ(A->Left, 180);
  EXPECT_EQ(A->Width, 70);
  EXPECT_GT(MiniRendererStats().Graphics, 0u);
  Release({260, 150});
  EXPECT_FALSE(D.Resizing);
  EXPECT_EQ(D.Grip, msDisable);
  EXPECT_EQ(MiniRendererStats().Graphics, 0u);

  // A corner grip of the other box: out to the lower right, then back in past the least size.
  Drag({550, 200}, {{570, 230}, {560, 220}, {300, 100}});
  EXPECT_EQ(B->Left, 400);
  EXPECT_EQ(B->Top, 100);
  EXPECT_EQ(B->Width, 70);
  EXPECT_EQ(B->Height, 70);
  SaveBeforeAfter(before, D.PaintBox->grab().toImage(), "edit_boxes_resized.png");
  // A plain move lets the texts stay cached.
  D.DrawAll();
  Drag({215, 135}, {{225, 145}});
  EXPECT_GT(MiniRendererStats().Graphics, 0u);
}

TEST_F(Editing, HoverShowsTheGripOrTheMoveCursor) {
  const struct {
    QPoint at;
    int cursor;
  } rows[] = {{{100, 100}, crSizeNWSE},   {{175, 200}, crSizeNS}, {{175, 150}, crLinkCursor},
              {{300, 150}, crLinkCursor}, {{700, 500}, crArrow},  {{550, 100}, crSizeNESW}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.at.x()) + "," + std::to_string(row.at.y()));
    Hover(row.at);
    EXPECT_EQ(Cursor(), Shape(row.cursor));
  }
}

TEST_F(Editing, SpaceHeldPansTheViewWithTheGrabCursors) {
  std::vector<std::string> keys;
  D.OnKeyDown = [&](TTkSender, platform::TKeyWord& K, platform::TShiftState) {
    keys.push_back("down " + std::to_string(K) + (D.PanMode ? " pan" : ""));
  };
  D.OnKeyUp = [&](TTkSender, platform::TKeyWord& K, platform::TShiftState) {
    keys.push_back("up " + std::to_string(K) + (D.PanMode ? " pan" : ""));
  };
  Key(QEvent::KeyPress, Qt::Key_Space);
  EXPECT_TRUE(D.PanMode);
  EXPECT_EQ(Cursor(), Shape(crGrabCursor));
  EXPECT_EQ(ScreenCursor(), crGrabCursor);
  // X11 repeats a held key as release and press pairs: they change nothing.
  Key(QEvent::KeyRelease, Qt::Key_Space, true);
  Key(QEvent::KeyPress, Qt::Key_Space, true);
  EXPECT_TRUE(D.PanMode);

  Press({300, 300});
  EXPECT_EQ(Cursor(), Shape(crGrabbingCursor));
  EXPECT_EQ(ScreenCursor(), crGrabbingCursor);
  DragTo({300, 290});  // 10 pixels up
  EXPECT_EQ(D.VertBar->Position(), 10);
  EXPECT_EQ(D.Origin.Y, 10);
  DragTo({300, 280});  // the point under the mouse follows it
  EXPECT_EQ(D.VertBar->Position(), 20);
  DragTo({290, 280});
  EXPECT_EQ(D.HorzBar->Position(), 10);
  Release({290, 280});
  EXPECT_EQ(Cursor(), Shape(crGrabCursor));
  EXPECT_EQ(ScreenCursor(), crGrabCursor);
  EXPECT_EQ(A->Left, 100);  // nothing moved but the view

  Key(QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_FALSE(D.PanMode);
  EXPECT_EQ(Cursor(), Shape(crArrow));
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  const std::string space = std::to_string(platform::VK_SPACE);
  EXPECT_EQ(keys, (std::vector<std::string>{"down " + space + " pan", "up " + space}));
  // Other keys reach the host by their virtual-key codes and leave pan mode alone.
  keys.clear();
  Key(QEvent::KeyPress, Qt::Key_Delete);
  Key(QEvent::KeyRelease, Qt::Key_Delete);
  Key(QEvent::KeyPress, Qt::Key_A);
  EXPECT_FALSE(D.PanMode);
  EXPECT_EQ(keys, (std::vector<std::string>{"down " + std::to_string(platform::VK_DELETE),
                                            "up " + std::to_string(platform::VK_DELETE), "down 65"}));

  // At scale 2 the same drag scrolls twice as far in pixels: the distance is taken in units.
  D.SetScale(2.0);
  const int v = D.VertBar->Position();
  Key(QEvent::KeyPress, Qt::Key_Space);
  Drag({300, 300}, {{300, 290}});
  Key(QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(D.VertBar->Position(), v + 10);
}

TEST(DiagramEditing, LosingTheFocusEndsPanMode) {
  QWidget window;
  window.resize(900, 700);
  auto* d = new TTkDiagram(&window);
  d->setGeometry(0, 0, 800, 600);
  auto* other = new QLineEdit(&window);
  other->setGeometry(0, 650, 200, 30);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // A press gives the control the focus.
  QTest::mouseClick(d->PaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  EXPECT_TRUE(d->hasFocus());
  QTest::keyPress(d, Qt::Key_Space);
  ASSERT_TRUE(d->PanMode);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  other->setFocus();
  EXPECT_FALSE(d->PanMode);
  EXPECT_EQ(d->PaintBox->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The control going away in pan mode takes its screen cursor with it.
  d->setFocus();
  QTest::keyPress(d, Qt::Key_Space);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  delete d;
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Editing, WheelMovesTheVerticalPositionByTwentyANotch) {
  Wheel(120);  // away from the user
  EXPECT_EQ(D.VertBar->Position(), 20);
  Wheel(120);
  Wheel(-120);
  EXPECT_EQ(D.VertBar->Position(), 20);
  Wheel(60);  // half notches add up
  EXPECT_EQ(D.VertBar->Position(), 20);
  Wheel(60);
  EXPECT_EQ(D.VertBar->Position(), 40);
  EXPECT_EQ(D.Origin.Y, 40);
  Wheel(0);
  EXPECT_EQ(D.VertBar->Position(), 40);
}

TEST_F(Editing, DoubleClickActivatesTheSelectionBetweenItsPresses) {
  D.OnMDown = [&](TTkSender, TMouseButton, platform::TShiftState Shift, int, int) {
    Events.push_back(Shift.Contains(platform::ssDouble) ? "down double" : "down");
  };
  D.OnChange = [&](TTkSender) { Events.push_back("change"); };
  D.OnActivate = [&](TTkSender Sender, TTkBase* Item) {
    EXPECT_EQ(Sender, &D);
    Events.push_back(Item == A ? "activate A" : "activate other");
  };
  QTest::mouseClick(Box(), Qt::LeftButton, Qt::NoModifier, {175, 120});
  QTest::mouseDClick(Box(), Qt::LeftButton, Qt::NoModifier, {175, 120});
  QTest::mouseRelease(Box(), Qt::LeftButton, Qt::NoModifier, {175, 120});
  EXPECT_EQ(Events, (std::vector<std::string>{"down", "change", "activate A", "down double", "change"}));
  // Without a selection nothing is activated.
  Events.clear();
  QTest::mouseClick(Box(), Qt::LeftButton, Qt::NoModifier, {700, 500});
  QTest::mouseDClick(Box(), Qt::LeftButton, Qt::NoModifier, {700, 500});
  QTest::mouseRelease(Box(), Qt::LeftButton, Qt::NoModifier, {700, 500});
  EXPECT_EQ(Events, (std::vector<std::string>{"down", "change", "down double", "change"}));
  // A double click of the right button activates nothing.
  Events.clear();
  QTest::mouseClick(Box(), Qt::LeftButton, Qt::NoModifier, {175, 120});
  QTest::mouseClick(Box(), Qt::RightButton, Qt::NoModifier, {175, 120});
  QTest::mouseDClick(Box(), Qt::RightButton, Qt::NoModifier, {175, 120});
  QTest::mouseRelease(Box(), Qt::RightButton, Qt::NoModifier, {175, 120});
  EXPECT_EQ(Events, (std::vector<std::string>{"down", "change", "change", "change"}));
}

TEST_F(Editing, CalloutLinesKeepTheMiddleOfACircle) {
  const struct {
    AreaNoteStyle begin;
    const char* startAnchors;
  } rows[] = {{asCircle, "50,50"}, {asRect, "98,98"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.begin);
    TTkExpl* e = D.AddExpl(50, 400, 300, 450, row.begin, asRect, false, platform::clRed, "Note");
    D.DrawAll();
    TTkConnector* line = e->Connector;
    const QPoint from(e->Beg->Left + e->Beg->Width / 2, e->Beg->Top + e->Beg->Height / 2);
    const QPoint middle((from.x() + 302) / 2, (from.y() + 452) / 2);
    Drag(middle, {{middle.x(), middle.y() + 20}, {middle.x(), middle.y() + 40}});
    ASSERT_EQ(line->Vertices.size(), 3u);
    EXPECT_EQ(Anchors(*line->Vertices.front()), row.startAnchors);
    EXPECT_EQ(Anchors(*line->Vertices.back()), "2,98");  // the bend point lies below left of the end marker
    D.RemoveObject(e);
  }
}

TEST_F(Editing, BendPointMadeAndDraggedScreenshot) {
  const QImage before = D.PaintBox->grab().toImage();
  Drag({300, 150}, {{300, 200}, {320, 320}});
  ASSERT_EQ(C->Vertices.size(), 3u);
  Drag({320, 320}, {{330, 340}});
  EXPECT_EQ(Point(Bend()), "330,340");
  SaveBeforeAfter(before, D.PaintBox->grab().toImage(), "edit_bend_point.png");
}

}  // namespace
