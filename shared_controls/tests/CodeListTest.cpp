// The value lists of the code editor: what is offered by the values already chosen, the captions, picking with keys
// and the mouse, the host's values and their owner, the popup's size and place, extended mode with its docked list
// and description, and a screenshot of it.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QScreen>
#include <stdexcept>

#include "EditorFixture.h"
#include "ObservedExceptions.h"
#include "Platform_QtText.h"

using namespace kavr_test;

namespace {

// fc's first value goes with a1 and b1 together; its second has no id. fe has no values. fg's only value and both
// of fh's go with a2.
const char* const kListXml = R"(<c><realization id="r">
  <field id="fa" fieldid="A" fieldmask="XX"><values>
    <value id="a1" fixvalue="01" namer="One" descriptionr="The first"/><value id="a2" fixvalue="02" namer="Two"/></values></field>
  <field id="fb" fieldid="B" fieldmask="XX"><values><value id="b1" fixvalue="11" namer="Eleven"/></values></field>
  <field id="fc" fieldid="C" fieldmask="XX"><values>
    <value id="c1" fixvalue="21" namer="Both"><valueref ref="a1"/><valueref ref="b1"/></value>
    <value fixvalue="22" namer="Literal"/></values></field>
  <field id="fe" fieldid="E" fieldmask="XX"/>
  <field id="fg" fieldid="G" fieldmask="XX"><values><value id="g1" fixvalue="31"><valueref ref="a2"/></value></values></field>
  <field id="fh" fieldid="H" fieldmask="XX"><values>
    <value id="h1" fixvalue="41"><valueref ref="a2"/></value><value id="h2" fixvalue="42"><valueref ref="a2"/></value></values></field>
</realization>
<field id="b1"/></c>)";

// Builds a value that belongs to no field, as a host hands it over: without a parent its hint
// cannot find a mask by itself. An empty id leaves the attribute out, which makes a pick of the
// value a literal instead of a reference.
std::unique_ptr<TXMLElement> HostValue(const char* id, const char* fix) {
  auto e = std::make_unique<TXMLElement>();
  e->SetFElementName("value");
  if (*id) e->SetFAttr("id", id);
  e->SetFAttr("fixvalue", fix);
  e->SetFAttr("namer", "Host");
  e->SetFAttr("descriptionr", std::string("Host value ") + fix);
  return e;
}

}  // namespace

// Drives the lists through key and mouse events sent to the widgets, and reads the result back
// from the popup and from the field states. The popup is asked for anew through the editor in each
// helper, so no test keeps a pointer to it.
class ListTest : public EditorTest {
 protected:
  TCodePopupForm* Popup() const { return editor_->PopupForm(); }
  TValuesListView* List() const { return Popup()->ValuesListView; }
  // The list's first-column texts.
  std::vector<std::string> Items() const {
    // Reads the elements behind the rows rather than the cells, so a wrong filter or order shows
    // up whatever the cells display. A popup with a caption alone gives an empty vector.
    std::vector<std::string> out;
    for (int i = 0; i < Popup()->ItemCount(); ++i) out.push_back(Popup()->ItemElement(i)->GetFAttr("fixvalue"));
    return out;
  }
  void OpenList(TKavrCodeEdit* edit) {
    // The key goes to the field, not to the popup, so this covers the field's own key handling
    // too. Events queued by the opening are run before the caller checks anything.
    QTest::keyClick(edit, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::processEvents();
  }
  void ClickRow(int row) {
    // Item views take mouse events on their viewport, in whose coordinates visualItemRect answers.
    // The row must exist: item() returns null for one out of range. The click lands in the second
    // column, so a pick has to work from there as well.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(row, 1)).center());
    QApplication::processEvents();
  }
  std::string Caption() const { return Popup()->FormCaption; }
};

TEST_F(ListTest, OffersValuesByTheChosenOnesWithTheirCaptions) {
  using V = std::vector<std::string>;
  // A state string repeats field id, value, type, text and flags for each field. A reference is
  // met when a field holds that id as an IdRef: with a1 alone c1 stays out, with a1 and b1 it is
  // offered, and with b1 given as a Value it stays out again. The literal 22 has no references and
  // is offered each time. The last captions tell a field without values from one whose values were
  // filtered away.
  const struct {
    const char* States;
    std::size_t Field;
    V Items;
    std::u8string_view Caption;
  } cases[] = {
      {"", 0, V{"01", "02"}, u8"Значения поля A (маска: XX)"},
      {"", 2, V{"22"}, u8"Значения поля C (маска: XX)"},
      {"2::fa::a1::IdRef::01::0", 2, V{"22"}, u8"Значения поля C (маска: XX)"},  // two refs need both
      {"2::fa::a1::IdRef::01::0::fb::b1::IdRef::11::0", 2, V{"21", "22"}, u8"Значения поля C (маска: XX)"},
      {"2::fa::A1::IdRef::01::0::fb::b1::Value::11::0", 2, V{"22"}, u8"Значения поля C (маска: XX)"},  // a literal
      {"", 3, V{}, u8"Для поля E не задано ни одно значение"},
      {"2::fa::a1::IdRef::01::0", 4, V{}, u8"Единственное заданное значение поля G не удовлетворяет условиям"},
      {"2::fa::a1::IdRef::01::0", 5, V{}, u8"Ни одно из 2 заданных значений поля H не удовлетворяет условиям"},
      {"2::fa::A2::IdRef::02::0", 5, V{"41", "42"}, u8"Значения поля H (маска: XX)"},  // refs match in any case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.States) + " field " + std::to_string(c.Field));
    ASSERT_TRUE(Load(kListXml, "r", c.States));
    OpenList(Edit(c.Field));
    ASSERT_TRUE(Popup()->isVisible());
    EXPECT_EQ(Items(), c.Items);
    EXPECT_EQ(Caption(), W(c.Caption));
    EXPECT_EQ(Popup()->ListViewVisible, !c.Items.empty());
    // A list gives the popup its fixed 350 here; a caption alone takes its text width plus 8, but
    // at least 200. Two rows make a height of 2 * 17 + 18 + 1 = 53.
    EXPECT_EQ(Popup()->width(), c.Items.empty() ? std::max(200, Popup()->CaptionTextWidth() + 8) : 350);
    EXPECT_EQ(Popup()->height(), c.Items.empty() ? 18 : static_cast<int>(c.Items.size()) * 17 + 18 + 1);
    Popup()->hide();
    QApplication::processEvents();
  }
}

// Follows one fill-in from field to field: each pick changes what the next list offers, so the
// steps depend on their order and on the states left by those before.
TEST_F(ListTest, PicksGoToTheStateAndTheFocusToTheNextNumber) {
  ASSERT_TRUE(LoadSample());
  // vsub10 goes with vsys21: not offered before it is chosen.
  OpenList(Edit(1));
  EXPECT_EQ(Items(), (std::vector<std::string>{"00"}));
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_FALSE(Popup()->isVisible());

  OpenList(Edit(0));
  // An empty field opens with the first row current, so one Down reaches vsys21 and Return picks
  // it.
  EXPECT_EQ(List()->currentRow(), 0);
  QTest::keyClick(List(), Qt::Key_Down);
  QTest::keyClick(List(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(Popup()->isVisible());
  EXPECT_EQ(State(0).Value, "vsys21");
  EXPECT_EQ(State(0).ValueType, vtIdRef);
  EXPECT_EQ(Focus(), Edit(1));

  QTest::keyClick(Edit(1), Qt::Key_Menu);
  QApplication::processEvents();
  ASSERT_EQ(Items(), (std::vector<std::string>{"00", "10"}));
  // Row 1 is vsub10, offered now that vsys21 is chosen. The pick stores the id as the value and
  // the fixvalue as the text.
  ClickRow(1);
  EXPECT_FALSE(Popup()->isVisible());
  EXPECT_EQ(State(1).Value, "vsub10");
  EXPECT_EQ(State(1).ValueType, vtIdRef);
  EXPECT_EQ(State(1).Text, "10");
  EXPECT_EQ(Edit(1)->Text(), "10");
  EXPECT_EQ(Edit(1)->Hint(), W(u8"10 - Распределение воздуха (маска: XX)"));
  EXPECT_TRUE(Edit(1)->ShowHint());
  EXPECT_EQ(Focus(), Edit(2));
  EXPECT_EQ(editor_->GetCurrentName(), "");  // finfo is empty

  // The chosen value is selected when the list opens again; the field stays committed through leaving it.
  OpenList(Edit(1));
  EXPECT_EQ(List()->currentRow(), 1);
  QTest::keyClick(List(), Qt::Key_Escape);
  Enter(Edit(1));
  EXPECT_EQ(editor_->GetCurrentName(), W(u8"Распределение воздуха"));
  Leave();
  EXPECT_EQ(State(1).ValueType, vtIdRef);
  // The field without a value stands as asterisks, one for each place of its mask, so the code
  // keeps its length.
  EXPECT_EQ(GetShortCode(FieldStatesToStr(editor_->CurrentState()), doc_.get(), "dmcode"), "21-10-****");

  // A typed field picked from keeps the pick when left.
  Enter(Edit(0));
  QTest::keyClick(Edit(0), Qt::Key_End);
  QTest::keyClick(Edit(0), Qt::Key_Backspace);
  // Backspace leaves 2 of 21, and EditState 1 marks text still being typed. A real leave would
  // judge that text against the mask and drop it as too short, so the state must stay 1 while the
  // list opens.
  EXPECT_EQ(Data(0)->EditState, 1);
  OpenList(Edit(0));  // the popup taking the focus is not leaving the field
  EXPECT_EQ(Data(0)->EditState, 1);
  EXPECT_EQ(Edit(0)->Text(), "2");
  // The list is not narrowed by the typed 2, so row 1 is still vsys21. Leaving afterwards must not
  // bring the half-typed text back over the pick.
  ClickRow(1);
  Leave();
  EXPECT_EQ(State(0).Value, "vsys21");
  EXPECT_EQ(State(0).ValueType, vtIdRef);

  // The last field in order keeps the focus; so does any with AutoChangeEdit off.
  OpenList(Edit(2));
  ClickRow(0);
  EXPECT_EQ(Focus(), Edit(2));
  // With the switch off, a pick in field 0 stays there, although field 1 would be next in order.
  editor_->AutoChangeEdit = false;
  OpenList(Edit(0));
  ClickRow(0);
  EXPECT_EQ(Focus(), Edit(0));
  EXPECT_EQ(State(0).Value, "vsys00");
}

// Covers both ends of a list's life: what a pick without an id stores, and that closing without a
// pick leaves the state alone and releases the host's values.
TEST_F(ListTest, ValuesWithoutIdAreLiteralsAndEscapeChangesNothing) {
  ASSERT_TRUE(Load(kListXml, "r"));
  OpenList(Edit(2));
  ClickRow(0);
  // With no id to refer to, the fixvalue itself becomes the value and the type is vtValue. The
  // name still reaches the hint, as the element was at hand when it was picked.
  EXPECT_EQ(State(2).Value, "22");
  EXPECT_EQ(State(2).ValueType, vtValue);
  EXPECT_EQ(State(2).Text, "22");
  EXPECT_EQ(Edit(2)->Hint(), W(u8"22 - Literal (маска: XX)"));

  // Only a non-empty Value selects: an empty field selects the first item, not the value without id.
  ASSERT_TRUE(editor_->Load("r", "2::fa::a1::IdRef::01::0::fb::b1::IdRef::11::0::fc::::None::::0"));
  // Both references of c1 are met, so the value without an id is in row 1. Matching its missing id
  // with the empty Value would select that row instead of row 0.
  OpenList(Edit(2));
  ASSERT_EQ(Items(), (std::vector<std::string>{"21", "22"}));
  EXPECT_EQ(List()->currentRow(), 0);
  Popup()->hide();
  ASSERT_TRUE(editor_->Load("r", ""));

  int asked = 0;
  // The handler gets an empty vector and action 0, and passes ownership of what it adds to the
  // editor. Counting the calls shows that one opening asks once.
  editor_->OnGetValues = [&](const std::string& fieldId, std::vector<std::unique_ptr<TXMLElement>>& values,
                             std::uint8_t& action) {
    ++asked;
    EXPECT_EQ(fieldId, "fa");
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(action, 0);
    values.push_back(HostValue("h9", "99"));
    action = 3;
  };
  OpenList(Edit(0));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(editor_->ExtraValues().size(), 1u);
  EXPECT_FALSE(Edit(0)->ShowHint());  // off while the list shows
  QTest::keyClick(List(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(Popup()->isVisible());
  EXPECT_TRUE(editor_->ExtraValues().empty());
  // Rows give out the host's elements through ItemElement, so they have to go together with
  // ExtraValues; a row left behind would point at a freed element.
  EXPECT_EQ(Popup()->ItemCount(), 0);
  EXPECT_TRUE(Edit(0)->ShowHint());
  // The reload with an empty string gave the field an empty vtValue state, and Escape has to leave
  // exactly that.
  EXPECT_EQ(State(0).ValueType, vtValue);
  EXPECT_EQ(State(0).Value, "");
}

TEST_F(ListTest, HostValuesByAction) {
  using V = std::vector<std::string>;
  // The action says how the host's values join the field's own: 0 leaves them out, 1 shows them
  // alone, 2 puts them before and 3 after.
  const struct {
    std::uint8_t Action;
    V Items;
  } cases[] = {{0, V{"01", "02"}}, {1, V{"91", "92"}}, {2, V{"91", "92", "01", "02"}}, {3, V{"01", "02", "91", "92"}}};
  ASSERT_TRUE(Load(kListXml, "r"));
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Action));
    // The action is copied into the handler because the handler stays set after the loop, where
    // the loop's c no longer exists.
    editor_->OnGetValues = [wanted = c.Action](const std::string&, std::vector<std::unique_ptr<TXMLElement>>& values,
                                               std::uint8_t& action) {
      values.push_back(HostValue("h91", "91"));
      values.push_back(HostValue("", "92"));
      action = wanted;
    };
    OpenList(Edit(0));
    EXPECT_EQ(Items(), c.Items);
    EXPECT_EQ(editor_->ExtraValues().size(), 2u);  // owned even when ignored
    Popup()->hide();
    QApplication::processEvents();
  }
  // A host value picked: its hint takes the field's mask.
  OpenList(Edit(0));
  // The handler of the last case is still set, so action 3 applies: the rows are 01, 02, 91, 92
  // and row 2 is h91.
  ClickRow(2);
  EXPECT_EQ(State(0).Value, "h91");
  EXPECT_EQ(State(0).ValueType, vtIdRef);
  EXPECT_EQ(Edit(0)->Hint(), "91 - Host " + W(u8"(маска: XX)"));
  // The document has no h91, so the text has to come from the host's values or the state, not from
  // the document alone.
  EXPECT_EQ(editor_->GetEditText(&State(0)), "91");
  editor_->Close();
  EXPECT_TRUE(editor_->ExtraValues().empty());
}

// Checks where a hint finds its mask: the field above the value comes first, then the mask passed
// in. With neither, the part about the mask is left out.
TEST(ValueHints, ByElementAndMask) {
  auto doc = Xml(kListXml);
  const TXMLElement* a1 = FindFirstXMLAttr("id", "a1", doc.get());
  const TXMLElement* fa = FindFirstXMLAttr("id", "fa", doc.get());
  auto loose = HostValue("h", "77");
  TXMLElement noField;
  noField.SetFElementName("value");
  TXMLElement* orphan = noField.AddItem(-1);  // a value whose parent has no parent
  orphan->SetFElementName("value");
  orphan->SetFAttr("fixvalue", "5");
  orphan->SetFAttr("namer", "Five");
  EXPECT_EQ(ValueHint(a1), W(u8"01 - One (маска: XX)"));
  EXPECT_EQ(ValueHint(a1, "AAAA"), W(u8"01 - One (маска: XX)"));  // its field's mask wins
  EXPECT_EQ(ValueHint(loose.get(), "XX"), W(u8"77 - Host (маска: XX)"));
  EXPECT_EQ(ValueHint(loose.get()), "77 - Host");
  // This value has a parent but no field above it, so the mask is looked for and found empty,
  // which prints empty brackets instead of dropping them.
  EXPECT_EQ(ValueHint(orphan), W(u8"5 - Five (маска: )"));
  EXPECT_EQ(ValueHint(fa), W(u8"Поле A (маска: XX)"));
  // The document's root is neither a value nor a field, so like null it gives no hint.
  EXPECT_EQ(ValueHint(doc.get()), "");
  EXPECT_EQ(ValueHint(nullptr), "");
}

TEST(PopupPlace, FollowsTheScreenSize) {
  // The edit is 40 by 17 and the popup 350 by 100 on a screen of 1024 by 768. At left 673 the
  // right edge is 1023 and the popup stays; at 674 it would be 1024, so it lines up with the
  // edit's right side: 674 + 40 - 350 = 364. For 1000 that gives 690, still too far, and 1024 -
  // 350 = 674 is used. Vertically, 509 goes above at 509 - 100 = 409 and 508 goes below at 508 +
  // 17 = 525.
  const struct {
    int EditLeft, EditTop, Left, Top;
  } cases[] = {
      {700, 509, 390, 409},  // its bottom would pass 608: above the edit
      {700, 508, 390, 525},  // reaches it exactly: below
      {100, 300, 100, 317},  {-20, 0, 0, 17}, {1000, 100, 674, 117}, {673, 100, 673, 117}, {674, 100, 364, 117},
  };
  for (const auto& c : cases) {
    const TPopupPlace p = PopupFormPlace(1024, 768, c.EditLeft, c.EditTop, 40, 17, 350, 100);
    EXPECT_EQ(p.Left, c.Left) << c.EditLeft << "," << c.EditTop;
    EXPECT_EQ(p.Top, c.Top) << c.EditLeft << "," << c.EditTop;
  }
  EXPECT_EQ(PopupFormSize(true, 100, 34, 18).Width, 350);
  // A caption of 400 needs 400 + 8 = 408 and so widens the list past 350. The height is 34 + 18 +
  // 1 = 53; without a list it is the caption's 18, whatever list height is passed.
  EXPECT_EQ(PopupFormSize(true, 400, 34, 18).Width, 408);
  EXPECT_EQ(PopupFormSize(true, 400, 34, 18).Height, 53);
  EXPECT_EQ(PopupFormSize(false, 100, 34, 18).Width, 200);
  EXPECT_EQ(PopupFormSize(false, 300, 34, 18).Height, 18);
}

TEST_F(ListTest, PopupSitsAtItsFieldAndTheTimerOpensIt) {
  ASSERT_TRUE(Load(kListXml, "r"));
  // Two values are offered but one row may show, so the list takes 17 pixels and the popup 17 + 18
  // + 1 = 36.
  editor_->DropDownCount = 1;
  OpenList(Edit(0));
  const QPoint at = Edit(0)->mapToGlobal(QPoint(0, 0));
  const QSize screen = Edit(0)->screen()->geometry().size();
  // The real position depends on the test screen, so the expected one comes from the function that
  // PopupPlace checks with fixed numbers.
  const TPopupPlace expected = PopupFormPlace(screen.width(), screen.height(), at.x(), at.y(), Edit(0)->width(),
                                              Edit(0)->height(), 350, 17 + 18 + 1);
  EXPECT_EQ(Popup()->geometry(), QRect(expected.Left, expected.Top, 350, 36));
  // Starting 2 above the panel with a height 1 greater, the list ends 1 short of the panel's
  // bottom, which leaves a one-pixel edge there and at both sides.
  EXPECT_EQ(List()->geometry(), QRect(1, -2, Popup()->Panel->width() - 2, Popup()->Panel->height() + 1));
  // One row of two shows: room for the scroll bar.
  EXPECT_EQ(List()->columnWidth(0) + List()->columnWidth(1) + 17, List()->width());
  Popup()->hide();

  editor_->AutoPopupOnEnter = true;
  Enter(Edit(1));
  // Entering only starts the timer; the list appears when it fires. The wait below has to be
  // longer than the timer's interval, and the timer must then be idle so that the list does not
  // open again by itself.
  EXPECT_TRUE(editor_->PopupTimer()->isActive());
  QTest::qWait(300);
  EXPECT_TRUE(Popup()->isVisible());
  EXPECT_FALSE(editor_->PopupTimer()->isActive());
  EXPECT_EQ(Popup()->TargetEdit, Edit(1));
  Popup()->hide();

  // A right click asks for the list as well.
  editor_->AutoPopupOnEnter = false;
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), Edit(2)->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(Edit(2), &menu);
  EXPECT_TRUE(menu.isAccepted());
  EXPECT_TRUE(Popup()->isVisible());
  EXPECT_EQ(Popup()->TargetEdit, Edit(2));
  Popup()->hide();
}

// In extended mode the popup's panel is moved into the editor, while the popup window itself stays
// hidden. The test follows that panel through loading, the four alignments, picking, an empty list
// and back.
TEST_F(ListTest, ExtendedModeDocksTheListBesideTheDescription) {
  editor_->setGeometry(10, 10, 500, 200);
  QWidget* before = Focus();
  editor_->SetExtended(true);  // nothing loaded: nothing focused
  EXPECT_EQ(Focus(), before);
  ASSERT_TRUE(LoadSample());
  // Loading focuses number 1; entering it in extended mode opens its list in place.
  EXPECT_EQ(Focus(), Edit(0));
  QWidget* panel = Popup()->BgPanel;
  EXPECT_EQ(panel->parentWidget(), editor_);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(Popup()->isVisible());
  // Items reads the same popup object in both modes, so the helpers work on the docked list too.
  EXPECT_EQ(Items(), (std::vector<std::string>{"00", "21"}));
  EXPECT_EQ(editor_->DescriptionMemo()->toPlainText(), platform::ToQString(W(u8"Общие сведения")));

  const int code = editor_->CodeHeight();
  const int cw = editor_->CodeWidth();
  // The editor is 500 by 200. The panel is 300 wide and takes the height the code leaves free,
  // below the code for the top alignments and above it for the bottom ones. On the right it starts
  // where the code starts.
  const struct {
    TKavrAlignment Alignment;
    QRect Panel;
  } cases[] = {
      {taLeftTop, QRect(0, code, 300, 200 - code)},
      {taLeftBottom, QRect(0, 0, 300, 200 - code)},
      {taRightTop, QRect(500 - cw, code, 300, 200 - code)},
      {taRightBottom, QRect(500 - cw, 0, 300, 200 - code)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Alignment);
    editor_->ControlsAlignment = c.Alignment;
    editor_->UpdateExtendedPanel();
    EXPECT_EQ(panel->geometry(), c.Panel);
    const QRect memo = editor_->DescriptionMemo()->geometry();
    // QRect::right() is left + width - 1, so the memo starts one past it. For taLeftTop that is
    // 299 + 1 = 300, with 500 - 299 - 1 = 200 left. A panel reaching past the editor's edge leaves
    // a width of 0, not a negative one.
    EXPECT_EQ(memo, QRect(c.Panel.right() + 1, c.Panel.top(), std::max(0, 500 - c.Panel.right() - 1), c.Panel.height()));
    EXPECT_TRUE(editor_->DescriptionMemo()->isVisible());
  }
  editor_->ControlsAlignment = taLeftTop;
  editor_->UpdateExtendedPanel();

  // Escape does nothing here; a pick moves on and the next field's list opens at once.
  QTest::keyClick(List(), Qt::Key_Escape);
  EXPECT_TRUE(panel->isVisible());
  ClickRow(1);
  EXPECT_EQ(State(0).Value, "vsys21");
  EXPECT_EQ(Focus(), Edit(1));
  EXPECT_EQ(Items(), (std::vector<std::string>{"00", "10"}));
  // Making a row current changes the description without picking: the state is written by a click
  // or Return.
  List()->selectRow(1);
  EXPECT_EQ(editor_->DescriptionMemo()->toPlainText(), platform::ToQString(W(u8"Распределение воздуха")));

  // A list with nothing to offer shows its caption only, without the memo.
  editor_->OnGetValues = [](const std::string&, std::vector<std::unique_ptr<TXMLElement>>& values,
                            std::uint8_t& action) {
    // No field holds the id unchosen, so the host's one value is filtered out like a field's own
    // would be. Action 1 keeps the field's values away, which leaves nothing to offer.
    values.push_back(HostValue("h1", "77"));
    TXMLElement* ref = values.back()->AddItem(-1);
    ref->SetFElementName("valueref");
    ref->SetFAttr("ref", "unchosen");
    action = 1;
  };
  Enter(Edit(2));
  EXPECT_FALSE(Popup()->ListViewVisible);
  EXPECT_EQ(Caption(), W(u8"Единственное заданное значение поля Код информации не удовлетворяет условиям"));
  EXPECT_EQ(panel->height(), TCaptionStrip::kHeight);
  EXPECT_FALSE(editor_->DescriptionMemo()->isVisible());
  editor_->OnGetValues = nullptr;

  // The panel has to return to the popup, or later lists would open without their content.
  editor_->SetExtended(false);
  EXPECT_EQ(panel->parentWidget(), Popup());
  EXPECT_FALSE(editor_->DescriptionMemo()->isVisible());
}

// A docked list does not close after a click, so the host's elements must stay alive as long as
// their rows can be picked.
TEST_F(ListTest, DockedHostValuesLiveWhileTheyShow) {
  editor_->setGeometry(10, 10, 500, 200);
  editor_->OnGetValues = [](const std::string&, std::vector<std::unique_ptr<TXMLElement>>& values,
                            std::uint8_t& action) {
    values.push_back(HostValue("h1", "77"));
    values.push_back(HostValue("h2", "78"));
    action = 1;
  };
  editor_->SetExtended(true);
  ASSERT_TRUE(LoadSample());
  ASSERT_EQ(Items(), (std::vector<std::string>{"77", "78"}));
  // A press below the rows chooses nothing and frees nothing; then a row is picked from the same list.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(10, List()->viewport()->height() - 3));
  QApplication::processEvents();
  EXPECT_EQ(Popup()->SelectedIndex, -1);
  EXPECT_EQ(editor_->ExtraValues().size(), 2u);
  EXPECT_EQ(State(0).ValueType, vtValue);
  ClickRow(1);
  // Row 1 still leads to h2 after the empty click. The focus then moves on to field 1, as after a
  // pick in the popup.
  EXPECT_EQ(State(0).Value, "h2");
  EXPECT_EQ(State(0).Text, "78");
  EXPECT_EQ(Focus(), Edit(1));
}

TEST_F(ListTest, ScreenshotOfTheExtendedMode) {
  window_->resize(560, 240);
  editor_->setGeometry(10, 10, 520, 190);
  editor_->SetExtended(true);
  ASSERT_TRUE(LoadSample("2::fsys::vsys21::IdRef::21::0"));
  // With vsys21 loaded as a reference, the second field offers 10 as well, so the picture shows a
  // list of two and the description of the second.
  Enter(Edit(1));
  ASSERT_EQ(Items(), (std::vector<std::string>{"00", "10"}));
  List()->selectRow(1);
  QApplication::processEvents();
  const QImage image = editor_->grab().toImage();
  // The path is relative to the working directory; QImage::save does not create folders, so the
  // folder is made first.
  ASSERT_TRUE(QDir().mkpath("screenshots"));
  ASSERT_TRUE(image.save("screenshots/CodeEditorExtended.png"));
  // The caption strip is black with white text, the code's background the button face.
  const QPoint strip = Popup()->BgPanel->geometry().topLeft();
  EXPECT_EQ(image.pixelColor(strip + QPoint(0, 9)), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(strip + QPoint(1, 9)), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(editor_->width() - 2, 1), platform::ToQColor(platform::clBtnFace));
}

TEST_F(ListTest, ScreenshotOfThePopup) {
  ASSERT_TRUE(LoadSample("2::fsys::vsys21::IdRef::21::0::fsub::vsub10::IdRef::10::0"));
  OpenList(Edit(2));
  ASSERT_TRUE(Popup()->isVisible());
  QApplication::processEvents();
  const QImage image = Popup()->grab().toImage();
  ASSERT_TRUE(QDir().mkpath("screenshots"));
  ASSERT_TRUE(image.save("screenshots/CodeEditorPopup.png"));
  // Three rows give a height of 3 * 17 + 18 + 1 = 70, and the black corner pixel belongs to the
  // popup's edge.
  EXPECT_EQ(image.size(), QSize(350, 3 * 17 + 18 + 1));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
  Popup()->hide();
}

// An exception must not travel from an event handler through Qt's event loop, so the editor's
// handlers catch and report it. The recorder collects the reports, and the counts further down
// build on the earlier ones.
TEST_F(ListTest, HandlersReportExceptionsAndSurviveAHostThatClosesTheEditor) {
  TExceptionRecorder recorder;
  ASSERT_TRUE(Load(kListXml, "r"));
  editor_->OnProcessKeyDown = [](platform::TKeyWord&, platform::TShiftState, bool&) {
    throw std::runtime_error("host key handler");
  };
  Enter(Edit(0));
  QTest::keyClick(Edit(0), Qt::Key_1);
  ASSERT_EQ(recorder.Entries.size(), 1u);
  // A plain standard exception is reported under the general id with the editor's own unit and
  // routine, whereas the observed exception further down keeps the id it was thrown with.
  EXPECT_EQ(recorder.Entries[0].Id, "OEGeneral_InternalError");
  EXPECT_EQ(recorder.Entries[0].UnitName, "Kavr_Codification_Components");
  EXPECT_EQ(recorder.Entries[0].RoutineName, "TKavrCodeEditor.DoKeyDown");
  EXPECT_EQ(Edit(0)->Text(), "1");  // the key itself still types
  editor_->OnProcessKeyDown = nullptr;

  editor_->OnGetValues = [](const std::string&, std::vector<std::unique_ptr<TXMLElement>>& values, std::uint8_t&) {
    // The value is added before the throw, so the editor already has something to release when the
    // opening fails.
    values.push_back(HostValue("h1", "77"));
    throw EObservedException("OEHost_NoValues", "Host", "THost.GetValues", {"fa"});
  };
  OpenList(Edit(0));
  ASSERT_EQ(recorder.Entries.size(), 2u);
  EXPECT_EQ(recorder.Entries[1].Id, "OEHost_NoValues");
  EXPECT_FALSE(Popup()->isVisible());
  EXPECT_TRUE(editor_->ExtraValues().empty());

  // A host closing the editor while it is asked for values, or reloading it from a key.
  editor_->OnGetValues = [this](const std::string&, std::vector<std::unique_ptr<TXMLElement>>& values,
                                std::uint8_t&) {
    values.push_back(HostValue("h1", "77"));
    // Close runs inside the editor's own request for values and removes the fields, including the
    // one being asked about. After the handler returns, the opening has to notice this and show
    // nothing.
    editor_->Close();
  };
  OpenList(Edit(1));
  EXPECT_FALSE(editor_->Loaded());
  EXPECT_FALSE(Popup()->isVisible());
  editor_->OnGetValues = nullptr;
  QApplication::processEvents();

  ASSERT_TRUE(editor_->Load("r", ""));
  editor_->OnProcessKeyDown = [this](platform::TKeyWord& key, platform::TShiftState, bool& processed) {
    // The reload replaces the fields while the old one is still handling the key press, so that
    // field must outlive the call. Edit(0) is looked up again afterwards because old no longer
    // belongs to the editor.
    if (key == platform::VK_Fn(2)) processed = editor_->Load("r", "2::fa::a1::IdRef::01::0");
  };
  TKavrCodeEdit* old = Edit(0);
  QTest::keyClick(old, Qt::Key_F2);
  QApplication::processEvents();
  EXPECT_TRUE(editor_->Loaded());
  EXPECT_EQ(editor_->Edits().size(), 6u);
  EXPECT_EQ(Edit(0)->Text(), "01");
  // Still the two reports from before: neither closing nor reloading from within a handler raised
  // an exception.
  EXPECT_EQ(recorder.Entries.size(), 2u);
}
