// The developer panel on a shown view: the corner clicks and the developer keys that open it (only with the
// developer setting), its switches kept or put back on closing, the file form of the developer keys, the point info
// of a mouse move and the caret and selection by identifier, all with real Qt events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "ExtendedSetupDlg.h"
#include "KelmBuilders.h"
#include "KernelTestSupport.h"
#include "Pelk.h"
#include "PelkKernels_Debug.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "SelectFileDlg.h"

using kelm_test::KelmBuilder;

namespace {

// A click on a check box's or radio button's mark (the middle of a stretched box may lie beside its text).
void ClickMark(QAbstractButton* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, Box->height() / 2)); }

struct TPanelPelk {
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scope{dialogs};
  TPelk pelk;
  TUTable* table = nullptr;

  explicit TPanelPelk(bool Developer = true) {
    pelk.SetBounds(0, 0, 400, 300);
    pelk.show();
    auto doc = kelm_test::NewDocument();
    KelmBuilder b(doc.get());
    b.Paragraph(doc.get(), {"Hello world"});
    b.Table(b.Paragraph(doc.get(), {}), {{"a", "b"}, {"c", "d"}});
    pelk.OpenUDocument(doc.get(), "", false, "");
    table = static_cast<TUTable*>(static_cast<TUParagraph*>(pelk.UDocument()->Parts[1])->Fragments[0]);
    pelk.SetDeveloperMode(Developer);
  }
  TPelkKernel& K() { return *pelk.Kernel; }
  TDebugManager& M() { return *K().DebugManager; }
  TExtendedSetupDialog& D() { return *M().Dialog; }
  QWidget* Paint() { return pelk.PaintBox().Widget; }
  TUFragment* Hello() { return static_cast<TUParagraph*>(pelk.UDocument()->Parts[0])->Fragments[0]; }

  void Mouse(QEvent::Type Type, QPoint P) {
    QMouseEvent e(Type, QPointF(P), Paint()->mapToGlobal(QPointF(P)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Paint(), &e);
  }
  void Click(QPoint P) {
    Mouse(QEvent::MouseMove, P);
    Mouse(QEvent::MouseButtonPress, P);
    Mouse(QEvent::MouseButtonRelease, P);
  }
  void Key(int Key, Qt::KeyboardModifiers M = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, M);
    QApplication::sendEvent(&pelk, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, M);
    QApplication::sendEvent(&pelk, &release);
  }
  void DeveloperKey(int Key) {
    this->Key(Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    this->Key(Key);
  }
  // The file form's answer: the name typed into its edit, then OK; or Cancel.
  void AnswerFileForm(std::optional<std::filesystem::path> Name) {
    dialogs.ModalHandlers["TSelectFileForm"] = [Name](void* d) {
      auto* form = static_cast<TSelectFileForm*>(d);
      if (!Name) return platform::IDCANCEL;
      QTest::keyClick(form->FileNameEd, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(form->FileNameEd, platform::PathToQString(*Name));
      return platform::IDOK;
    };
  }
  void Type(QLineEdit* Edit, const std::string& Text) {
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, QString::fromStdString(Text));
  }
};

}  // namespace

TEST(DeveloperPanel, CornerClicksOpenItOnlyInTurnAndOnlyWithTheSetting) {
  struct TCase {
    const char* clicks;  // L top-left corner, R top-right corner, M elsewhere
    bool developer, opens;
  };
  const TCase cases[] = {{"LLLRRR", true, true},   {"LLLMRRR", true, false}, {"LLLLRRR", true, false},
                         {"LLRRR", true, false},   {"MLLLRRR", true, true},  {"LLLRRR", false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.clicks) + (c.developer ? "" : " without the setting"));
    TPanelPelk f(c.developer);
    const std::string clicks = c.clicks;
    std::string caretBefore;
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      const QPoint p = clicks[i] == 'L' ? QPoint(3, 4) : clicks[i] == 'R' ? QPoint(f.Paint()->width() - 3, 2) : QPoint(200, 10);
      if (i + 1 == clicks.size() && f.K().UCursorPos) caretBefore = f.K().UCursorPos->Fragment->ID;
      f.Click(p);
    }
    EXPECT_EQ(f.M().Shown, c.opens);
    EXPECT_EQ(f.D().isVisible(), c.opens);
    if (c.opens) {
      // The sixth click was taken by the panel: the caret stayed.
      ASSERT_TRUE(f.K().UCursorPos);
      EXPECT_EQ(f.K().UCursorPos->Fragment->ID, caretBefore);
      EXPECT_EQ(f.D().windowTitle(), "ExtendedSetupDialog (Build: 1933.RC2)");
    }
  }
}

TEST(DeveloperPanel, CancelPutsTheDebugDrawingBackAndOkKeepsIt) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    TPanelPelk f;
    f.DeveloperKey(Qt::Key_PageDown);
    ASSERT_TRUE(f.M().Shown);
    EXPECT_FALSE(f.D().DrawContainerFramesCheckBox->isChecked());
    ClickMark(f.D().DrawContainerFramesCheckBox);
    EXPECT_TRUE(f.K().VDocument->DebugDrawContainerFrames);
    ClickMark(f.D().DrawSpacesCheckBox);
    EXPECT_TRUE(f.K().DrawSpaces);
    if (!ok) {
      f.D().grab().save(platform::PathToQString(pelk_test::Screenshot("developer_panel")));
      f.pelk.grab().save(platform::PathToQString(pelk_test::Screenshot("developer_panel_frames")));
    }
    QTest::mouseClick(ok ? f.D().OkBtn : f.D().CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(f.M().Shown);
    EXPECT_EQ(f.K().VDocument->DebugDrawContainerFrames, ok);
    EXPECT_TRUE(f.K().DrawSpaces);  // an engine setting is no debug drawing: it stays
  }
}

TEST(DeveloperPanel, DeveloperKeysSaveTheDocumentOrTheDumpThroughTheFileForm) {
  TPanelPelk f;
  platform::TTempFolder dir("devkeys");
  const std::filesystem::path markup = dir / "saved.sgm";
  const std::filesystem::path defaultDump = platform::PrivateTempDir() / "Document.plix";
  std::filesystem::remove(defaultDump);
  // Home, then Cancel in the form: nothing written, and the mode is over.
  f.AnswerFileForm(std::nullopt);
  f.DeveloperKey(Qt::Key_Home);
  EXPECT_FALSE(std::filesystem::exists(defaultDump));
  EXPECT_FALSE(f.K().DebugKeyMode);
  // PgUp and OK with a name: the document as markup.
  f.AnswerFileForm(markup);
  f.DeveloperKey(Qt::Key_PageUp);
  ASSERT_TRUE(std::filesystem::exists(markup));
  EXPECT_NE(platform::ReadFileBytes(markup).value_or("").find("Hello world"), std::string::npos);
  EXPECT_FALSE(f.M().Shown);
  // The keyboard is the user's again: the next arrow moves the caret.
  f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Hello(), 2, cuCursorPos_Text);
  f.Key(Qt::Key_Right);
  ASSERT_TRUE(f.K().UCursorPos);
  EXPECT_EQ(f.K().UCursorPos->Index, 3);
  // A developer key with a modifier only ends the mode; without the setting the chord is an ordinary key.
  f.Key(Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  f.Key(Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_FALSE(f.M().Shown);
  f.pelk.SetDeveloperMode(false);
  f.DeveloperKey(Qt::Key_PageDown);
  EXPECT_FALSE(f.M().Shown);
}

TEST(DeveloperPanel, CaretAndSelectionByIdentifierAndThePointInfo) {
  TPanelPelk f;
  f.DeveloperKey(Qt::Key_PageDown);
  ASSERT_TRUE(f.M().Shown);
  TExtendedSetupDialog& d = f.D();

  // A mouse move over the text fills the point info.
  d.PageControl->setCurrentIndex(1);
  TVBlock* word = f.Hello()->VBlocks->front();
  f.Mouse(QEvent::MouseMove, QPoint(word->LastPxX + 2, word->LastPxY + 3));
  EXPECT_EQ(d.KindEd->text(), "cvPoint_Text");
  EXPECT_EQ(d.VBlockUObjectEd->text(), QString::fromStdString("TUChars[ID=" + f.Hello()->ID + "]"));
  EXPECT_EQ(d.LinkEd->text(), "<Empty>");
  EXPECT_TRUE(d.KindEd->isEnabled());

  d.PageControl->setCurrentIndex(3);
  // The caret by identifier, its index held to the run.
  f.Type(d.CursorIDEd, f.Hello()->ID);
  f.Type(d.CursorPosEd, "99");
  QTest::mouseClick(d.CursorSetBtn, Qt::LeftButton);
  ASSERT_TRUE(f.K().UCursorPos);
  EXPECT_EQ(f.K().UCursorPos->Fragment, f.Hello());
  EXPECT_EQ(f.K().UCursorPos->Index, 10);
  EXPECT_EQ(d.CursorClassLbl->text(), "TUChars");

  // Cells from the upper-left to the lower-right identifier; "G" reads them back with their places.
  ClickMark(d.CellsRadio);
  f.Type(d.StartIDEd, f.table->GetCell(0, 0)->ID);
  f.Type(d.EndIDEd, f.table->GetCell(1, 1)->ID);
  QTest::mouseClick(d.SelectionSetBtn, Qt::LeftButton);
  ASSERT_TRUE(f.K().USelection);
  EXPECT_FALSE(f.K().UCursorPos);
  EXPECT_EQ(f.K().USelection->Kind, cuSelection_Cells);
  EXPECT_EQ(f.K().USelection->UpperLeftCell, f.table->GetCell(0, 0));
  EXPECT_EQ(f.K().USelection->LowerRightCell, f.table->GetCell(1, 1));
  EXPECT_EQ(d.StartClassLbl->text(), "TUCell");
  d.StartIDEd->clear();
  QTest::mouseClick(d.SelectionGetBtn, Qt::LeftButton);
  EXPECT_EQ(d.StartIDEd->text(), QString::fromStdString(f.table->GetCell(0, 0)->ID));
  EXPECT_EQ(d.StartClassLbl->text(), "[i,j]: 0,0");
  EXPECT_EQ(d.EndClassLbl->text(), "[i,j]: 1,1");
  EXPECT_TRUE(d.CellsRadio->isChecked());

  // Cells in the wrong order or an unknown identifier: the selection is dropped.
  for (const std::string& end : {f.table->GetCell(0, 0)->ID, std::string("no-such-id")}) {
    SCOPED_TRACE(end);
    f.Type(d.StartIDEd, f.table->GetCell(1, 1)->ID);
    f.Type(d.EndIDEd, end);
    QTest::mouseClick(d.SelectionSetBtn, Qt::LeftButton);
    EXPECT_FALSE(f.K().USelection);
    EXPECT_TRUE(d.StartClassLbl->text().isEmpty());
  }
  QTest::mouseClick(d.SelectionGetBtn, Qt::LeftButton);
  EXPECT_FALSE(d.CellsRadio->isChecked());
  EXPECT_FALSE(d.RangeRadio->isChecked());
}

TEST(DeveloperPanel, SaveButtonsAskForTheNameAndKeepIt) {
  TPanelPelk f;
  f.DeveloperKey(Qt::Key_PageDown);
  ASSERT_TRUE(f.M().Shown);
  TExtendedSetupDialog& d = f.D();
  d.PageControl->setCurrentIndex(2);
  platform::TTempFolder dir("devsave");
  struct TCase {
    QPushButton* button;
    std::filesystem::path file;
    std::string* current;
    const char* expected;  // found in the written file
  };
  const TCase cases[] = {{d.SaveUDocumentBtn, dir / "doc.sgm", &d.UDocumentFileName, "Hello world"},
                         {d.SaveVDocumentBtn, dir / "doc.plix", &d.VDocumentFileName, "cvBlock_"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    EXPECT_EQ(platform::ToFsPath(*c.current).parent_path(), platform::PrivateTempDir());
    f.AnswerFileForm(std::nullopt);
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(c.file));
    f.AnswerFileForm(c.file);
    QTest::mouseClick(c.button, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(c.file));
    EXPECT_NE(platform::ReadFileBytes(c.file).value_or("").find(c.expected), std::string::npos);
    EXPECT_EQ(platform::ToFsPath(*c.current), c.file);
  }
  // A point on nothing disables the values.
  f.Mouse(QEvent::MouseMove, QPoint(200, 290));
  EXPECT_EQ(d.KindEd->text(), "cvPoint_None");
  EXPECT_FALSE(d.KindEd->isEnabled());
}
