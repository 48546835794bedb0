// The code editor driven by real key and mouse events on the offscreen platform: typing against masks, committing
// and reverting on leaving, geometry by font size, fill-in numbers with Tab and Ctrl+digit, the version-window keys,
// anchoring with auto-size, and what loading refuses.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "EditorFixture.h"
#include "Kavr_Codification_Components_DebugForm.h"
#include "Platform_Errors.h"
#include "Platform_Services.h"

using namespace kavr_test;

namespace {

std::string OneField(std::string_view mask) {
  return R"(<c><realization id="r"><field id="f" fieldid="F" fieldmask=")" + std::string(mask) +
         R"("/></realization></c>)";
}

void SendText(QWidget* w, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

}  // namespace

TEST_F(EditorTest, TypingFollowsTheMaskAndLeavingCommitsOrReverts) {
  const struct {
    const char* Mask;
    const char* Keys;
    const char* Typed;  // the text while typing
    int EditState;      // while typing
    const char* Left;   // the text after leaving
    TKavrCodeValueType Type;
  } cases[] = {
      {"XX", "1", "1", 1, "", vtValue},  // valid while typing, too short to commit
      {"XX", "1A", "1", 1, "", vtValue},  // the letter is refused at once
      {"xx", "12", "12", 1, "12", vtValue},
      {"AY?", "b7%", "B7%", 1, "B7%", vtValue},
      {"XZ", "1", "", 2, "", vtValue},  // a mask with a letter outside ?AXY takes nothing
      {"XXX", "12", "12", 1, "", vtValue},
      {"XXX", "1A", "1", 1, "", vtValue},
      {"XXX", "123", "123", 1, "123", vtValue},
      {"XXX", "1234", "123", 1, "123", vtValue},  // no more than the mask's length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mask) + " <- " + c.Keys);
    ASSERT_TRUE(Load(OneField(c.Mask).c_str(), "r"));
    Enter(Edit(0));
    ASSERT_EQ(Focus(), Edit(0));
    QTest::keyClicks(Edit(0), c.Keys);
    EXPECT_EQ(Edit(0)->Text(), c.Typed);
    EXPECT_EQ(Data(0)->EditState, c.EditState);
    Leave();
    EXPECT_EQ(Edit(0)->Text(), c.Left);
    EXPECT_EQ(Data(0)->EditState, 2);
    EXPECT_EQ(State(0).Value, c.Left);
    EXPECT_EQ(State(0).Text, c.Left);
    EXPECT_EQ(State(0).ValueType, c.Type);
    if (*c.Left)
      EXPECT_EQ(Edit(0)->Hint(), W(u8"Введенное в ручную значение: ") + c.Left + W(u8" (маска: ") + c.Mask + ")");
    else
      EXPECT_EQ(Edit(0)->Hint(), W(u8"Поле F (маска: ") + c.Mask + ")");
  }

  // Another window taking the focus is not leaving the field.
  ASSERT_TRUE(Load(OneField("XX").c_str(), "r"));
  Enter(Edit(0));
  QTest::keyClicks(Edit(0), "4");
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(Edit(0), &away);
  EXPECT_EQ(Data(0)->EditState, 1);
  EXPECT_EQ(Edit(0)->Text(), "4");
  Leave();
  EXPECT_EQ(Edit(0)->Text(), "");
  // A window activating onto a field it never entered enters it.
  ASSERT_TRUE(LoadSample());
  EXPECT_EQ(editor_->LastEdit(), Edit(0));
  QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(Edit(2), &back);
  EXPECT_EQ(editor_->LastEdit(), Edit(2));

  // A Cyrillic letter is no Latin capital.
  ASSERT_TRUE(Load(OneField("A").c_str(), "r"));
  Enter(Edit(0));
  SendText(Edit(0), QString::fromUtf8("ж"));
  EXPECT_EQ(Edit(0)->text(), "");
  SendText(Edit(0), "q");
  EXPECT_EQ(Edit(0)->text(), "Q");

  EXPECT_TRUE(MaskAccepts("ab", "aa", true));
  EXPECT_FALSE(MaskAccepts("", "X", false));
  EXPECT_FALSE(MaskAccepts("1", "", false));
  EXPECT_TRUE(MaskAccepts(W(u8"Ж"), "?", true));
  EXPECT_FALSE(MaskAccepts(W(u8"Ж"), "A", false));
}

TEST_F(EditorTest, AChosenValueSurvivesAWrongKeyAndLeaving) {
  ASSERT_TRUE(LoadSample("2::fsys::vsys21::IdRef::21::0"));
  Enter(Edit(0));
  EXPECT_EQ(Edit(0)->Text(), "21");
  QTest::keyClick(Edit(0), Qt::Key_A);  // refused: "21A" is too long and not a digit
  EXPECT_EQ(Edit(0)->Text(), "21");
  EXPECT_EQ(Data(0)->EditState, 2);
  Leave();
  EXPECT_EQ(State(0).ValueType, vtIdRef);
  EXPECT_EQ(State(0).Value, "vsys21");
  // Emptying the field clears its state.
  Enter(Edit(0));
  QTest::keyClick(Edit(0), Qt::Key_End);
  QTest::keyClick(Edit(0), Qt::Key_Backspace);
  QTest::keyClick(Edit(0), Qt::Key_Backspace);
  EXPECT_EQ(State(0).ValueType, vtNone);
  EXPECT_EQ(State(0).Value, "");
  EXPECT_EQ(Edit(0)->Hint(), W(u8"Поле Система (маска: XX)"));
}

TEST_F(EditorTest, SizesFollowTheFontSize) {
  const char* xml = R"(<c><realization id="r"><field id="a" fieldmask="XX"/><separator type="--"/>
    <field id="b" fieldmask="XXXX"/></realization></c>)";
  const struct {
    int Points, PerChar, Height, CodeHeight;
  } cases[] = {{10, 13, 17, 23}, {8, 11, 13, 19}, {12, 16, 20, 26}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Points);
    editor_->FontSize = c.Points;
    ASSERT_TRUE(Load(xml, "r"));
    EXPECT_EQ(Edit(0)->width(), 2 * c.PerChar);
    EXPECT_EQ(Edit(1)->width(), 4 * c.PerChar);
    EXPECT_EQ(Edit(0)->height(), c.Height);
    EXPECT_EQ(editor_->CodeHeight(), c.CodeHeight);
    const int cw = editor_->CharWidth();
    EXPECT_GT(cw, 0);
    EXPECT_EQ(Edit(0)->pos(), QPoint(5, 3));
    EXPECT_EQ(Edit(1)->pos(), QPoint(5 + 2 * c.PerChar + 5 + 2 * cw + 5, 3));
    EXPECT_EQ(editor_->CodeWidth(), Edit(1)->geometry().right() + 1 + 10);
    EXPECT_EQ(Edit(0)->MaxLength(), 2);
  }
}

namespace {

// fa refers to fc; fb is read-only by its state: fc is numbered 1, fa 2, fb nothing.
const char* const kOrderXml = R"(<c><realization id="r">
  <field id="fa" fieldid="A" fieldmask="XX"><values><value id="a1" fixvalue="01"><valueref ref="c1"/></value></values></field>
  <separator type="-"/>
  <field id="fb" fieldid="B" fieldmask="XX"/>
  <field id="fc" fieldid="C" fieldmask="XX"><values><value id="c1" fixvalue="03" namer="Three"/></values></field>
</realization></c>)";

}  // namespace

TEST_F(EditorTest, NumbersTabAndCtrlDigitSkipReadOnlyFields) {
  ASSERT_TRUE(Load(kOrderXml, "r", "2::fb::07::Value::07::1"));
  ASSERT_EQ(editor_->Edits().size(), 3u);
  EXPECT_EQ(Data(0)->OrderNumber, 2);
  EXPECT_EQ(Data(1)->OrderNumber, 0);
  EXPECT_EQ(Data(2)->OrderNumber, 1);
  EXPECT_TRUE(Edit(1)->isReadOnly());
  EXPECT_EQ(Edit(1)->Text(), "07");
  EXPECT_EQ(editor_->GetEditByOrder(1), Edit(2));
  EXPECT_EQ(editor_->GetEditByOrder(0), nullptr);
  EXPECT_EQ(editor_->GetEditByOrder(3), nullptr);
  // Loading a shown editor focuses number 1, which is not the leftmost field.
  EXPECT_EQ(Focus(), Edit(2));

  QTest::keyClick(Edit(2), Qt::Key_Tab);
  EXPECT_EQ(Focus(), Edit(0));
  QTest::keyClick(Edit(0), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(Focus(), Edit(2));
  QTest::keyClick(Edit(2), Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(Focus(), Edit(0));
  QTest::keyClick(Edit(0), Qt::Key_3, Qt::ControlModifier);  // no field 3: nothing moves
  EXPECT_EQ(Focus(), Edit(0));
  EXPECT_EQ(editor_->LastEdit(), Edit(0));

  // The host is asked first and may take the key.
  int offered = 0;
  editor_->OnProcessKeyDown = [&](platform::TKeyWord& key, platform::TShiftState shift, bool& processed) {
    ++offered;
    processed = key == platform::VK_Digit(1) && shift.Contains(platform::ssCtrl);
  };
  QTest::keyClick(Edit(0), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(Focus(), Edit(0));
  EXPECT_GE(offered, 1);
  editor_->OnProcessKeyDown = nullptr;

  // Drawn: the active frame and the numbers of the editable fields only.
  editor_->resize(300, 40);
  const QImage image = editor_->grab().toImage();
  const QPoint at = Edit(0)->pos();
  EXPECT_EQ(image.pixelColor(at.x() - 2, at.y() - 2), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(at.x() + Edit(0)->width() + 1, at.y() + Edit(0)->height() + 1), QColor(0, 0, 255));
}

TEST_F(EditorTest, LetterKeysOfAnyLayoutAreOfferedByTheirPosition) {
  ASSERT_TRUE(Load(OneField("A").c_str(), "r"));
  Enter(Edit(0));
  std::vector<platform::TKeyWord> offered;
  editor_->OnProcessKeyDown = [&](platform::TKeyWord& key, platform::TShiftState, bool& processed) {
    offered.push_back(key);
    processed = key == 'R';  // the host takes the "R" key, whatever its layout types there
  };
  // "к" and "ж" as a Russian layout types them; "ж" sits on a punctuation key and has no letter code.
  for (const char* letter : {"к", "ж"}) {
    const QString text = QString::fromUtf8(letter);
    QKeyEvent press(QEvent::KeyPress, text.toUpper().at(0).unicode(), Qt::NoModifier, text);
    QApplication::sendEvent(Edit(0), &press);
    QKeyEvent release(QEvent::KeyRelease, text.toUpper().at(0).unicode(), Qt::NoModifier, text);
    QApplication::sendEvent(Edit(0), &release);
  }
  EXPECT_EQ(offered, (std::vector<platform::TKeyWord>{'R'}));
  EXPECT_EQ(Edit(0)->text(), "");  // the taken key typed nothing; "ж" is no Latin capital
  editor_->OnProcessKeyDown = nullptr;
}

TEST_F(EditorTest, VersionWindowKeys) {
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scoped(dialogs);
  std::string caption, version;
  dialogs.ModalHandlers["TDebugDlg"] = [&](void* dialog) {
    auto* dlg = static_cast<TDebugDlg*>(dialog);
    caption = dlg->windowTitle().toStdString();
    version = dlg->CurVerLbl->text().toStdString();
    return platform::IDOK;
  };
  ASSERT_TRUE(LoadSample());
  const auto all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  QTest::keyClick(Edit(0), Qt::Key_Backspace, all);
  EXPECT_TRUE(editor_->DebugKeyArmed());
  QTest::keyClick(Edit(0), Qt::Key_Left);
  EXPECT_FALSE(editor_->DebugKeyArmed());
  QTest::keyClick(Edit(0), Qt::Key_PageDown);
  EXPECT_TRUE(dialogs.ModalShown.empty());

  QTest::keyClick(Edit(0), Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);  // not all three
  EXPECT_FALSE(editor_->DebugKeyArmed());
  QTest::keyClick(Edit(0), Qt::Key_Backspace, all);
  QTest::keyClick(Edit(0), Qt::Key_PageDown);
  ASSERT_EQ(dialogs.ModalShown, std::vector<std::string>{"TDebugDlg"});
  EXPECT_EQ(caption, "Code editor");
  EXPECT_EQ(version, "1.03");
  EXPECT_FALSE(editor_->DebugKeyArmed());
}

TEST_F(EditorTest, AutoSizeKeepsTheAnchoredCorner) {
  const struct {
    TKavrAlignment Alignment;
    bool KeepRight, KeepBottom;
  } cases[] = {{taLeftTop, false, false}, {taLeftBottom, false, true}, {taRightTop, true, false},
               {taRightBottom, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Alignment);
    editor_->Close();
    editor_->SetAutoSize(false);
    editor_->setGeometry(100, 50, 200, 25);
    editor_->ControlsAlignment = c.Alignment;
    editor_->SetAutoSize(true);
    ASSERT_TRUE(LoadSample());
    const QRect g = editor_->geometry();
    EXPECT_EQ(g.size(), QSize(editor_->CodeWidth(), editor_->CodeHeight()));
    EXPECT_EQ(c.KeepRight ? g.left() + g.width() : g.left(), c.KeepRight ? 300 : 100);
    EXPECT_EQ(c.KeepBottom ? g.top() + g.height() : g.top(), c.KeepBottom ? 75 : 50);
    EXPECT_EQ(Edit(0)->pos(), editor_->GetAbsCoord(5, 3));
  }
  // Anchoring without auto-size moves the code into the corner.
  editor_->SetAutoSize(false);
  editor_->ControlsAlignment = taRightBottom;
  editor_->setGeometry(0, 0, 400, 60);
  QApplication::processEvents();
  EXPECT_EQ(editor_->GetAbsCoord(5, 3), QPoint(5 + 400 - editor_->CodeWidth(), 3 + 60 - editor_->CodeHeight()));
  EXPECT_EQ(Edit(0)->pos(), editor_->GetAbsCoord(5, 3));
}

TEST_F(EditorTest, LoadReadsStatesAndRefusesWhatItCannotShow) {
  ASSERT_TRUE(LoadSample("2::fsys::vsys21::IdRef::xx::1::fsub::vsub77::IdRef::77::0::finfo::040a::Value::zz::0"));
  EXPECT_TRUE(editor_->Loaded());
  EXPECT_EQ(Edit(0)->Text(), "21");  // the value's fixvalue
  EXPECT_EQ(State(0).Text, "21");
  EXPECT_TRUE(Edit(0)->isReadOnly());
  EXPECT_EQ(Edit(0)->focusPolicy(), Qt::ClickFocus);
  EXPECT_EQ(Edit(0)->Hint(), W(u8"21 - Кондиционирование (маска: XX)"));
  EXPECT_EQ(Edit(1)->Text(), "77");  // no such value: its Text
  EXPECT_EQ(Edit(1)->Hint(), W(u8"Поле Подсистема (маска: XX)"));  // editable fields show the field hint
  EXPECT_EQ(Edit(2)->Text(), "040A");
  EXPECT_EQ(State(2).Text, "040A");
  EXPECT_EQ(editor_->GetEditText(&State(0)), "21");
  EXPECT_EQ(editor_->GetEditText(nullptr), "");

  // A bad string raises and leaves what was shown.
  EXPECT_THROW(editor_->Load("dmcode", "2::fsys::v::Value::t::x"), platform::EConvertError);
  EXPECT_TRUE(editor_->Loaded());
  EXPECT_EQ(Edit(0)->Text(), "21");

  // A field without a state starts empty and editable.
  ASSERT_TRUE(editor_->Load("dmcode", "2::nothing::1::Value::1::1"));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(State(i).ValueType, vtValue);
    EXPECT_EQ(State(i).Flags, 0);
    EXPECT_FALSE(Edit(i)->isReadOnly());
  }
  // CurrentState commits the focused field.
  Enter(Edit(1));
  QTest::keyClicks(Edit(1), "10");
  EXPECT_EQ(State(1).Value, "");
  const TKavrCodeFieldStates& states = editor_->CurrentState();
  EXPECT_EQ(states[1]->Value, "10");
  EXPECT_EQ(FieldStatesToStr(states), "2::fsys::::Value::::0::fsub::10::Value::10::0::finfo::::Value::::0");
  // The text search edits the list in place: fields whose text does not fill the mask match anything.
  for (const auto& s : editor_->CurrentState()) {
    const std::size_t length = editor_->Index().Find(s->FieldID)->GetFAttr("fieldmask").size();
    if (s->Text.size() != length) s->Text = std::string(length, '_');
  }
  EXPECT_EQ(GetShortCode(FieldStatesToStr(editor_->CurrentState()), doc_.get(), "dmcode"), "__-10-____");

  // Only separators: loads, nothing to focus or number.
  const char* separators = R"(<c><realization id="s"><separator type="-"/></realization>
    <realization id="cyc">
      <field id="x" fieldmask="X"><values><value id="x1"/></values></field>
      <field id="y" fieldmask="X"><values><value id="y1"><valueref ref="x1"/><valueref ref="z1"/></value></values></field>
      <field id="z" fieldmask="X"><values><value id="z1"><valueref ref="y1"/></value></values></field>
    </realization>
    <realization id="ab">
      <field id="a" fieldmask="X"><values><value id="a1"><valueref ref="b1"/></value></values></field>
      <field id="b" fieldmask="X"><values><value id="b1"><valueref ref="a1"/></value></values></field>
    </realization></c>)";
  ASSERT_TRUE(Load(separators, "s"));
  EXPECT_TRUE(editor_->Edits().empty());
  EXPECT_EQ(editor_->PartControls().size(), 1u);
  // Cycles, also one the numbering would walk past, refuse the realization and leave the editor empty.
  for (const char* id : {"cyc", "ab"}) {
    EXPECT_FALSE(editor_->Load(id, "")) << id;
    EXPECT_FALSE(editor_->Loaded());
    EXPECT_TRUE(editor_->Edits().empty());
    EXPECT_EQ(editor_->View(), nullptr);
  }
  EXPECT_FALSE(editor_->Load("", ""));
  EXPECT_FALSE(editor_->Load("missing", ""));

  // A realization past the bound of fields (a long chain from an update's design folder) is refused, nothing built.
  std::string chain = "<c><realization id=\"long\">";
  for (std::size_t i = 0; i <= kKavrMaxRealizationFields; ++i) {
    chain += "<field id=\"f" + std::to_string(i) + "\" fieldmask=\"X\"><values><value id=\"v" + std::to_string(i) +
             "\"><valueref ref=\"v" + std::to_string(i + 1) + "\"/></value></values></field>";
  }
  chain += "</realization></c>";
  ASSERT_FALSE(Load(chain.c_str(), "long"));
  EXPECT_FALSE(editor_->Loaded());
  EXPECT_TRUE(editor_->Edits().empty());
  EXPECT_EQ(editor_->View(), nullptr);
  editor_->SetDocument(nullptr);
  EXPECT_FALSE(editor_->Load("s", ""));
}
