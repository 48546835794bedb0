// The control shell: adding at the scroll origin and scale, zooming and the bars, removing with the connector
// events, selection order, converting boxes, splitting connectors, scrolling to an element, the redraw lock and the
// drag forwarding of the paint box.
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "DiagramTestSupport.h"
#include "Platform_Drag.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

// Positions are given in paint-box pixels and stored in diagram units, so the test uses a scale
// and an origin that both differ from the defaults. The top works out as (60 + 20) / 2 = 40.
TEST(DiagramShell, AddingMapsPaintBoxPixelsThroughScaleAndOrigin) {
  TDiagramFixture f;
  f->SetScale(2.0);
  f->UpdateDiagramCoords(10, 20);  // an empty diagram: only the origin moves
  EXPECT_EQ(f->Origin.X, 10);
  EXPECT_EQ(f->Origin.Y, 20);
  TTkActivityBox* box = f->AddActivity(50, 60, 120, 80);
  EXPECT_EQ(box->Left, 30);  // trunc((50 + 10) / 2)
  EXPECT_EQ(box->Top, 40);
  // Sizes are not mapped: 120 is already in diagram units and stays 120 at scale 2.
  EXPECT_EQ(box->Width, 120);
  EXPECT_EQ(box->Diagram, &*f);
  // Callout parts go through the same mapping.
  TTkExplEnd* end = f->AddExplEnd(50, 60, asRect, platform::clRed);
  EXPECT_EQ(end->Left, 30);
  EXPECT_EQ(end->Top, 40);
  EXPECT_EQ(end->Width, 5);

  TTkTitledBox* first = f->AddTitledBox(0, 0, 200, 200, "A", platform::clYellow);
  TTkTitledBox* second = f->AddTitledBox(0, 0, 200, 200, "B", platform::clYellow);
  // A new titled box goes to the front of its list, so the index of a box added earlier rises by
  // one. Activity boxes, by contrast, keep the order in which they were added.
  EXPECT_EQ(f->GetTitledBox(0), second);
  EXPECT_EQ(f->GetTitledBox(1), first);
  EXPECT_EQ(f->AddSyncLine(0, 0, 90)->Height, 5);
  EXPECT_EQ(f->AddStartPoint(0, 0)->Width, 20);
  // A connector needs an element at both ends. With a null end the call returns null and leaves
  // the list as it was.
  EXPECT_EQ(f->AddConnector(box, nullptr, true), nullptr);
  EXPECT_EQ(f->GetConnectorCount(), 0);
}

// A change of scale multiplies the range and position of both bars by new scale / old scale. Here
// 100 * 2 / 1 = 200, and the origin and the bar's widget must follow to the same value.
TEST(DiagramShell, ScaleMovesTheBarsAndStopsAtAQuarter) {
  TDiagramFixture f;
  f->HorzBar->SetPosition(100);
  f->VertBar->SetPosition(100);
  f->SetScale(2.0);
  EXPECT_EQ(f->HorzBar->Max(), 2000);
  EXPECT_EQ(f->HorzBar->Position(), 200);
  EXPECT_EQ(f->VertBar->Max(), 2000);
  EXPECT_EQ(f->VertBar->Position(), 200);
  EXPECT_EQ(f->Origin.X, 200);
  EXPECT_EQ(f->HorzBar->Widget->value(), 200);

  // Back at 1.0 the position is 100 in a range of 1000. The request for 0.1 is then raised to the
  // least scale 0.25, which gives 1000 * 0.25 = 250 and 100 * 0.25 = 25.
  f->SetScale(1.0);
  f->SetScale(0.1);
  EXPECT_EQ(f->Scale, 0.25);
  EXPECT_EQ(f->HorzBar->Max(), 250);
  EXPECT_EQ(f->HorzBar->Position(), 25);
}

// Three connectors touch Box; the fourth, Unrelated, runs between two other boxes and must survive
// the removal of Box. ToRight is added before ToLeft on purpose: the order of the events can then
// be told apart from the order of creation.
struct TThreeConnectors : TDiagramFixture {
  TThreeConnectors() {
    Box = D->AddActivity(300, 300, 150, 100);
    Left = D->AddActivity(0, 0, 100, 100);
    Right = D->AddActivity(600, 0, 100, 100);
    Source = D->AddActivity(300, 0, 100, 100);
    ToRight = D->AddConnector(Box, Right, false);
    ToLeft = D->AddConnector(Box, Left, false);
    In = D->AddConnector(Source, Box, false);
    Unrelated = D->AddConnector(Left, Right, false);
    // The handler stores bare pointers to connectors that are being removed. The tests only
    // compare these addresses with the ones kept at creation and do not read through them.
    D->OnConnectorDestroy = [this](TTkSender Sender, TTkConnector* C) {
      EXPECT_EQ(Sender, D.get());
      Events.push_back(C);
    };
  }
  TTkActivityBox *Box, *Left, *Right, *Source;
  TTkConnector *ToRight, *ToLeft, *In, *Unrelated;
  std::vector<TTkConnector*> Events;
};

TEST(DiagramShell, RemovingABoxRemovesItsConnectorsIncomingFirstThenOutgoingByTarget) {
  TThreeConnectors f;
  // Box is selected first, so that its removal also has to clear the selection, which is checked
  // below both in the field and through GetSelected.
  f.Box->SetSelected(true);
  f->RemoveObject(f.Box);
  EXPECT_EQ(f.Events, (std::vector<TTkConnector*>{f.In, f.ToLeft, f.ToRight}));
  EXPECT_EQ(f->GetActivityCount(), 3);
  EXPECT_EQ(f->GetConnectorCount(), 1);
  EXPECT_EQ(f->GetConnectors(0), f.Unrelated);
  // A connector brings one label with it. Of the four labels three went with their connectors, and
  // the one of Unrelated remains.
  EXPECT_EQ(f->FLabels.Count(), 1);
  EXPECT_EQ(f->SelectedObject, nullptr);
  EXPECT_EQ(f->GetSelected(), nullptr);

  // A connector on its own: one event, its label goes with it.
  f.Events.clear();
  f->RemoveObject(f.Unrelated);
  EXPECT_EQ(f.Events, std::vector<TTkConnector*>{f.Unrelated});
  EXPECT_EQ(f->FLabels.Count(), 0);
  // Null is accepted; the test only needs the call to return.
  f->RemoveObject(nullptr);
}

// A callout consists of a begin part, an end part and a connector between them, each kept in its
// own list. Removing one part has to empty all these lists, or the rest would be painted with
// pointers to a removed part.
TEST(DiagramShell, RemovingACalloutPartRemovesTheWholeCalloutAndWhatIsAttached) {
  TDiagramFixture f;
  std::vector<TTkConnector*> events;
  f->OnConnectorDestroy = [&](TTkSender, TTkConnector* C) { events.push_back(C); };
  TTkActivityBox* box = f->AddActivity(300, 300, 100, 100);
  TTkExpl* e = f->AddExpl(10, 10, 200, 200, asRect, asRect, false, platform::clRed, "Note");
  TTkConnector* own = e->Connector;
  TTkConnector* attached = f->AddConnector(box, e->End, false);
  f->RemoveObject(e->End);
  // The foreign connector attached to the end part goes before the callout's own one, although it
  // was added later. The box at its other end stays, as the activity count below shows.
  EXPECT_EQ(events, (std::vector<TTkConnector*>{attached, own}));
  EXPECT_EQ(f->GetExplCount(), 0);
  EXPECT_EQ(f->GetExplBegCount(), 0);
  EXPECT_EQ(f->GetExplEndCount(), 0);
  EXPECT_EQ(f->GetConnectorCount(), 0);
  EXPECT_EQ(f->FLabels.Count(), 0);
  EXPECT_EQ(f->GetActivityCount(), 1);
  f->DrawAll();  // nothing freed is painted

  // Through the callout's connector.
  TTkExpl* e2 = f->AddExpl(10, 10, 200, 200, asCircle, asRect, true, platform::clRed, "N");
  f->RemoveObject(e2->Connector);
  EXPECT_EQ(f->GetExplCount(), 0);
  EXPECT_EQ(f->GetConnectorCount(), 0);
}

// GetSelected returns the first selected element in a fixed order of kinds: activity boxes,
// callout end markers, decision boxes. The flags are written directly here because SetSelected
// would drop the previous selection, and several elements must be selected at once to show the
// order.
TEST(DiagramShell, SelectionReportsCalloutsAndFollowsTheListOrder) {
  TDiagramFixture f;
  TTkDecisionBox* decision = f->AddDecision(0, 0, 100, 100);
  TTkExpl* e = f->AddExpl(10, 10, 200, 200, asRect, asRect, false, platform::clRed, "Note");
  TTkActivityBox* activity = f->AddActivity(300, 0, 100, 100);
  decision->Selected = true;
  e->End->Selected = true;
  EXPECT_EQ(f->GetSelected(), e);  // callout end markers come before decision boxes
  activity->Selected = true;
  EXPECT_EQ(f->GetSelected(), activity);
  activity->Selected = false;
  e->End->Selected = false;
  EXPECT_EQ(f->GetSelected(), decision);
  decision->Selected = false;
  // The connector of a callout stands for the callout as well: the result is the callout, not the
  // connector.
  e->Connector->IsSelected = true;
  EXPECT_EQ(f->GetSelected(), e);

  // SetSelected moves the selection from the previous element and connector.
  f->SelectedConnector = e->Connector;
  f->SetSelected(activity);
  EXPECT_TRUE(activity->Selected);
  EXPECT_FALSE(e->Connector->IsSelected);
  f->SetSelected(decision);
  EXPECT_FALSE(activity->Selected);
  EXPECT_EQ(f->SelectedObject, decision);
}

// Converting a box creates a new object and removes the old one, so whatever pointed at the old
// box must be moved over or cleared. The three connectors cover the cases: leaving the box,
// entering it, and doing both.
TEST(DiagramShell, TransformingKeepsTheBoxAndReattachesBothEnds) {
  TDiagramFixture f;
  TTkActivityBox* a = f->AddActivity(10, 20, 130, 90);
  TTkActivityBox* other = f->AddActivity(400, 20, 100, 100);
  a->Text = "x";
  a->Place = "P";
  a->Executors = "E";
  a->ShowAttr = true;
  a->Bold = true;
  TTkConnector* out = f->AddConnector(a, other, false);
  TTkConnector* in = f->AddConnector(other, a, false);
  TTkConnector* loop = f->AddConnector(a, a, false);
  a->SetSelected(true);
  // The pressed target is a kind with an index. Once the first box is gone, index 0 among the
  // activity boxes means the other box, so the conversion must reset the target to otNone.
  f->Pressed = TResult{otAction, 0, -1};
  TTkDecisionBox* d = f->TransformToDecision(a);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(f->GetActivityCount(), 1);
  EXPECT_EQ(f->GetDecisionCount(), 1);
  // The text lists left, top, width and height, each followed by a comma; the new box takes over
  // place and size unchanged.
  EXPECT_EQ(d->ToString(), "10,20,130,90,");
  EXPECT_EQ(d->Place, "P");
  EXPECT_EQ(d->Executors, "E");
  EXPECT_TRUE(d->ShowAttr);
  EXPECT_TRUE(d->Bold);
  EXPECT_EQ(f->SelectedObject, nullptr);
  EXPECT_EQ(f->Pressed.Kind, otNone);
  for (TTkConnector* c : {out, in, loop}) {
    EXPECT_TRUE(c->FromObj == d || c->ToObj == d);
    // The end vertices hold their own pointers to the elements. They must change together with
    // FromObj and ToObj, or the path would still refer to the removed box.
    EXPECT_EQ(c->Vertices.front()->Obj, c->FromObj);
    EXPECT_EQ(c->Vertices.back()->Obj, c->ToObj);
  }
  EXPECT_EQ(loop->FromObj, d);
  EXPECT_EQ(loop->ToObj, d);

  f->Pressed = TResult{otDecision, 0, -1};
  TTkActivityBox* back = f->TransformToActivity(d);
  EXPECT_EQ(f->GetDecisionCount(), 0);
  EXPECT_EQ(loop->FromObj, back);
  EXPECT_EQ(loop->ToObj, back);
  EXPECT_EQ(in->ToObj, back);
  EXPECT_EQ(f->Pressed.Kind, otNone);
  f->DrawAll();
}

// Kind 1 inserts an activity box, 2 a decision box with a sync line, 3 a sync line alone; 4 is no
// valid kind. The scale of 2 and the moved bar reveal a midpoint wrongly treated as paint-box
// pixels: it would be divided by 2 and miss 350.
TEST(DiagramShell, InsertingSplitsAConnectorAtItsMidpoint) {
  for (int kind : {1, 2, 3, 4}) {
    TDiagramFixture f;
    f->SetScale(2.0);
    f->HorzBar->SetPosition(50);
    TTkActivityBox* a = f->AddActivity(0, 0, 100, 100);
    TTkActivityBox* b = f->AddActivity(0, 0, 100, 100);
    // The places are set through the fields because AddActivity would map them through scale and
    // origin. The centres are then (150, 150) and (550, 150), with the midpoint (350, 150) between
    // them. The new element gets its top-left corner there, not its centre.
    a->Left = 100;
    a->Top = 100;
    b->Left = 500;
    b->Top = 100;
    TTkConnector* c = f->AddConnector(a, b, true);
    std::vector<TTkConnector*> destroyed;
    f->OnConnectorDestroy = [&](TTkSender, TTkConnector* x) { destroyed.push_back(x); };
    TTkObject* o = f->InsertObject(c, kind);
    // An unknown kind must leave the connector in place and raise no event.
    if (kind == 4) {
      EXPECT_EQ(o, nullptr);
      EXPECT_EQ(f->GetConnectorCount(), 1);
      EXPECT_TRUE(destroyed.empty());
      continue;
    }
    ASSERT_NE(o, nullptr) << kind;
    EXPECT_EQ(o->Left, 350) << kind;  // the midpoint (350, 150) in diagram units
    EXPECT_EQ(o->Top, 150) << kind;
    EXPECT_EQ(destroyed.back(), c) << kind;
    for (TTkConnector* n : f->FConnectors.Vector()) EXPECT_FALSE(n->ArrowInd);
    if (kind == 1) {
      EXPECT_NE(dynamic_cast<TTkActivityBox*>(o), nullptr);
      EXPECT_TRUE(static_cast<TTkActivityBox*>(o)->ShowAttr);
      EXPECT_EQ(f->GetConnectorCount(), 2);
    } else if (kind == 2) {
      ASSERT_NE(dynamic_cast<TTkDecisionBox*>(o), nullptr);
      ASSERT_EQ(f->GetSyncLineCount(), 1);
      TTkSyncLine* sync = f->GetSyncLines(0);
      // from -> decision, decision -> sync (straight and bent), sync -> target
      ASSERT_EQ(f->GetConnectorCount(), 4);
      // Two connectors run from the decision box to the sync line. The bent one is recognised by
      // its three vertices; its bend lies 20 units right of and below the middle between both
      // centres, which keeps it apart from the straight one.
      int bent = 0;
      for (TTkConnector* n : f->FConnectors.Vector()) {
        if (n->FromObj == o && n->ToObj == sync && n->Vertices.size() == 3) {
          ++bent;
          const platform::TPoint mid{(o->Left + o->Width / 2 + sync->Left + sync->Width / 2) / 2,
                           (o->Top + o->Height / 2 + sync->Top + sync->Height / 2) / 2};
          EXPECT_EQ(n->Vertices[1]->X, mid.X + 20);
          EXPECT_EQ(n->Vertices[1]->Y, mid.Y + 20);
        }
      }
      EXPECT_EQ(bent, 1);
    } else {
      EXPECT_NE(dynamic_cast<TTkSyncLine*>(o), nullptr);
      EXPECT_EQ(o->Width, 100);
      EXPECT_EQ(f->GetConnectorCount(), 2);
    }
  }
}

TEST(DiagramShell, ScrollingToAnElementCentresAndFlashesIt) {
  // The dialog service is declared before the scope that installs it, so it is destroyed after it.
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scope(dialogs);
  TDiagramFixture f;
  EXPECT_FALSE(f->ScrollToObject(nullptr));
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, platform::Cp1251FromUtf8(u8"не указан объект для позиционирования"));

  TTkActivityBox* box = f->AddActivity(0, 0, 100, 100);
  box->Left = 700;
  box->Top = 500;
  EXPECT_TRUE(f->ScrollToObject(box));
  // The element's top-left corner, not its centre, is brought to the middle of the view. In a
  // paint box 800 wide the bar would stand at 700 - 400 = 300.
  EXPECT_EQ(f->HorzBar->Position(), 700 - f->PaintBox->width() / 2);
  EXPECT_EQ(f->VertBar->Position(), 500 - f->PaintBox->height() / 2);
  EXPECT_EQ(f->Origin.X, f->HorzBar->Position());
  EXPECT_TRUE(box->Selected);
  // Returns at once; the flash runs on the timer in three phases and ends.
  EXPECT_TRUE(f->BlinkState.Active);
  EXPECT_EQ(f->BlinkState.Phase, 0);
  // Shown inverted by the paint box: the black outline turns white on the screen, not in the bitmap.
  const platform::TRect shape = f->BlinkState.Shape;
  const QPoint onOutline(shape.Left + 5, shape.Top);
  EXPECT_TRUE(IsBlack(f->Bitmap.pixelColor(onOutline)));
  EXPECT_TRUE(IsWhite(f->PaintBox->grab().toImage().pixelColor(onOutline)));
  std::vector<int> phases{f->BlinkState.Phase};
  // The wait is limited to 300 rounds of 10 ms, about three seconds, so a timer that stops fails
  // the test instead of hanging it. The phase is read after each wait, which also catches the
  // final value 3, set when the flash is already inactive.
  for (int i = 0; i < 300 && f->BlinkState.Active; ++i) {
    QTest::qWait(10);
    if (f->BlinkState.Phase != phases.back()) phases.push_back(f->BlinkState.Phase);
  }
  EXPECT_FALSE(f->BlinkState.Active);
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(IsBlack(f->PaintBox->grab().toImage().pixelColor(onOutline)));

  TTkConnector* c = f->AddConnector(box, box, false);
  EXPECT_FALSE(f->ScrollToObject(c));
}

TEST(DiagramShell, ColourSettersRedrawOnce) {
  TDiagramFixture f;
  using Setter = void (TTkDiagram::*)(platform::TColor);
  for (Setter s : {&TTkDiagram::SetDiagramTextColor, &TTkDiagram::SetBorderColor, &TTkDiagram::SetConnectorColor,
                   &TTkDiagram::SetSelectionColor}) {
    // The count is read anew for each setter, so redraws caused by the earlier ones do not matter.
    const int before = f->DrawCount;
    ((*f).*s)(platform::clRed);
    EXPECT_EQ(f->DrawCount, before + 1);
  }
  EXPECT_EQ(f->BorderColor, platform::clRed);
  EXPECT_EQ(f->SelectionColor, platform::clRed);
}

// GetDiagSize is more than a query: it also clears the selection, so a caller cannot rely on the
// selection afterwards.
TEST(DiagramShell, EmptyDiagramHasADefaultSizeAndClearsTheSelection) {
  TDiagramFixture f;
  const platform::TRect r = f->GetDiagSize();
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Right, 100);
  EXPECT_EQ(r.Bottom, 100);
  TTkActivityBox* box = f->AddActivity(0, 0, 50, 40);
  box->Left = 20;
  box->Top = 30;
  box->SetSelected(true);
  TTkActivityBox* other = f->AddActivity(500, 400, 10, 10);
  TTkConnector* c = f->AddConnector(box, other, false);
  c->AddVertex(700, 5, 1, nullptr);
  const platform::TRect s = f->GetDiagSize();
  EXPECT_FALSE(box->Selected);
  // Each side comes from a different element: left 20 from the first box, top 5 and right 700 from
  // the bend point, bottom 400 + 10 = 410 from the second box. Bend points therefore count towards
  // the size.
  EXPECT_EQ(s.Left, 20);
  EXPECT_EQ(s.Top, 5);
  EXPECT_EQ(s.Right, 700);
  EXPECT_EQ(s.Bottom, 410);
}

// Drags over the paint box reach the host's events with the control as Sender and the dragged object as source.
TEST(DiagramShell, DragsOverThePaintBoxAreForwarded) {
  TDiagramFixture f;
  // Only the address of this variable matters; it serves as the identity of the dragged object.
  int source = 0;
  std::vector<TDragState> states;
  QPoint dropped;
  void* droppedSource = nullptr;
  f->SetOnTTkDragOver([&](TTkSender Sender, void* Source, int X, int Y, TDragState State, bool& Accept) {
    EXPECT_EQ(Sender, f.D.get());
    EXPECT_EQ(Source, &source);
    states.push_back(State);
    // The host's answer decides whether the Qt event is accepted: (40, 50) passes, (5, 5) is
    // refused.
    Accept = X > 10 && Y > 10;
  });
  f->SetOnTTkDragDrop([&](TTkSender, void* Source, int X, int Y) {
    droppedSource = Source;
    dropped = QPoint(X, Y);
  });
  // The events below take only a bare pointer to the data, so it must live until the last one has
  // been sent.
  auto data = platform::MakeObjectDragData(&source);
  QDragEnterEvent enter(QPoint(40, 50), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f->PaintBox, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent refused(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f->PaintBox, &refused);
  EXPECT_FALSE(refused.isAccepted());
  QDropEvent drop(QPointF(60, 70), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f->PaintBox, &drop);
  // The drop adds no state of its own: it reaches the host through the drop handler alone.
  EXPECT_EQ(states, (std::vector<TDragState>{dsDragEnter, dsDragMove}));
  EXPECT_EQ(droppedSource, &source);
  EXPECT_EQ(dropped, QPoint(60, 70));
}

// Moving the origin to a negative place shifts the contents by the opposite amount. The box goes
// from (100, 100) to (130, 120) and the bend from (40, 60) to (70, 80), while the titled box and
// the area keep their places.
TEST(DiagramShell, RebasingMovesBoxesPointsAndBendsButNotTheOverlays) {
  TDiagramFixture f;
  TTkActivityBox* box = f->AddActivity(100, 100, 50, 50);
  TTkStartPoint* start = f->AddStartPoint(10, 10);
  TTkTitledBox* titled = f->AddTitledBox(300, 300, 100, 100, "T", platform::clYellow);
  TTkArea* area = f->AddAreaNote(200, 200, 50, 50, platform::clRed, asRect);
  TTkConnector* c = f->AddConnector(start, box, false);
  c->AddVertex(40, 60, 1, nullptr);
  f->UpdateDiagramCoords(-30, -20);  // from origin (0, 0): everything it moves shifts by (30, 20)
  EXPECT_EQ(box->Left, 130);
  EXPECT_EQ(box->Top, 120);
  EXPECT_EQ(start->Left, 40);
  EXPECT_EQ(c->Vertices[1]->X, 70);
  EXPECT_EQ(c->Vertices[1]->Y, 80);
  EXPECT_EQ(titled->Left, 300);
  EXPECT_EQ(area->Top, 200);
  EXPECT_EQ(f->Origin.X, -30);
}

}  // namespace
