// The context menus: what each menu shows for what was clicked, the lent items coming back, the items' handlers on
// small documents, and the right button, the Apps key and drop answer 3 on a shown view with real Qt events. Menus
// are answered through the dialog service: the script sees the menu, records what a person would see and picks an
// item by its caption.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "KelmBuilders.h"
#include "KernelTestSupport.h"
#include "Pelk.h"
#include "PelkPopups.h"
#include "Platform_Drag.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using Captions = std::vector<std::string>;

namespace {

// The names serve twice: they are the keys under which the handlers are registered, and the
// strings that tests compare with script.menus. A popup whose name is not in this list gets no
// scripted answer.
const char* const kMenus[] = {"CellsPopup", "TablePopup",   "ImagePopup",   "AttachPopup",
                              "ACISPopup",  "VRMLPopup",    "VideoPopup",   "EquationPopup",
                              "ControlPopup", "CharsPopup", "InsertPopup"};

// Answers every menu: records its name and shown captions, then picks the item captioned Choose (nothing when
// empty). Confirmations are answered by Confirm.
struct TMenuScript {
  platform::TScriptedDialogService dialogs;
  // Declared after dialogs because it takes a reference to it: members are built in this order and
  // destroyed in reverse, so the scope ends while the service still exists.
  platform::TScopedDialogService scope{dialogs};
  // Grows with each menu opened, whereas shown is overwritten each time. A test that counts menus
  // therefore clears this list first; one that reads only shown must know that a menu really
  // opened, or it sees the previous captions.
  std::vector<std::string> menus;
  Captions shown;
  std::string choose;
  bool confirm = true;
  // A function instead of a pointer, so the form is looked up when a menu is answered. TMenuPelk
  // relies on this, since its form is reached through the view's kernel.
  std::function<TResourceForm*()> form;

  // The handlers capture this, so the object must stay at its address for as long as they may be
  // called; both fixtures hold it as a direct member.
  explicit TMenuScript(std::function<TResourceForm*()> Form) : form(std::move(Form)) {
    for (const char* name : kMenus)
      dialogs.ModalHandlers[name] = [this, name](void* m) {
        auto* menu = static_cast<QMenu*>(m);
        menus.push_back(name);
        shown = TResourceForm::ShownCaptions(menu);
        // Zero is the answer for a menu closed without a choice.
        if (choose.empty()) return 0;
        QAction* item = TResourceForm::ShownItem(menu, choose);
        EXPECT_NE(item, nullptr) << choose;
        // The answer must be an int, so the chosen action travels back as the number the form
        // itself gives it.
        return form()->ItemNumber(item);
      };
    // The lambda reads confirm when the question is asked, so a test can switch between accepting
    // and refusing without registering anything again.
    for (const char* name : {"TDeleteConfirmForm", "TActionConfirmForm"})
      dialogs.ModalHandlers[name] = [this](void*) { return confirm ? platform::IDOK : platform::IDCANCEL; };
  }
};

// The lent items are all back where they live.
void ExpectLentItemsBack(TResourceForm& f) {
  // Each lent item goes back to the end, so the order there may change.
  QList<QAction*> fragments = f.FragmentPopup->actions();
  // The size and the three membership checks work together: three entries that contain three
  // different actions leave no room for a duplicate or a foreign item.
  EXPECT_EQ(fragments.size(), 3);
  for (QAction* a : {f.LineMenuItem, f.FragmentMakeLinkOpt, f.FragmentClearLinkOpt}) EXPECT_TRUE(fragments.contains(a));
  // This popup owns a single action, so the whole list can be compared. The menus below hold other
  // items too and are only asked whether theirs is present.
  EXPECT_EQ(f.AnchorFloatPopup->actions(), QList<QAction*>{f.AnchorFloatOpt});
  EXPECT_TRUE(f.TablePopup->actions().contains(f.TableAnchorFloatOpt));
  for (TResourceForm::TBlockMenu* m : {&f.ImageMenu, &f.AttachMenu, &f.ACISMenu, &f.VRMLMenu, &f.VideoMenu,
                                       &f.EquationMenu, &f.ControlMenu})
    EXPECT_TRUE(m->Menu->actions().contains(m->AnchorFloatOpt));
}

// ShownCaptions puts "> " before the entries of a submenu, so these four belong to "Установить
// привязку" and follow it directly in the expected lists. "> -" is a separator inside that
// submenu.
const Captions kFloatsShown = {"> К левой границе", "> К правой границе", "> -", "> Привязка отсутствует"};

// Concatenates in the order given, so an expected menu can be written as its own head, the shared
// anchoring entries and its own tail.
Captions Join(std::initializer_list<Captions> Parts) {
  Captions all;
  for (const Captions& p : Parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A document of one paragraph holding every kind of block and a 2 x 2 table, and a form working on it.
struct TFormDoc {
  // The members below are built from one another in declaration order: the builder needs the
  // document, the blocks need the paragraph. Moving one above what it uses would read an object
  // not yet built.
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b{doc.get()};
  // The text run stays the first fragment, which the link tests rely on when they take
  // Fragments[0]; a run inserted at index 0 pushes it to Fragments[1].
  TUParagraph* para = b.Paragraph(doc.get(), {"text"});
  TUImage* image = b.Media<TUImage>(para, "a.bmp");
  TUAttach* attach = b.Media<TUAttach>(para, "a.doc");
  TUACIS* acis = b.Media<TUACIS>(para, "a.sat");
  TUVRML* vrml = b.Media<TUVRML>(para, "a.wrl");
  TUVideo* video = b.Media<TUVideo>(para, "a.avi");
  TUEquation* equation = b.Media<TUEquation>(para, "e.wmf");
  TUControl* control = b.Control(para, "Clock");
  TUTable* table = b.Table(para, {{"a", "b"}, {"c", "d"}});
  TUEdit edit;
  TResourceForm form;
  // Capturing this is enough here: the lambda asks for the form's address only when a menu is
  // answered.
  TMenuScript script{[this] { return &form; }};
  int changed = 0;

  // The two defaults assigned here are declared below the constructor, yet all members are
  // initialised before its body runs, so both pointers are already valid.
  TFormDoc() {
    edit.UDocument = doc.get();
    form.UEdit = &edit;
    // An arbitrary but recognisable value: the table made around an equation must show it again as
    // the minimum height of its row.
    form.MinSize = 12.0;
    form.DefaultUParagraph = defaultPara.get();
    form.DefaultUChars = defaultChars.get();
    // Counts the changes the form reports. Tests use it to tell an edit that asks for a rebuild
    // from one that only writes to the model, or from no edit at all.
    form.OnPopupChanged = [this](void*, TUCell*, TUCell*) { ++changed; };
  }
  TUPtr<TUParagraph> defaultPara = TUParagraph::CreateDefault();
  TUPtr<TUChars> defaultChars = TUChars::CreateDefault();
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// What the menus show

TEST(PopupMenus, BlockMenusShowWhatTheirBlockAndContextAllow) {
  // The first six fields are the situation and the menu name, the last is the full caption list in
  // order, so an extra, missing or misplaced item fails the case.
  struct TCase {
    const char* name;
    bool readOnly, dbOnline;
    TUFloatType floating;
    std::string link;
    const char* menu;
    Captions expected;
  };
  TFormDoc d;
  // Link items need an editable form with the database online, and "Снять ссылку" also needs a
  // link on the block. The read-only image has both a link and the database and still shows
  // neither item, so the lock outranks them.
  const std::vector<std::pair<TUBlock*, TCase>> cases = {
      {d.image, {"read-only image", true, true, cuFloat_Left, "L", "ImagePopup",
                 {"Сохранить как...", "Открыть отдельно", "Копировать"}}},
      {d.attach, {"read-only attachment", true, false, cuFloat_None, "", "AttachPopup",
                  {"Сохранить как...", "Активировать", "Копировать"}}},
      {d.equation, {"read-only equation", true, false, cuFloat_None, "", "EquationPopup", {"Копировать"}}},
      {d.control, {"read-only control", true, false, cuFloat_None, "", "ControlPopup", {"Копировать"}}},
      {d.table, {"read-only table", true, true, cuFloat_Right, "", "TablePopup", {"Копировать"}}},
      {d.image, {"editable image, not floating", false, false, cuFloat_None, "", "ImagePopup",
                 Join({{"Размеры блока...", "Установить привязку"}, kFloatsShown,
                       {"Сохранить как...", "Сменить файл...", "Открыть отдельно", "-", "Вырезать", "Копировать",
                        "Удалить рисунок"}})}},
      {d.equation, {"editable floating equation with a link, links offered", false, true, cuFloat_Left, "L",
                    "EquationPopup",
                    Join({{"Размеры полей...", "Установить привязку"}, kFloatsShown,
                          {"Взять в таблицу", "-", "Вырезать", "Копировать", "Удалить формулу", "-",
                           "Установить ссылку...", "Снять ссылку"}})}},
      {d.vrml, {"editable VRML without link", false, true, cuFloat_Right, "", "VRMLPopup",
                Join({{"Размеры полей...", "Размеры блока...", "Установить привязку"}, kFloatsShown,
                      {"Сохранить как...", "Сменить файл...", "-", "Вырезать", "Копировать",
                       "Удалить 3D-сцену VRML", "-", "Установить ссылку..."}})}},
      {d.video, {"editable video", false, false, cuFloat_None, "", "VideoPopup",
                 Join({{"Размеры блока...", "Установить привязку"}, kFloatsShown,
                       {"Сохранить как...", "Сменить файл...", "-", "Вырезать", "Копировать", "Удалить видео", "-",
                        "Автозапуск"}})}},
  };
  // One form serves all cases in turn, so an item left hidden, checked or lent by one menu would
  // turn up as a wrong list in the next.
  for (const auto& [block, c] : cases) {
    SCOPED_TRACE(c.name);
    // Float and Link are written for each case, empty values included, because the image and the
    // equation appear twice and would otherwise keep what their earlier case set.
    block->Float = c.floating;
    block->Link = c.link;
    d.form.ReadOnly = c.readOnly;
    d.form.DBOnline = c.dbOnline;
    d.script.menus.clear();
    // Tables have their own entry point, which also takes the insertion row and column; the other
    // blocks share ExecuteBlockPopup.
    if (auto* table = dynamic_cast<TUTable*>(block))
      d.form.ExecuteTablePopup(10, 20, table, 0, 0);
    else
      d.form.ExecuteBlockPopup(10, 20, block);
    // Comparing the whole list also proves that only one menu opened.
    EXPECT_EQ(d.script.menus, std::vector<std::string>{c.menu});
    EXPECT_EQ(d.script.shown, c.expected);
    ExpectLentItemsBack(d.form);
  }
}

// Row and column say where an insertion would go, and -1 means that this direction is not offered.
// The test checks the captions and also that the form keeps both numbers for its handlers.
TEST(PopupMenus, TableAndCellsMenusHideWhatTheirPlaceForbids) {
  TFormDoc d;
  const Captions tail = {"-", "Вырезать", "Копировать", "Удалить таблицу"};
  struct TCase {
    const char* name;
    int row, col;
    std::string conRef;
    Captions expected;
  };
  // With (-1, 1) only a column can be added, with (2, -1) only a row; 2 is one past the last row
  // of this 2 x 2 table, meaning an insertion at the end. For the content reference both numbers
  // are valid, yet neither insertion is shown.
  const TCase cases[] = {
      {"a side of a cell (row -1)", -1, 1, "", Join({{"Размеры блока...", "Добавить столбец", "Установить привязку"},
                                                      kFloatsShown, tail})},
      {"top or bottom (column -1)", 2, -1, "", Join({{"Размеры блока...", "Добавить строку", "Установить привязку"},
                                                      kFloatsShown, tail})},
      {"a content reference", 0, 0, "DM-1", Join({{"Размеры блока...", "Установить привязку"}, kFloatsShown, tail})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    d.table->ConRef = c.conRef;
    d.form.ExecuteTablePopup(0, 0, d.table, c.row, c.col);
    EXPECT_EQ(d.script.shown, c.expected);
    EXPECT_EQ(d.form.TargetRow, c.row);
    EXPECT_EQ(d.form.TargetCol, c.col);
  }
  // The cells menu: all of it where editable; a content-reference table or a locked place only copies.
  d.table->ConRef.clear();
  // Opposite corners, so the cells passed cover the whole table.
  TUCell* a = d.table->GetCell(0, 0);
  TUCell* z = d.table->GetCell(1, 1);
  d.form.ExecuteCellsPopup(0, 0, a, z);
  EXPECT_EQ(d.script.shown, (Captions{"Свойства ячеек...", "Размеры ячеек...", "-", "Объединить ячейки",
                                      "Разбить ячейки...", "Удалить строки", "Удалить столбцы", "-", "Очистить",
                                      "Вырезать", "Копировать", "-", "Печать..."}));
  d.table->ConRef = "DM-1";
  d.form.ExecuteCellsPopup(0, 0, a, z);
  EXPECT_EQ(d.script.shown, Captions{"Копировать"});
  // Cleared before the lock is set, so that the short menu below can only come from ReadOnly and
  // not from the reference.
  d.table->ConRef.clear();
  d.form.ReadOnly = true;
  d.form.ExecuteCellsPopup(0, 0, a, z);
  EXPECT_EQ(d.script.shown, Captions{"Копировать"});
}

TEST(PopupMenus, AnAbsoluteBlockGetsAnEmptyAnchoringSubmenu) {
  TFormDoc d;
  // The holder sits in a cell of the table, and the block handed to the menu is the picture inside
  // it, not the holder.
  TUAbsolute* holder = d.b.Absolute(d.table->GetCell(0, 0), d.b.NewMedia<TUImage>("abs.bmp"));
  d.form.ExecuteBlockPopup(0, 0, holder->Block.get());
  // "Установить привязку" is still listed, but without any "> " entry after it: the submenu is
  // there and has nothing to show.
  EXPECT_EQ(d.script.shown, (Captions{"Размеры блока...", "Установить привязку", "Сохранить как...",
                                      "Сменить файл...", "Открыть отдельно", "-", "Вырезать", "Копировать",
                                      "Удалить рисунок"}));
  // Back on a floating block, the entries and its mark return.
  d.image->Float = cuFloat_Right;
  // The same menu objects are used again, so this call must undo what the absolute block hid and
  // set the marks from this block's own Float.
  d.form.ExecuteBlockPopup(0, 0, d.image);
  EXPECT_TRUE(d.form.FloatRightOpt->isChecked());
  EXPECT_FALSE(d.form.FloatNoneOpt->isChecked());
  EXPECT_TRUE(d.form.FloatLeftOpt->isVisible());
}

// With no selection the menu describes the place of form.UCursorPos; with a selection it describes
// the range. The calls step through plain text, linked text, a range over both, and then the same
// two contexts locked.
TEST(PopupMenus, CharactersMenuAtACaretAndOverASelection) {
  TFormDoc d;
  kelm_test::RunStyle linkStyle;
  linkStyle.Link = "L1";
  // Inserted at index 0, which makes the linked run the first fragment and moves the original text
  // to index 1.
  TUChars* linked = d.b.Run(d.para, "linked", linkStyle, 0);
  TUChars* plain = static_cast<TUChars*>(d.para->Fragments[1]);
  d.form.DBOnline = true;
  TUCursorPos caret;
  caret.UDocument = d.doc.get();
  caret.Kind = cuCursorPos_Text;
  caret.Fragment = plain;
  // The form is given the address of this local, so changing caret.Fragment below is enough to
  // move the caret for the next menu.
  d.form.UCursorPos = &caret;
  d.form.ExecuteCharsPopup(0, 0, nullptr);
  // The database is online, yet no link item appears: at a caret there is nothing selected to put
  // a link on, and this run has none to remove.
  EXPECT_EQ(d.script.shown, (Captions{"Свойства абзаца...", "-", "Вставить"}));
  caret.Fragment = linked;
  d.form.ExecuteCharsPopup(0, 0, nullptr);
  EXPECT_EQ(d.script.shown, (Captions{"Свойства абзаца...", "-", "Вставить", "-", "Снять ссылку"}));
  // Tells the link handlers what to work on: 1 after a menu at a caret inside a link, 0 after a
  // menu over a selection.
  EXPECT_EQ(d.form.LinkContext, 1);
  // Runs from the linked run to one character into the plain one. It holds a link and is a
  // selection, so both setting and removing are offered.
  TUSelection range;
  range.UDocument = d.doc.get();
  range.Kind = cuSelection_Range;
  range.StartFragment = linked;
  range.EndFragment = plain;
  range.EndIndex = 1;
  d.form.ExecuteCharsPopup(0, 0, &range);
  EXPECT_EQ(d.script.shown, (Captions{"Свойства абзаца...", "-", "Очистить", "Вырезать", "Копировать", "Вставить",
                                      "-", "Печать...", "-", "Установить ссылку...", "Снять ссылку"}));
  EXPECT_EQ(d.form.LinkContext, 0);
  // A locked caret opens nothing; a locked selection only copies and prints.
  d.form.ReadOnly = true;
  // Without this the names recorded above would make the emptiness check fail even though no menu
  // opens.
  d.script.menus.clear();
  d.form.ExecuteCharsPopup(0, 0, nullptr);
  EXPECT_TRUE(d.script.menus.empty());
  d.form.ExecuteCharsPopup(0, 0, &range);
  EXPECT_EQ(d.script.shown, (Captions{"Копировать", "-", "Печать..."}));
  ExpectLentItemsBack(d.form);
}

// The exception leaves through ExecuteBlockPopup itself, so the borrowed items have to be returned
// while the stack unwinds and not only on the normal way out.
TEST(PopupMenus, ItemsLentToAMenuComeBackWhenTheChosenHandlerRaises) {
  TFormDoc d;
  d.form.DBOnline = true;
  // Selected is an answer to the form: true reports that the block was selected.
  d.form.OnSelectUBlock = [](TUBlock*, bool& Selected, bool) { Selected = true; };
  d.form.OnCopy = [] { throw std::runtime_error("clipboard gone"); };
  d.script.choose = "Копировать";
  EXPECT_THROW(d.form.ExecuteBlockPopup(0, 0, d.image), std::runtime_error);
  ExpectLentItemsBack(d.form);
  // A script answering with a plain dialog result, or with an item the menu did not show, chooses nothing.
  d.script.choose.clear();
  // Replaces the script's own handler and returns the number of an item that exists but is hidden,
  // as the row passed below is -1. The row count must stay at 2.
  d.script.dialogs.ModalHandlers["TablePopup"] = [&](void*) { return d.form.ItemNumber(d.form.TableInsertRowOpt); };
  d.form.ExecuteTablePopup(0, 0, d.table, -1, -1);
  EXPECT_EQ(d.table->Rows.Count(), 2);
  // IDOK is a dialog result and not an item number. Here row and column are valid, so the refusal
  // cannot be explained by hidden insertion items.
  d.script.dialogs.ModalHandlers["TablePopup"] = [](void*) { return platform::IDOK; };
  d.form.ExecuteTablePopup(0, 0, d.table, 0, 0);
  EXPECT_EQ(d.table->Rows.Count(), 2);
  // Covers both table calls: neither reported a change.
  EXPECT_EQ(d.changed, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Handlers on the model

TEST(PopupMenus, OverallLinkOfARange) {
  // GetOverallLink gives two answers: the link that all fragments in the range share, otherwise an
  // empty string, and a flag that is true only when none of them has a link. The flag separates
  // "no links" from "different links", which both return an empty string.
  TFormDoc d;
  TUParagraph* first = d.b.Paragraph(d.doc.get(), {"a"});
  TUParagraph* second = d.b.Paragraph(d.doc.get(), {"x", "y"});
  struct TCase {
    // Links of the three fragments in the range: the first paragraph's run, its end run, and the
    // first run of the second paragraph.
    const char *a, *b, *c;
    std::string link;
    bool noLink;
  };
  // L, empty, L returns an empty string with the flag false, because the gap breaks the agreement.
  // Two empty links followed by M give the same result, so a range that starts without links is
  // not settled until its end.
  const TCase cases[] = {{"L", "L", "L", "L", false}, {"L", "", "L", "", false}, {"", "", "", "", true},
                         {"", "", "M", "", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "/" + c.b + "/" + c.c);
    first->Fragments[0]->Link = c.a;
    first->Fragments[1]->Link = c.b;  // the first paragraph's end run
    second->Fragments[0]->Link = c.c;
    // Lies just after the end fragment. If it were counted, the L/L/L case would lose its common
    // link and the case without links would lose its flag.
    second->Fragments[1]->Link = "beyond the range";
    TUSelection range;
    range.Kind = cuSelection_Range;
    range.StartFragment = first->Fragments[0];
    range.EndFragment = second->Fragments[0];
    // Starts false, so the case that expects true proves that the function writes it.
    bool noLink = false;
    EXPECT_EQ(TResourceForm::GetOverallLink(&range, noLink), c.link);
    EXPECT_EQ(noLink, c.noLink);
  }
}

// The hook receives the current link in a reference and writes the wanted one into the same
// string. The form then compares and applies it, to the characters of a range or to a table as a
// whole.
TEST(PopupMenus, MakingALinkOverASelectionAndOnATable) {
  TFormDoc d;
  d.form.DBOnline = true;
  std::string answer;
  std::vector<std::string> offered;
  d.form.OnMakeLink = [&](void*, std::string& Link) {
    // Stored before it is overwritten, so offered shows what the form passed in and not the
    // answer.
    offered.push_back(Link);
    Link = answer;
  };
  auto* run = static_cast<TUChars*>(d.para->Fragments[0]);
  TUSelection range;
  range.UDocument = d.doc.get();
  range.Kind = cuSelection_Range;
  // Start and end are the same run and the range ends at index 3, so only "tex" of "text" is
  // selected. The checks below read the link from this same run object, so the selected front part
  // must stay in it.
  range.StartFragment = range.EndFragment = run;
  range.EndIndex = 3;
  d.script.choose = "Установить ссылку...";
  // The hook handing the link back unchanged changes nothing and rebuilds nothing.
  d.form.ExecuteCharsPopup(0, 0, &range);
  EXPECT_EQ(offered, std::vector<std::string>{""});
  // answer is still empty here and equals the link offered, which the form must treat as nothing
  // to do.
  EXPECT_EQ(d.changed, 0);
  answer = "DMC-1";
  d.form.LinkTextColor = platform::clRed;
  d.form.ExecuteCharsPopup(0, 0, &range);
  EXPECT_EQ(run->Link, "DMC-1");
  EXPECT_TRUE(run->Underline);
  EXPECT_EQ(d.changed, 1);
  // On a table the link goes to the table itself, without a rebuild.
  answer = "DMC-2";
  d.form.ExecuteTablePopup(0, 0, d.table, -1, -1);
  EXPECT_EQ(d.table->Link, "DMC-2");
  // Still 1 from the range above: the table's link was stored without another report.
  EXPECT_EQ(d.changed, 1);
}

// A one-cell table takes the equation's place in the paragraph and the equation itself moves into
// the cell. The test follows the position, the parent, the new ids and the float, which passes
// from the equation to the table.
TEST(PopupMenus, TakingAnEquationIntoATable) {
  TFormDoc d;
  d.equation->Float = cuFloat_Right;
  d.form.DBOnline = false;
  d.script.choose = "Взять в таблицу";
  // Asking for an id uses it up, so the next one is before + 1. If this returns 20, the table gets
  // 21 and the column, row, cell, paragraph and end run get 22 to 26.
  const int before = std::stoi(d.doc->NewID());
  // Remembered before the command, because afterwards the equation is no longer in this paragraph
  // and the table must be found at the same index.
  const int index = d.para->Fragments.IndexOf(d.equation);
  d.form.ExecuteBlockPopup(0, 0, d.equation);
  auto* table = dynamic_cast<TUTable*>(d.para->Fragments[index]);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Rows.Count(), 1);
  TUCell* cell = table->GetCell(0, 0);
  auto* para = static_cast<TUParagraph*>(cell->Parts[0]);
  ASSERT_EQ(para->Fragments.Count(), 2);
  // Pointer equality shows that the equation was moved and not copied; its Parent has to follow.
  EXPECT_EQ(para->Fragments[0], d.equation);
  EXPECT_EQ(d.equation->Parent, para);
  auto* eop = static_cast<TUChars*>(para->Fragments[1]);
  EXPECT_EQ(eop->Text, "\r");
  // Listed in the order the ids are handed out. Creating the parts in another order would change
  // the numbers and fail the loop below.
  const std::vector<std::string> ids = {table->ID, table->Cols[0]->ID, table->Rows[0]->ID, cell->ID, para->ID,
                                        eop->ID};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], std::to_string(before + 1 + i));
  // The value given to form.MinSize in the fixture.
  EXPECT_EQ(table->Rows[0]->MinHeight, 12.0);
  EXPECT_EQ(table->Cols[0]->Width.SizeType, cuSize_Auto);
  // The table takes over the right float and the equation loses it; left on both, the equation
  // would float inside its own cell as well.
  EXPECT_EQ(table->Float, cuFloat_Right);
  EXPECT_EQ(d.equation->Float, cuFloat_None);
  EXPECT_EQ(d.equation->VAlign, cuVAlign_Sub);
  EXPECT_EQ(d.changed, 1);
}

TEST(PopupMenus, AutoStartTogglesAtOnceWithoutRebuildAndFloatsTakeTheParagraphMargins) {
  TFormDoc d;
  d.script.choose = "Автозапуск";
  d.form.ExecuteBlockPopup(0, 0, d.attach);
  EXPECT_TRUE(d.attach->AutoStart);
  d.script.choose.clear();
  // Opened again with nothing chosen, only to let the menu set its marks from the block.
  d.form.ExecuteBlockPopup(0, 0, d.attach);
  EXPECT_TRUE(d.form.AttachMenu.AutoStartOpt->isChecked());
  // The attachment and the video each have an item with this caption; choosing one must not touch
  // the other block.
  EXPECT_FALSE(d.video->AutoStart);
  EXPECT_EQ(d.changed, 0);

  // Three different numbers, so that a margin found on the picture tells where it came from: 12
  // and 7 are the paragraph's, 3 is its own.
  d.para->Margin[cuSide_Left] = 12;
  d.para->Margin[cuSide_Right] = 7;
  d.image->Margin[cuSide_Left] = d.image->Margin[cuSide_Right] = 3;
  struct TCase {
    const char* item;
    TUFloatType floating;
    double left, right;
    // A running total over all cases, not the number of changes made by one of them.
    int changed;
  };
  // Left takes the paragraph's 12 and sets the other side to 0; right gives 0 and 7. Removing the
  // anchor leaves the margins at 0 and 7. The repeated left case keeps the total at 1.
  const TCase cases[] = {{"К левой границе", cuFloat_Left, 12, 0, 1},
                         {"К левой границе", cuFloat_Left, 12, 0, 1},  // already anchored there: nothing
                         {"К правой границе", cuFloat_Right, 0, 7, 2},
                         {"Привязка отсутствует", cuFloat_None, 0, 7, 3}};
  // Each case starts from the picture as the one before left it, so their order is part of the
  // test.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.item);
    d.script.choose = c.item;
    d.form.ExecuteBlockPopup(0, 0, d.image);
    EXPECT_EQ(d.image->Float, c.floating);
    EXPECT_EQ(d.image->Margin[cuSide_Left], c.left);
    EXPECT_EQ(d.image->Margin[cuSide_Right], c.right);
    EXPECT_EQ(d.changed, c.changed);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's menus and table commands on a shown view

namespace {

// A shown view of a paragraph of text, a 3 x 3 table of text and a picture, with menus scripted.
struct TMenuPelk {
  TPelk pelk;
  // Reads the kernel's form at the time a menu is answered. The script is declared after pelk, so
  // it is also destroyed before it.
  TMenuScript script{[this] { return pelk.Kernel->ResourceForm.get(); }};
  std::vector<std::string> backups;
  TUTable* table = nullptr;
  TUImage* image = nullptr;

  explicit TMenuPelk(bool ReadOnly = false) {
    // Size and visibility come first because the tests aim at pixels and need boxes that have been
    // laid out.
    pelk.SetBounds(0, 0, 500, 400);
    pelk.show();
    auto doc = NewDocument();
    KelmBuilder b(doc.get());
    b.Paragraph(doc.get(), {"Hello world"});
    TUParagraph* p = b.Paragraph(doc.get(), {});
    TUTable* t = b.Table(p, {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}});
    for (TUCol* c : t->Cols) c->Width = CreateTUSize(cuSize_Abs, 60);
    // Heights of 20, 21 and 22, so the height copied to an inserted row shows which row it was
    // taken from.
    for (int r = 0; r < 3; ++r) t->Rows[r]->MinHeight = 20.0 + r;
    b.Media<TUImage>(b.Paragraph(doc.get(), {"after "}), "missing.bmp");
    pelk.OnNeedToBackup() = [this](TPelkSender, const std::string& Action) { backups.push_back(Action); };
    pelk.OpenUDocument(doc.get(), "", ReadOnly, "");
    // Both pointers are read from the document the view holds after opening, not kept from the
    // builder, since the tests must act on the objects that are displayed.
    table = static_cast<TUTable*>(Para(1)->Fragments[0]);
    image = dynamic_cast<TUImage*>(Para(2)->Fragments[1]);
  }

  TPelkKernel& K() { return *pelk.Kernel; }
  TResourceForm& F() { return *K().ResourceForm; }
  TUParagraph* Para(int i) { return static_cast<TUParagraph*>(pelk.UDocument()->Parts[i]); }
  QWidget* Paint() { return pelk.PaintBox().Widget; }
  // The first layout box of the object. It exists only once the object has been laid out, so call
  // this after the view is shown and updated.
  TVBlock* Box(TUObject* Obj) { return Obj->VBlocks->front(); }
  // Measured from the upper left corner of the last layout. A point worked out before an edit may
  // no longer lie on the same object afterwards.
  QPoint Inside(TUObject* Obj, int dx, int dy) {
    TVBlock* v = Box(Obj);
    return {v->LastPxX + dx, v->LastPxY + dy};
  }
  QPoint Middle(TUObject* Obj) {
    TVBlock* v = Box(Obj);
    return {v->LastPxX + v->LastPxWidth / 2, v->LastPxY + v->LastPxHeight / 2};
  }
  // Positions are in the paint widget's coordinates, and the global position is derived from them.
  // The set of buttons held down is filled only for a press; a move or a release reports none.
  void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button) {
    QMouseEvent e(Type, QPointF(P), Paint()->mapToGlobal(QPointF(P)), Button,
                  Type == QEvent::MouseButtonPress ? Button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Paint(), &e);
  }
  void Click(QPoint P, Qt::MouseButton Button) {
    // The pointer is moved there first, as with a real mouse, so the press does not arrive at a
    // place the view has not seen it reach.
    Mouse(QEvent::MouseMove, P, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, P, Button);
    Mouse(QEvent::MouseButtonRelease, P, Button);
  }
  void RightClick(QPoint P) {
    // Both records are emptied, so after the click they describe this click alone and an empty
    // list means that no menu opened.
    script.menus.clear();
    script.shown.clear();
    Click(P, Qt::RightButton);
  }
  void Key(int Key, Qt::KeyboardModifiers M = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, M);
    // Keys go to the view itself, while mouse events go to its paint widget.
    QApplication::sendEvent(&pelk, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, M);
    QApplication::sendEvent(&pelk, &release);
  }
  TUCell* Cell(int r, int c) { return table->GetCell(r, c); }
  void SelectCells(TUCell* a, TUCell* z) {
    // The selection is written straight into the kernel, without dragging. The caret is dropped
    // first so that only one of the two exists, and UpdateVisuals then brings the view in line.
    K().UCursorPos.reset();
    K().USelection = std::make_unique<TUSelection>();
    K().USelection->UDocument = pelk.UDocument();
    K().USelection->Kind = cuSelection_Cells;
    K().USelection->UpperLeftCell = a;
    K().USelection->LowerRightCell = z;
    pelk.UpdateVisuals();
  }
};

}  // namespace

TEST(PelkPopups, RightClickOnACellSideOffersTheInsertionThere) {
  TMenuPelk f;
  TVBlock* v = f.Box(f.Cell(1, 1));
  struct TCase {
    const char* side;
    QPoint at;
    int row, col;
  };
  // One pixel inside each edge and halfway along it, so no point is near a corner. For cell (1, 1)
  // the top means a new row at 1 and the bottom one at 2, the left a new column at 1 and the right
  // one at 2.
  const TCase cases[] = {
      {"top", {v->LastPxX + v->LastPxWidth / 2, v->LastPxY + 1}, 1, -1},
      {"bottom", {v->LastPxX + v->LastPxWidth / 2, v->LastPxY + v->LastPxHeight - 1}, 2, -1},
      {"left", {v->LastPxX + 1, v->LastPxY + v->LastPxHeight / 2}, -1, 1},
      {"right", {v->LastPxX + v->LastPxWidth - 1, v->LastPxY + v->LastPxHeight / 2}, -1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.side);
    // Confirms that the point hits the cell and not its contents; otherwise a different menu could
    // open for a reason this test is not about.
    ASSERT_EQ(f.K().VDocument->QueryPoint(c.at.x(), c.at.y()).Kind, cvPoint_Cell);
    f.RightClick(c.at);
    EXPECT_EQ(f.script.menus, std::vector<std::string>{"TablePopup"});
    EXPECT_EQ(f.F().TargetRow, c.row);
    EXPECT_EQ(f.F().TargetCol, c.col);
    EXPECT_EQ(f.F().Target, f.table);
    // The menu must open where the click was, expressed in screen coordinates.
    const QPoint screen = f.Paint()->mapToGlobal(c.at);
    EXPECT_EQ(f.F().MenuX, screen.x());
    EXPECT_EQ(f.F().MenuY, screen.y());
  }
  // The item chosen from the bottom side's menu inserts below the cell, as high as the row above; the view is laid
  // out again and no backup is asked for.
  f.script.choose = "Добавить строку";
  f.RightClick(cases[1].at);
  ASSERT_EQ(f.table->Rows.Count(), 4);
  // The new row is at index 2 and takes the height of row 1, which the fixture set to 20 + 1.
  EXPECT_EQ(f.table->Rows[2]->MinHeight, 21.0);
  // A layout box on a cell of the new row proves that the view was laid out again after the
  // insertion.
  EXPECT_NE(f.table->Rows[2]->Cells[0]->VBlocks, nullptr);
  EXPECT_TRUE(f.backups.empty());
  f.script.choose.clear();
  // A cell whose status forbids menus gets none.
  f.Cell(1, 1)->Status = std::make_unique<TUCellStatus>();
  f.Cell(1, 1)->Status->Flags = 32;
  // The point computed before the insertion is still good: the new row went in below this cell and
  // did not move its top edge.
  f.RightClick(cases[0].at);
  EXPECT_TRUE(f.script.menus.empty());
}

TEST(PelkPopups, CellsMenuInsideTheSelectionTableMenuOutside) {
  TMenuPelk f;
  f.SelectCells(f.Cell(0, 0), f.Cell(1, 1));
  // The point lies at the left side of the cell, which without a selection opens the table menu.
  // Only the selection around it makes this the cells menu.
  f.RightClick(f.Inside(f.Cell(1, 1), 1, f.Box(f.Cell(1, 1))->LastPxHeight / 2));
  EXPECT_EQ(f.script.menus, std::vector<std::string>{"CellsPopup"});
  // The form receives the corners of the selection, not the cell that was clicked.
  EXPECT_EQ(f.F().Cell1, f.Cell(0, 0));
  EXPECT_EQ(f.F().Cell2, f.Cell(1, 1));
  ASSERT_TRUE(f.K().USelection);
  f.RightClick(f.Inside(f.Cell(2, 2), 1, f.Box(f.Cell(2, 2))->LastPxHeight / 2));
  EXPECT_EQ(f.script.menus, std::vector<std::string>{"TablePopup"});
  // A right click outside the selection drops it; the click inside, checked above, kept it.
  EXPECT_FALSE(f.K().USelection);
}

TEST(PelkPopups, RightClickOnTextPlacesTheCaretFirstAndOnABlockOpensItsMenu) {
  TMenuPelk f;
  // Starts without a caret, so the one found after the click must have been placed by it.
  f.K().UCursorPos.reset();
  TUFragment* hello = f.Para(0)->Fragments[0];
  f.RightClick(f.Inside(hello, 2, 3));
  EXPECT_EQ(f.script.menus, std::vector<std::string>{"CharsPopup"});
  EXPECT_EQ(f.script.shown, (Captions{"Свойства абзаца...", "-", "Вставить"}));
  ASSERT_TRUE(f.K().UCursorPos);
  EXPECT_EQ(f.K().UCursorPos->Fragment, hello);
  // The form works on the kernel's own caret object, so both must be the same pointer.
  EXPECT_EQ(f.F().UCursorPos, f.K().UCursorPos.get());
  f.RightClick(f.Middle(f.image));
  EXPECT_EQ(f.script.menus, std::vector<std::string>{"ImagePopup"});
  EXPECT_FALSE(f.K().UCursorPos);
  // A line's empty end gets nothing.
  const QPoint beside(480, f.Middle(hello).y());
  ASSERT_EQ(f.K().VDocument->QueryPoint(beside.x(), beside.y()).Kind, cvPoint_Line);
  f.RightClick(beside);
  EXPECT_TRUE(f.script.menus.empty());
}

TEST(PelkPopups, AppsAndShiftF10OpenTheMenuAtTheCaretButNotAtALockedOne) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    TMenuPelk f(readOnly);
    // Placed directly in the kernel, three characters into "Hello world"; the update then computes
    // the caret's pixel position, which is read below.
    f.K().UCursorPos = TUEdit::CreateTUCursorPos(f.pelk.UDocument(), f.Para(0)->Fragments[0], 3, cuCursorPos_Text);
    f.pelk.UpdateVisuals();
    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
      f.script.menus.clear();
      f.Key(key, mods);
      if (readOnly) {
        EXPECT_TRUE(f.script.menus.empty());
        continue;
      }
      EXPECT_EQ(f.script.menus, std::vector<std::string>{"CharsPopup"});
      // A menu opened from the keyboard has no click to go by: it is placed at the caret, halfway
      // down its height.
      const QPoint screen = f.Paint()->mapToGlobal(QPoint(f.K().CaretPxX, f.K().CaretPxY + f.K().CaretPxHeight / 2));
      EXPECT_EQ(f.F().MenuX, screen.x());
      EXPECT_EQ(f.F().MenuY, screen.y());
    }
    f.script.menus.clear();
    // F10 without Shift must leave the menu closed, in the editable view as well as the locked
    // one.
    f.Key(Qt::Key_F10);
    EXPECT_TRUE(f.script.menus.empty());
  }
}

TEST(PelkPopups, TableCommandsInsertAndDeleteThroughTheSpans) {
  TMenuPelk f;
  // Rows at 0 copy the old first row's height, elsewhere the row above; columns are 30 wide; no backup.
  f.pelk.TableInsertRow(f.table, 0);
  EXPECT_EQ(f.table->Rows[0]->MinHeight, 20.0);
  // The heights are now 20, 20, 21 and 22. A row inserted at 3 copies the one at index 2, which is
  // 21, and gives 20, 20, 21, 21, 22.
  f.pelk.TableInsertRow(f.table, 3);
  EXPECT_EQ(f.table->Rows[3]->MinHeight, 21.0);
  f.pelk.TableInsertCol(f.table, 1);
  EXPECT_EQ(f.table->Cols[1]->Width.SizeType, cuSize_Abs);
  EXPECT_EQ(f.table->Cols[1]->Width.Value, 30.0);
  EXPECT_TRUE(f.backups.empty());
  ASSERT_EQ(f.table->Rows.Count(), 5);
  ASSERT_EQ(f.table->Cols.Count(), 4);
  // A refused confirmation deletes and backs up nothing.
  f.script.confirm = false;
  f.pelk.TableDeleteRows(f.Cell(0, 0), f.Cell(1, 0));
  EXPECT_EQ(f.table->Rows.Count(), 5);
  EXPECT_TRUE(f.backups.empty());
  // Rows through the last one the lower-right cell spans, cut at the table's edge.
  f.script.confirm = true;
  // The cell at (3, 0) now reaches below row 3, so deleting from row 2 to that cell also takes row
  // 4. Three of five rows go and two remain.
  kelm_test::Span(f.table, 3, 0, 4, 1);
  f.pelk.TableDeleteRows(f.Cell(2, 0), f.Cell(3, 0));
  EXPECT_EQ(f.table->Rows.Count(), 2);
  EXPECT_EQ(f.backups, std::vector<std::string>{"DeleteRows"});
  // The same for columns: cell (0, 1) extends into column 2, so columns 0, 1 and 2 are deleted and
  // one of four is left.
  kelm_test::Span(f.table, 0, 1, 1, 2);
  f.pelk.TableDeleteCols(f.Cell(0, 0), f.Cell(0, 1));
  EXPECT_EQ(f.table->Cols.Count(), 1);
  EXPECT_EQ(f.backups.back(), "DeleteCols");
}

TEST(PelkPopups, MergingSelectsTheMergedCellAndALockedTableRefuses) {
  TMenuPelk f;
  f.pelk.TableUniteCells(f.Cell(0, 0), f.Cell(1, 1));
  EXPECT_EQ(f.backups, std::vector<std::string>{"UniteCells"});
  EXPECT_EQ(f.Cell(0, 0)->ColSpan, 2);
  ASSERT_TRUE(f.K().USelection);
  EXPECT_EQ(f.K().USelection->Kind, cuSelection_Cells);
  // Both corners are the merged cell, since the other three places are covered by it and are no
  // longer cells to select.
  EXPECT_EQ(f.K().USelection->UpperLeftCell, f.Cell(0, 0));
  EXPECT_EQ(f.K().USelection->LowerRightCell, f.Cell(0, 0));
  f.table->ConRef = "DM-1";
  f.pelk.TableInsertRow(f.table, 0);
  // The refusal is silent: no exception, and the table keeps its three rows.
  EXPECT_EQ(f.table->Rows.Count(), 3);
}

TEST(PelkPopups, AHandlerRaisingAfterTheChangeLeavesAPaintableView) {
  TMenuPelk f;
  // Only the first toolbar call throws. The flag is cleared before the throw, so later calls,
  // including those caused by repainting below, go through.
  bool fail = true;
  f.pelk.OnChangeToolbar() = [&](TPelkSender) {
    if (fail) {
      fail = false;
      throw std::runtime_error("toolbar host failed");
    }
  };
  // Covers the whole table and so includes cells of the rows about to be deleted. A selection that
  // survived would point to cells that no longer exist.
  f.SelectCells(f.Cell(0, 0), f.Cell(2, 2));
  EXPECT_THROW(f.pelk.TableDeleteRows(f.Cell(0, 0), f.Cell(1, 0)), std::runtime_error);
  // The exception came after the model had changed: two of three rows are gone although the
  // command did not return normally.
  EXPECT_EQ(f.table->Rows.Count(), 1);
  EXPECT_FALSE(f.K().USelection);
  // The layout holds only live objects: painting and hit testing walk it.
  f.pelk.UpdateVisuals();
  const QImage shot = f.pelk.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  const TVPointInfo info = f.K().VDocument->QueryPoint(f.Middle(f.Cell(0, 0)).x(), f.Middle(f.Cell(0, 0)).y());
  EXPECT_NE(info.Kind, cvPoint_None);
}

TEST(PelkPopups, DropAnswerThreeOpensTheInsertMenuAfterTheDrop) {
  TMenuPelk f;
  // Only the address matters: it stands for the dragged object and is never read here.
  int source = 0;
  std::vector<bool> dropped;
  // The answer 3 asks for the insert menu, so the choice between the two ways of inserting is left
  // until after the drop.
  f.pelk.OnDragArrived() = [](TPelkSender, void*, int& Accept) { Accept = 3; };
  f.pelk.OnDragDropped() = [&](TPelkSender, void*, std::string& ID, bool ConRef) {
    dropped.push_back(ConRef);
    ID = "P-1";
  };
  f.pelk.OnRequestPara() = [](TPelkSender, const std::string&, std::string& File) { File.clear(); };
  auto data = platform::MakeObjectDragData(&source);
  const QPoint at = f.Inside(f.Para(0)->Fragments[0], 2, 3);
  // "Встроить в документ" must reach OnDragDropped as ConRef false; the other item stands for
  // inserting by reference.
  f.script.choose = "Встроить в документ";
  // A drop is preceded by an enter event, which is sent here so that the view sees the usual
  // sequence.
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.Paint(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.Paint(), &drop);
  EXPECT_TRUE(f.script.menus.empty());  // not within the drop
  // Runs the event loop until the menu has appeared or the wait times out, because the menu is
  // opened from the loop and not by the drop event.
  QTRY_COMPARE(f.script.menus.size(), std::size_t(1));
  EXPECT_EQ(f.script.menus[0], "InsertPopup");
  EXPECT_EQ(f.script.shown, (Captions{"Встроить в документ", "Вставить по ссылке"}));
  EXPECT_EQ(dropped, std::vector<bool>{false});
}

TEST(PelkPopups, ScreenshotsOfTheMenus) {
  TFormDoc d;
  d.form.DBOnline = true;
  // A float and a link give the picture's menu a checked anchoring entry and the item for removing
  // a link.
  d.image->Float = cuFloat_Left;
  d.image->Link = "DMC-1";
  struct TShot {
    const char* name;
    std::function<void()> open;
  };
  const TShot shots[] = {
      {"menu_image", [&] { d.form.ExecuteBlockPopup(0, 0, d.image); }},
      {"menu_table", [&] { d.form.ExecuteTablePopup(0, 0, d.table, 1, -1); }},
      {"menu_cells", [&] { d.form.ExecuteCellsPopup(0, 0, d.table->GetCell(0, 0), d.table->GetCell(1, 1)); }},
  };
  // Each pass replaces the script's handlers with ones that draw the menu. They refer to the
  // current shot, so it must be opened within the same pass.
  for (const TShot& s : shots) {
    for (const char* name : kMenus)
      d.script.dialogs.ModalHandlers[name] = [&s](void* m) {
        auto* menu = static_cast<QMenu*>(m);
        // The menu is never shown, so it has to be polished and sized by hand before its size hint
        // is used and it is rendered.
        menu->ensurePolished();
        menu->adjustSize();
        QImage image(menu->sizeHint(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        menu->render(&image);
        EXPECT_TRUE(image.save(platform::PathToQString(pelk_test::Screenshot(s.name))));
        // Nothing is chosen, so the document is the same for the next picture.
        return 0;
      };
    s.open();
  }
}

TEST(PopupMenus, AShownMenuChosenByKeysRunsItsItemWithTheMarkItShowed) {
  // The real dialog service: the menu is shown and a person's keys choose its last item, "Автозапуск". The menu's
  // own toggling of the mark must not reach the handler, which toggles it itself.
  TUPtr<TUDocument> doc = NewDocument();
  KelmBuilder b(doc.get());
  TUAttach* attach = b.Media<TUAttach>(b.Paragraph(doc.get(), {"x"}), "a.doc");
  TResourceForm form;
  std::vector<std::string> seen;
  // The same attachment is toggled on and then off, so both directions of the mark are covered.
  for (const bool expected : {true, false}) {
    // ExecuteBlockPopup does not return until the menu closes, so the keys are queued beforehand
    // and run once the menu's own event loop is active.
    QTimer::singleShot(0, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr);
      seen.push_back(popup->objectName().toStdString());
      // In a menu with no current item, Up goes to the last one, which here is the autostart
      // entry.
      QTest::keyClick(popup, Qt::Key_Up);
      QTest::keyClick(popup, Qt::Key_Return);
    });
    form.ExecuteBlockPopup(10, 10, attach);
    EXPECT_EQ(attach->AutoStart, expected);
    // Were the menu's toggle to reach the model along with the handler's, the two would cancel
    // out; block and mark must both show a single change.
    EXPECT_EQ(form.AttachMenu.AutoStartOpt->isChecked(), expected);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"AttachPopup", "AttachPopup"}));
  ExpectLentItemsBack(form);
}
