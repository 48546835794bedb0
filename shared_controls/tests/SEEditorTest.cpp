// The structure-diagram editor: heights, positions and drawing of small diagrams, expand and collapse by real
// clicks, selection, activation, the element setters' looks, data references, moves, the tree view, the context
// popup, drops and the create-content release.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "Platform_Drag.h"
#include "Platform_Text.h"
#include "SEUnit.h"

namespace {

// Builds small element trees in a TSEEditor and checks the layout, looks and events they produce.
// Most tests use the Diagram fixture: Add creates elements through Editor.Elements(),
// Editor.Update lays them out, and positions, heights and connectors are then compared with exact
// pixel numbers. Input comes from QTest clicks on the buttons or from Mouse, which sends one event
// straight to a chosen widget. The handlers installed in SetUp record selection and activation in
// Events, in the order they happen. Pictures gives each index its own hue, so a pixel of an icon
// tells which picture it shows.
TImageList Pictures(int hueShift) {
  TImageList l;
  l.Width = l.Height = 16;
  for (int i = 0; i < 16; ++i) {
    QImage img(16, 16, QImage::Format_ARGB32);
    // The highest index, 15, gives hue 345, so no hue repeats within a list. With the shift of
    // 180, picture 12 has hue 96 in Small against 276 in Images.
    img.fill(QColor::fromHsv((i * 23 + hueShift) % 360, 200, 220));
    l.Pictures.push_back(img);
  }
  return l;
}

void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier,
           QPoint at = {4, 4}) {
  // A release reports no button held; a press and a move report the given one, so a run of moves
  // reads as a drag.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                held, mods);
  QApplication::sendEvent(w, &e);
}

struct Diagram : ::testing::Test {
  // Declared before the editor, which is given pointers to both lists, so they are destroyed after
  // it.
  TImageList Images = Pictures(0), Small = Pictures(180);
  // The screen size is passed in, so the layout does not depend on the display the tests run on.
  TSEEditor Editor{nullptr, QSize(1280, 1024)};
  // Only the addresses matter: they stand as the identity of an element's data. Tests pick from
  // the first 32 by index, and Add hands out the other 32.
  int Data[64] = {};
  std::vector<std::string> Events;

  void SetUp() override {
    Editor.SetImages(&Images);
    Editor.SetSmallImages(&Small);
    Editor.resize(700, 400);
    Editor.OnSelectElement = [this](TSEEditor*, TSEElement* e) { Events.push_back("select " + e->Caption); };
    Editor.OnActivateElement = [this](TSEEditor*, TSEElement* e) { Events.push_back("activate " + e->Caption); };
    Editor.show();
  }
  TSEElement* Add(TSEElement* parent, TSEElementType type, const std::string& caption, int data = -1) {
    static int next = 0;
    // Without a data index, each call takes the next address from 32 to 63. The counter is static
    // and wraps after 32 calls, so one editor holding more such elements would meet an address
    // already in use. Returns null when AddChild refuses.
    TSEElement* e = Editor.Elements()->AddChild(parent, type, data >= 0 ? &Data[data] : &Data[32 + next++ % 32]);
    if (e) e->SetProperty_Caption(caption);
    return e;
  }
  static QPoint BoxAt(const TSEElement* e) { return e->Box->pos(); }
  void Shot(const char* name) {
    QDir().mkpath(QDir::currentPath() + "/screenshots");
    Editor.grab().save(QDir::currentPath() + "/screenshots/" + name);
  }
};

TEST(DiagramCanvas, SizeFromTheScreen) {
  EXPECT_EQ(SECanvasSize(QSize(1280, 1024)), QSize(1920, 1024));
  EXPECT_EQ(SECanvasSize(QSize(1024, 768)), QSize(1536, 768));
  // The canvas is one and a half times the screen width, rounded down (1365 gives 2047), but only
  // from 1024 up. A width of 1023 gets the fixed 1200, not 1534.
  EXPECT_EQ(SECanvasSize(QSize(1023, 768)), QSize(1200, 768));
  EXPECT_EQ(SECanvasSize(QSize(1365, 700)), QSize(2047, 700));
  TSEEditor editor(nullptr, QSize(800, 600));
  EXPECT_EQ(editor.Canvas()->size(), QSize(1200, 600));
  EXPECT_EQ(editor.Canvas()->pos(), QPoint(3, 3));
}

TEST_F(Diagram, SectionWithTwoDocuments) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* d1 = Add(root, seDocument, "doc1");
  TSEElement* d2 = Add(root, seDocument, "doc2");
  Editor.Update();
  // The root sits at (16, 2) and each row is 30 high. A document that is the first child is set 81
  // to the right, 16 + 81 = 97, while the later one is set only 15 in, at 31.
  EXPECT_EQ(QPoint(d1->X, d1->Y), QPoint(97, 32));
  // A box lies 2 below its element's Y.
  EXPECT_EQ(BoxAt(d1), QPoint(97, 34));
  EXPECT_EQ(d1->ConnectorIndex, 2);
  EXPECT_EQ(d1->Connector->pos(), QPoint(66, 27));
  EXPECT_EQ(QPoint(d2->X, d2->Y), QPoint(31, 62));
  EXPECT_EQ(d2->ConnectorIndex, 1);
  EXPECT_EQ(d2->Connector->pos(), QPoint(12, 59));
  // Three rows of 30: the root's own and one for each document.
  EXPECT_EQ(root->Height, 90);
  EXPECT_EQ(root->ConnectorIndex, 0);
  EXPECT_EQ(root->Connector->pos(), QPoint(16 - 24, 2 - 3));
  ASSERT_TRUE(root->VLine);
  EXPECT_EQ(root->VLine->geometry(), QRect(22, 28, 2, 48));
  EXPECT_EQ(root->ButtonPicture(), 10);
  EXPECT_EQ(Editor.TotalHeight, 90);
  // The canvas is 200 higher than the diagram: 90 + 200.
  EXPECT_EQ(Editor.Canvas()->height(), 290);
  EXPECT_EQ(root->Box->size(), QSize(304, 24));
  Shot("diagram_expanded.png");
}

TEST_F(Diagram, OnlyChildDocumentAndCatalogueQuestionMark) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* only = Add(root, seDocument, "only");
  TSEElement* cat = Add(root, seCatalog, "cat");
  TSEElement* q = Add(cat, seQMark, "q");
  TSEElement* inQ = Add(q, seDocument, "in q");
  Editor.Update();
  EXPECT_EQ(only->X, root->X + 81);
  EXPECT_EQ(q->X, cat->X + 81);
  // Children of a question mark are set in by 66 instead of 81.
  EXPECT_EQ(inQ->X, q->X + 66);
  EXPECT_EQ(q->Box->size(), QSize(50, 24));
  cat->StackFirstChild = true;
  Editor.Update();
  // StackFirstChild places the first child at the 15 offset that later children get.
  EXPECT_EQ(q->X, cat->X + 15);
  // A section whose only child is a document: no line, button picture 9 (13 when system).
  root->Elements->Delete(cat);
  Editor.Update();
  EXPECT_FALSE(root->VLine);
  EXPECT_EQ(root->ButtonPicture(), 9);
  root->SetProperty_IsSystem(true);
  Editor.Update();
  EXPECT_EQ(root->ButtonPicture(), 13);
  EXPECT_EQ(root->BoxColor(), 0x00F8F8F8);
}

TEST_F(Diagram, PlusNodeAndSwitcher) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* plus = Add(root, sePlus, "");
  TSEElement* a = Add(plus, seDocument, "a");
  TSEElement* b = Add(plus, seDocument, "b");
  TSEElement* sw = Add(root, seSwitcher, "");
  TSEElement* s1 = Add(sw, seSection, "s1");
  TSEElement* s2 = Add(sw, seSection, "s2");
  Editor.Update();
  // A plus node takes no row of its own: its first child is on the row right below the root, at Y
  // 32, and both its documents share the same X.
  EXPECT_EQ(QPoint(a->X, a->Y), QPoint(97, 32));
  EXPECT_EQ(QPoint(b->X, b->Y), QPoint(97, 62));
  EXPECT_EQ(a->ConnectorIndex, 0);
  EXPECT_EQ(a->Connector->pos(), QPoint(73, 29));
  EXPECT_EQ(b->ConnectorIndex, 1);
  EXPECT_EQ(b->Connector->pos(), QPoint(78, 59));
  ASSERT_TRUE(plus->VLine);
  EXPECT_EQ(plus->VLine->geometry(), QRect(88, 44, 2, 30));
  EXPECT_EQ(plus->Height, 60);  // first child: no +2
  // The switcher follows: 2 more as a later child, its box as high as its height - 8.
  EXPECT_EQ(sw->Height, 62);
  EXPECT_EQ(QPoint(sw->X, sw->Y), QPoint(31, 92));
  EXPECT_EQ(sw->Box->size(), QSize(13, 54));
  EXPECT_EQ(QPoint(s1->X, s1->Y), QPoint(60, 92));
  // Sections in a switcher have their connector 24 left of and 3 above their own position, the
  // same offset as the root's.
  EXPECT_EQ(s2->Connector->pos(), QPoint(60 - 24, 122 - 3));
  EXPECT_FALSE(sw->VLine);
  // The root's row of 30, the plus node's two rows, and the switcher's two rows with its 2 extra:
  // 152 in all.
  EXPECT_EQ(root->Height, 30 + 60 + 62);
}

TEST_F(Diagram, RealClickOnTheButtonCollapsesAndExpands) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* sub = Add(root, seSection, "sub");
  TSEElement* d1 = Add(sub, seDocument, "d1");
  Add(sub, seDocument, "d2");
  Editor.Update();
  EXPECT_EQ(root->Height, 120);
  QTest::mouseClick(sub->Button, Qt::LeftButton);
  // Children of a collapsed element are not destroyed; their widgets are parked off the canvas at
  // (-200, -200) until it expands again.
  EXPECT_EQ(BoxAt(d1), QPoint(-200, -200));
  EXPECT_EQ(d1->Connector->pos(), QPoint(-200, -200));
  EXPECT_EQ(sub->Height, 30);
  EXPECT_EQ(sub->ButtonPicture(), 9);
  EXPECT_FALSE(sub->Expanded);
  EXPECT_FALSE(sub->VLine);
  EXPECT_EQ(root->Height, 60);
  Shot("diagram_collapsed.png");
  QTest::mouseClick(sub->Button, Qt::LeftButton);
  EXPECT_TRUE(sub->Expanded);
  EXPECT_EQ(sub->ButtonPicture(), 10);
  EXPECT_EQ(BoxAt(d1), QPoint(d1->X, d1->Y + 2));
  EXPECT_EQ(root->Height, 120);
  EXPECT_TRUE(Events.empty());  // a container with children toggles, raises nothing
  // Collapse and free: children gone, their data free again.
  sub->CollapseAndFreeChildren();
  EXPECT_EQ(sub->Count(), 0);
  // This count covers the whole tree, so the root and sub remain. The pointer d1 is dangling from
  // here on.
  EXPECT_EQ(Editor.Elements()->Count(), 2);
  EXPECT_EQ(sub->Height, 30);
}

TEST_F(Diagram, ActivationAndSelectionByMouse) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* d1 = Add(root, seDocument, "d1");
  TSEElement* d2 = Add(root, seDocument, "d2");
  TSEElement* plus = Add(root, sePlus, "plus");
  Add(plus, seDocument, "p1");
  TSEElement* empty = Add(root, seSection, "empty");
  Editor.Update();
  QTest::mouseClick(d1->Button, Qt::LeftButton);  // a document's button selects on press, then activates
  // A double-click event sent by itself activates without selecting, so d1 is still the selected
  // element below.
  Mouse(d2->Label, QEvent::MouseButtonDblClick, Qt::LeftButton);
  QTest::mouseClick(empty->Button, Qt::LeftButton);  // a container without children activates
  EXPECT_EQ(Events, (std::vector<std::string>{"select d1", "activate d1", "activate d2", "activate empty"}));
  Events.clear();

  EXPECT_EQ(Editor.Selected, d1);
  EXPECT_EQ(d1->FrameBrush(), platform::clSilver);
  // The selected element is painted silver, and the editor keeps its own colour here to put back
  // when the selection moves.
  EXPECT_EQ(Editor.SelectedColor, 0x00DBFFD9);
  Mouse(d2->Frame, QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_EQ(Editor.Selected, d2);
  EXPECT_EQ(d1->FrameBrush(), 0x00DBFFD9);  // its colour back
  EXPECT_EQ(d1->LabelColor(), 0x00DBFFD9);
  EXPECT_EQ(d2->LabelColor(), platform::clSilver);
  Mouse(d2->Label, QEvent::MouseButtonPress, Qt::LeftButton);  // already selected
  // A press on a plus node neither selects it nor clears the selection, so d2 stays selected and
  // no event is added.
  Mouse(plus->Frame, QEvent::MouseButtonPress, Qt::LeftButton);  // wide node
  EXPECT_EQ(Events, (std::vector<std::string>{"select d2"}));
  EXPECT_EQ(Editor.Selected, d2);
  // Focus is only required where the platform gives this window any; without an active window
  // focusWidget() is null.
  EXPECT_TRUE(d2->Box->hasFocus() || !QApplication::focusWidget());
  // A freed selected element is no longer selected.
  Editor.Elements()->Delete(d2);
  EXPECT_EQ(Editor.Selected, nullptr);
}

// The element is deleted while its own button is still delivering the click. Its widgets must
// therefore go through deferred deletion, or control would return into a destroyed button.
TEST_F(Diagram, HostDeletesAnElementFromItsOwnEvent) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* d1 = Add(root, seDocument, "d1");
  Add(root, seDocument, "d2");
  Editor.Update();
  Editor.OnActivateElement = [this](TSEEditor*, TSEElement* e) {
    Editor.Elements()->Delete(e);
    Editor.Update();
  };
  QPointer<QToolButton> button = d1->Button;
  QTest::mouseClick(d1->Button, Qt::LeftButton);
  EXPECT_EQ(Editor.Elements()->Count(), 2);
  // Deferred deletions wait for the event loop, so they are flushed by hand before the button is
  // checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(button);
}

TEST_F(Diagram, SetterLooks) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* doc = Add(root, seDocument, "doc");
  TSEElement* cat = Add(root, seCatalog, "cat");
  TSEElement* link = Add(root, seSoftLink, "link");
  Editor.Update();
  root->SetProperty_IsSystem(true);
  root->SetProperty_IsSystem(false);
  Editor.Update();
  // The second update shows that repeating the layout leaves the restored colour and picture as
  // they are.
  Editor.Update();
  EXPECT_EQ(root->BoxColor(), 0x00FFDFDD);
  EXPECT_EQ(root->ButtonPicture(), 10);  // it has a line
  EXPECT_FALSE(root->IsSystem);
  // Selected, the system look goes to the saved colour too.
  Mouse(root->Label, QEvent::MouseButtonPress, Qt::LeftButton);
  root->SetProperty_IsSystem(true);
  EXPECT_EQ(Editor.SelectedColor, 0x00F8F8F8);

  for (TSEElement* e : {root, doc, cat}) {
    e->SetProperty_Decomposed(false);
    EXPECT_EQ(e->FramePen(), platform::clRed) << e->Caption;
    e->SetProperty_Decomposed(true);
    EXPECT_EQ(e->FramePen(), platform::clBlack);
  }
  // A soft link keeps its black frame; only the section, the document and the catalogue above turn
  // red.
  link->SetProperty_Decomposed(false);
  EXPECT_EQ(link->FramePen(), platform::clBlack);
  doc->SetProperty_Darker();
  EXPECT_EQ(doc->BoxColor(), 0x00E8E8E8);

  // Each row holds a setter with the picture list and index expected after true and after false.
  // Switching off the first three leaves small picture 1, while IsCatalog goes back to picture 7
  // of the large list.
  const struct {
    void (TSEElement::*Set)(bool);
    TSEPictureList OnList;
    int On;
    TSEPictureList OffList;
    int Off;
  } flags[] = {{&TSEElement::SetProperty_IsModel, seSmallImages, 12, seSmallImages, 1},
               {&TSEElement::SetProperty_IsSchema, seSmallImages, 11, seSmallImages, 1},
               {&TSEElement::SetProperty_IsCID, seSmallImages, 13, seSmallImages, 1},
               {&TSEElement::SetProperty_IsCatalog, seSmallImages, 14, seImages, 7}};
  for (const auto& f : flags) {
    (doc->*f.Set)(true);
    EXPECT_EQ(doc->ButtonList(), f.OnList);
    EXPECT_EQ(doc->ButtonPicture(), f.On);
    // The icon's centre pixel is compared with the picture itself, which proves that the widget
    // was repainted and not just that the index changed.
    EXPECT_EQ(doc->Button->icon().pixmap(16, 16).toImage().pixelColor(8, 8),
              (f.OnList == seSmallImages ? Small : Images).Pictures[f.On].pixelColor(8, 8));
    (doc->*f.Set)(false);
    EXPECT_EQ(doc->ButtonList(), f.OffList);
    EXPECT_EQ(doc->ButtonPicture(), f.Off);
  }
  // Without the small list, IsCatalog changes nothing.
  Editor.SetSmallImages(nullptr);
  doc->SetProperty_IsCatalog(true);
  EXPECT_EQ(doc->ButtonPicture(), 7);

  root->SetProperty_Hint("hint");
  EXPECT_EQ(root->Hint(), "hint");
  EXPECT_EQ(root->Label->toolTip(), "hint");
  doc->SetProperty_Caption(std::string(80, 'W'));  // wider than the label: its hint shows the text
  EXPECT_EQ(doc->Label->toolTip().size(), 80);
}

TEST_F(Diagram, TaskAndAttachesGroups) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* doc = Add(root, seDocument, "doc");
  Editor.Update();
  std::vector<std::string> clicks;
  Editor.OnTaskClick = [&](TSEEditor*, TSEElement* e) { clicks.push_back("task " + e->Caption); };
  Editor.OnAttachesClick = [&](TSEEditor*, TSEElement* e) { clicks.push_back("attaches " + e->Caption); };
  root->SetProperty_HasAttaches(true);
  ASSERT_TRUE(root->AttachesPanel);
  // The first group goes 321 right of the root's X of 16. With no task group, the attachments take
  // that place.
  EXPECT_EQ(root->AttachesPanel->geometry(), QRect(16 + 321, 4, 50, 24));
  root->SetProperty_HasTask(true);
  ASSERT_TRUE(root->TaskPanel);
  EXPECT_EQ(root->TaskPanel->geometry(), QRect(16 + 321, 4, 50, 24));
  // The task group claims the first place and pushes the attachments to 388; removing it below
  // moves them back to 321.
  EXPECT_EQ(root->AttachesPanel->pos(), QPoint(16 + 388, 4));
  EXPECT_EQ(root->TaskImage->pos(), QPoint(16 + 321 - 25, 1));
  EXPECT_EQ(root->TaskButton->geometry(), QRect(2, 2, 46, 20));
  doc->SetProperty_HasTask(true);
  doc->SetProperty_HasAttaches(true);  // sections only
  EXPECT_TRUE(doc->TaskPanel);
  EXPECT_FALSE(doc->AttachesPanel);
  QTest::mouseClick(root->TaskButton, Qt::LeftButton);
  QTest::mouseClick(root->AttachesButton, Qt::LeftButton);
  QTest::mouseClick(doc->TaskButton, Qt::LeftButton);
  EXPECT_EQ(clicks, (std::vector<std::string>{"task root", "attaches root", "task doc"}));
  root->SetProperty_HasTask(false);
  EXPECT_FALSE(root->TaskPanel);
  EXPECT_EQ(root->AttachesPanel->pos(), QPoint(16 + 321, 4));
  Shot("diagram_groups.png");
}

TEST_F(Diagram, DataReferences) {
  TSEElement* root = Add(nullptr, seSection, "root", 0);
  // AddChild refuses data that an element of this editor already has, and Add passes the null on.
  EXPECT_FALSE(Add(root, seDocument, "again", 0));
  // A second root is refused although its data is unused.
  EXPECT_FALSE(Editor.Elements()->AddChild(nullptr, seSection, &Data[9]));  // one root
  TSEElements& els = *Editor.Elements();
  EXPECT_TRUE(els.AddChild(root, seDocument, nullptr));
  EXPECT_TRUE(els.AddChild(root, seDocument, nullptr));  // nil never counts as used
  Editor.AllowMultiExistance = true;
  TSEElement* second = Add(root, seDocument, "second", 0);
  ASSERT_TRUE(second);
  // With two elements on the same data, the lookup returns the one added later, not the root.
  EXPECT_EQ(els.FindData(&Data[0]), second);  // the last one
  EXPECT_FALSE(els.Insert(root, seDocument, &Data[0], 0));  // refused always
  TSEElement* first = els.Insert(root, seDocument, &Data[1], 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(root->Child(0), first);
  // An index beyond the end is not refused; the element is appended.
  TSEElement* outOfRange = els.Insert(root, seDocument, &Data[2], 99);
  EXPECT_EQ(root->Child(root->Count() - 1), outOfRange);
  // Freed, the data is free again (once every element with it is gone).
  els.Delete(second);
  Editor.AllowMultiExistance = false;
  // Deleting one of the two elements is not enough, since data counts as used while another
  // element holds it.
  EXPECT_FALSE(els.AddChild(root, seDocument, &Data[0]));  // the root still has it
  els.Delete(first);
  EXPECT_TRUE(els.AddChild(root, seDocument, &Data[1]));
  // A second editor takes the same data.
  TSEEditor other(nullptr, QSize(800, 600));
  // Use of data is tracked per editor, so the first editor's root does not block this one.
  EXPECT_TRUE(other.Elements()->AddChild(nullptr, seSection, &Data[0]));
  els.Clear();
  EXPECT_EQ(els.Count(), 0);
  // Clearing removes the root too, so both the place of the root and its data can be taken again.
  EXPECT_TRUE(els.AddChild(nullptr, seSection, &Data[0]));
}

TEST_F(Diagram, MovesAndOrder) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* a = Add(root, seSection, "a");
  TSEElement* b = Add(root, seSection, "b");
  TSEElement* a1 = Add(a, seDocument, "a1");
  TSEElement* deep = Add(a1, seSwitcher, "deep");
  // The three moves of a would each make a loop in the tree: under its child, its grandchild and
  // itself. They are ignored without an error, as the parents checked below show.
  a->SetProperty_Parent(a1);  // under its own descendant
  a->SetProperty_Parent(deep);
  a->SetProperty_Parent(a);
  root->SetProperty_Parent(a);  // the root has no parent
  TSEEditor other(nullptr, QSize(800, 600));
  TSEElement* foreign = other.Elements()->AddChild(nullptr, seSection, nullptr);
  a1->SetProperty_Parent(foreign);  // not of this editor
  EXPECT_EQ(a->ParentElement, root);
  EXPECT_EQ(a1->ParentElement, a);
  a1->SetProperty_Parent(b);
  EXPECT_EQ(a1->ParentElement, b);
  EXPECT_EQ(b->Child(0), a1);
  EXPECT_EQ(a->Count(), 0);

  TSEElement* c = Add(root, seSection, "c");
  EXPECT_EQ(c->GetProperty_Index(), 2);
  c->SetProperty_Index(0);
  EXPECT_EQ(root->Child(0), c);
  // With three children only 0 to 2 are valid. Other values are ignored rather than clamped, so c
  // stays first.
  for (int bad : {-1, 3, 100}) c->SetProperty_Index(bad);
  // A bad source or a bad target index makes the whole call do nothing.
  root->Reorder(5, 0);
  root->Reorder(0, -2);
  EXPECT_EQ(root->Child(0), c);
  root->Reorder(0, 2);
  EXPECT_EQ(root->Child(2), c);
  EXPECT_EQ(root->GetProperty_Index(), 0);
  Editor.Update();
  // Having moved, a1 is the first child of b, and the layout gives it the 81 offset from its new
  // parent.
  EXPECT_EQ(a1->X, b->X + 81);
}

TEST_F(Diagram, TreeView) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* plus = Add(root, sePlus, "");
  TSEElement* d1 = Add(plus, seDocument, "d1");
  TSEElement* sw = Add(plus, seSwitcher, "");
  TSEElement* link = Add(sw, seSoftLink, "link");
  TSEElement* cat = Add(root, seCatalog, "cat");
  Editor.ShowTreeView();
  EXPECT_TRUE(Editor.TreeForm()->isVisible());
  // The tree widget itself moves into the separate form; closing the form hands it back to the
  // editor, emptied, and the elements' Node pointers become null.
  EXPECT_EQ(Editor.TreeView()->window(), Editor.TreeForm());
  ASSERT_EQ(Editor.TreeView()->topLevelItemCount(), 1);
  QTreeWidgetItem* top = Editor.TreeView()->topLevelItem(0);
  EXPECT_EQ(top, root->Node);
  ASSERT_EQ(top->childCount(), 3);  // node elements add no node: their children hang on the root
  EXPECT_EQ(top->child(0), d1->Node);
  EXPECT_EQ(top->child(1), link->Node);
  EXPECT_EQ(top->child(2), cat->Node);
  EXPECT_FALSE(plus->Node);
  EXPECT_TRUE(top->isExpanded());
  EXPECT_EQ(top->data(0, Qt::UserRole + 1).toInt(), 0);
  EXPECT_EQ(d1->Node->data(0, Qt::UserRole + 1).toInt(), 1);
  EXPECT_EQ(link->Node->data(0, Qt::UserRole + 1).toInt(), 2);
  // The node carries the element's data pointer as an integer under UserRole; the role after it
  // held 0 for the section, 1 for the document and 2 for the soft link.
  EXPECT_EQ(d1->Node->data(0, Qt::UserRole).value<quintptr>(), reinterpret_cast<quintptr>(d1->Data));
  d1->SetProperty_Caption(platform::Cp1251FromUtf8(u8"Новое имя"));
  // The new caption reaches the node at once, without an update, converted from Windows-1251 to
  // Unicode.
  EXPECT_EQ(d1->Node->text(0), QString::fromUtf8("Новое имя"));
  // An update while the window shows rebuilds the tree.
  Add(root, seDocument, "late");
  Editor.Update();
  // The rebuild makes the earlier item pointers stale, so top is fetched again before it is used.
  EXPECT_EQ(top = Editor.TreeView()->topLevelItem(0), root->Node);
  EXPECT_EQ(top->childCount(), 4);
  Editor.TreeForm()->close();
  EXPECT_FALSE(Editor.TreeForm()->isVisible());
  EXPECT_EQ(Editor.TreeView()->parentWidget(), &Editor);
  EXPECT_EQ(Editor.TreeView()->topLevelItemCount(), 0);
  EXPECT_FALSE(root->Node);

  // The short view shows the same tree inside the editor, filling its whole area and following its
  // size.
  Editor.SetShortView(true);
  EXPECT_TRUE(Editor.TreeView()->isVisible());
  Editor.resize(500, 300);
  EXPECT_EQ(Editor.TreeView()->geometry(), QRect(0, 0, 500, 300));
  EXPECT_EQ(Editor.TreeView()->topLevelItemCount(), 1);
  Editor.SetShortView(false);
  EXPECT_FALSE(Editor.TreeView()->isVisible());
  EXPECT_EQ(Editor.TreeView()->topLevelItemCount(), 0);
}

TEST_F(Diagram, PopupDropsAndCreateContent) {
  TSEElement* root = Add(nullptr, seSection, "root");
  TSEElement* doc = Add(root, seDocument, "doc");
  TSEElement* plus = Add(root, sePlus, "plus");
  Editor.Update();
  QMenu menu;
  menu.addAction("x");
  Editor.PopupMenu = &menu;
  std::vector<std::string> seen;
  Editor.OnPopup = [&](TSEEditor*, TSEElement* e) {
    // Records whether the menu is already up: OnPopup must run first, so that the host can still
    // adapt the menu to the element.
    seen.push_back("popup " + e->Caption + (menu.isVisible() ? " menu shown" : " menu hidden"));
  };
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4), doc->Label->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(doc->Label, &request);
  EXPECT_TRUE(request.isAccepted());
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  QContextMenuEvent onNode(QContextMenuEvent::Mouse, QPoint(4, 4), plus->Frame->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(plus->Frame, &onNode);
  EXPECT_TRUE(onNode.isAccepted());  // handled, but no popup for a node
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(seen, (std::vector<std::string>{"popup doc menu hidden"}));

  // Drops: the helper's source reaches the events; Accept starts False.
  int dragged = 42;
  bool acceptIt = false;
  std::vector<std::string> drops;
  Editor.OnDragArrived = [&](TSEEditor*, void* source, TSEElement* e, bool& accept) {
    drops.push_back(std::string("over ") + e->Caption + (accept ? " true" : " false"));
    EXPECT_EQ(source, &dragged);
    accept = acceptIt;
  };
  Editor.OnDragDropped = [&](TSEEditor*, void* source, TSEElement* e) {
    EXPECT_EQ(source, &dragged);
    drops.push_back("dropped on " + e->Caption);
  };
  // The drag events below keep only the bare pointer, so this object has to live until the last of
  // them is sent.
  auto data = platform::MakeObjectDragData(&dragged);
  QDragEnterEvent refused(QPoint(30, 8), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(doc->Box, &refused);
  EXPECT_FALSE(refused.isAccepted());
  acceptIt = true;
  QDragEnterEvent entered(QPoint(30, 8), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(doc->Box, &entered);
  EXPECT_TRUE(entered.isAccepted());
  QDragMoveEvent over(QPoint(30, 8), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(doc->Box, &over);
  EXPECT_TRUE(over.isAccepted());
  QDropEvent drop(QPointF(30, 8), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(doc->Box, &drop);
  QMimeData plain;
  plain.setText("not ours");
  QDragMoveEvent foreign(QPoint(30, 8), Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
  // Data without an object source is refused before OnDragArrived is called, so the list below
  // gains no entry from it.
  QApplication::sendEvent(doc->Box, &foreign);
  EXPECT_FALSE(foreign.isAccepted());
  // Three arrivals come from the refused enter, the accepted enter and the move. Each starts with
  // false, even after an accepted one; the drop then adds the last entry.
  EXPECT_EQ(drops,
            (std::vector<std::string>{"over doc false", "over doc false", "over doc false", "dropped on doc"}));
  EXPECT_FALSE(plus->Box->acceptDrops());

  // The right release with Ctrl, Alt and Shift.
  std::vector<std::string> created;
  Editor.OnCreateContent = [&](TSEEditor*, TSEElement* e) { created.push_back(e->Caption); };
  const auto all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  Mouse(doc->Label, QEvent::MouseButtonRelease, Qt::RightButton, all);
  Mouse(doc->Label, QEvent::MouseButtonRelease, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
  Mouse(doc->Label, QEvent::MouseButtonRelease, Qt::LeftButton, all);
  // Unlike the popup, this gesture also works on a plus node. The two calls before it fail for
  // want of Shift and for the wrong button.
  Mouse(plus->Frame, QEvent::MouseButtonRelease, Qt::RightButton, all);
  EXPECT_EQ(created, (std::vector<std::string>{"doc", "plus"}));
}

TEST(DragHelper, SourceOnlyFromInProcessData) {
  int object = 0;
  auto data = platform::MakeObjectDragData(&object);
  EXPECT_EQ(platform::DragSourceOf(data.get()), &object);
  EXPECT_TRUE(data->hasFormat(platform::ObjectDragMimeType));
  QMimeData copy;  // the same type, as another process would hand it over
  // The copy has the same format and bytes, yet yields no source: a pointer value from another
  // process would mean nothing here.
  copy.setData(platform::ObjectDragMimeType, data->data(platform::ObjectDragMimeType));
  EXPECT_EQ(platform::DragSourceOf(&copy), nullptr);
  EXPECT_EQ(platform::DragSourceOf(nullptr), nullptr);
  // The tree view drags itself through the helper.
  TSEEditor editor(nullptr, QSize(800, 600));
  TSEElement* root = editor.Elements()->AddChild(nullptr, seSection, nullptr);
  root->SetProperty_Caption("root");
  editor.SetShortView(true);
  void* started = nullptr;
  // The replacement runner notes the source and returns at once, whereas a real drag would block
  // the test in its own event loop.
  auto previous = platform::SetObjectDragRunner([&](QWidget*, std::unique_ptr<platform::TObjectDragData> d) {
    started = d->Source();
    return Qt::IgnoreAction;
  });
  editor.show();
  QWidget* viewport = editor.TreeView()->viewport();
  const QPoint at = editor.TreeView()->visualItemRect(editor.TreeView()->topLevelItem(0)).center();
  Mouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::NoModifier, at);
  // The moves reach 40 pixels from the press, well past Qt's default start distance of 10, so the
  // view begins a drag.
  for (int i = 1; i <= 4; ++i)
    Mouse(viewport, QEvent::MouseMove, Qt::LeftButton, Qt::NoModifier, at + QPoint(10 * i, 0));
  Mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 0));
  // The runner is shared by the whole process and this one captures a local variable, so the
  // earlier one is put back before the test ends.
  platform::SetObjectDragRunner(previous);
  EXPECT_EQ(started, editor.TreeView());
}

}  // namespace
