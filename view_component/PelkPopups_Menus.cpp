// The context menus of the resource form: their items, the builders that prepare and show them, and the items'
// handlers.
#include "PelkPopups.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <algorithm>

#include "CellsDlg.h"
#include "CellsPropertiesDlg.h"
#include "PelkDialogs.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

// Item numbers start here, so that no plain dialog answer (1 OK ... 7 No) names an item.
constexpr int kFirstItemNumber = 100;

// Null for a null object and also when the parent is something other than a paragraph, such as a
// TUAbsolute, so callers must test the result.
TUParagraph* ParagraphOf(const TUObject* Obj) { return Obj ? dynamic_cast<TUParagraph*>(Obj->Parent) : nullptr; }

// The parent alone is tested; a block in a paragraph that lies somewhere inside an absolute holder
// does not count.
bool InAbsolute(const TUObject* Obj) { return Obj && dynamic_cast<const TUAbsolute*>(Obj->Parent); }

// Sets the flag of each direct item, separators and lent items included, but not the items inside
// a submenu. The flags outlast the showing, so a builder calls this first and then hides or shows
// the exceptions.
void ShowAll(QMenu* Menu, bool Visible) {
  for (QAction* a : Menu->actions()) a->setVisible(Visible);
}

// Accepts null, because a TBlockMenu leaves the items its class does not have at nullptr.
void Show(QAction* Item, bool Visible) {
  if (Item) Item->setVisible(Visible);
}

}  // namespace

// Defined here, where QMenu is a complete type; the header only declares it, and the unique_ptr
// elements of menus_ need the full type to delete their menus.
TResourceForm::~TResourceForm() = default;

// The menu has no Qt parent and is owned by menus_. Its object name matters beyond debugging:
// RunMenu passes it to the dialog service as the name of the menu. Collapsible separators make Qt
// drop the same leading, trailing and doubled separators that ShownCaptions leaves out.
QMenu* TResourceForm::NewMenu(const char* Name) {
  menus_.push_back(std::make_unique<QMenu>());
  QMenu* m = menus_.back().get();
  m->setObjectName(QString::fromLatin1(Name));
  m->setSeparatorsCollapsible(true);
  return m;
}

// The position in items_ fixes the item's number, so adding an item in the middle of BuildMenus
// shifts the numbers of those after it. The action keeps Menu as its Qt parent even while it is
// lent to another menu, so lending never changes who deletes it. A negative Image means no icon,
// and a null Handler makes an item that RunMenu will not report as chosen.
QAction* TResourceForm::AddItem(QMenu* Menu, const char* Name, const char* Caption, int Image, THandler Handler) {
  auto* a = new QAction(QString::fromUtf8(Caption), Menu);
  a->setObjectName(QString::fromLatin1(Name));
  if (Image >= 0) a->setIcon(QIcon(QPixmap::fromImage(MenuImages[static_cast<std::size_t>(Image)])));
  Menu->addAction(a);
  items_.push_back({a, Handler});
  return a;
}

// Separators are not entered in items_, so they have no number and ItemNumber gives 0 for them.
QAction* TResourceForm::AddSeparator(QMenu* Menu, const char* Name) {
  QAction* a = Menu->addSeparator();
  a->setObjectName(QString::fromLatin1(Name));
  return a;
}

// Builds one block menu in a fixed order and leaves the fields of omitted items null. Size,
// ToTable and AutoStart switch their items on; a negative SaveAsImage or ChangeFileImage, or a
// null ActivateCaption, leaves that item out.
void TResourceForm::BuildBlockMenu(TBlockMenu& M, const char* Prefix, const char* FramingCaption, int FramingImage,
                                   bool Size, bool ToTable, int SaveAsImage, int ChangeFileImage,
                                   const char* ChangeFileName, const char* ActivateCaption, THandler ActivateHandler,
                                   const char* DeleteCaption, int DeleteImage, bool AutoStart) {
  const std::string p = Prefix;
  const auto name = [&](const char* Tail) { return p + Tail; };
  M.Menu = NewMenu(name("Popup").c_str());
  // The image menu's framing item is named ImageFramingDlgOpt, while the others follow the pattern
  // of AttachFramingOpt.
  const std::string framing = p == "Image" ? name("FramingDlgOpt") : name("FramingOpt");
  M.FramingOpt = AddItem(M.Menu, framing.c_str(), FramingCaption, FramingImage, &TResourceForm::BlockFramingOptClick);
  if (Size)
    M.SizeOpt = AddItem(M.Menu, name("SizeOpt").c_str(), "Размеры блока...", 32, &TResourceForm::BlockSizeOptClick);
  // An empty placeholder without a handler. It marks the position at which LendAnchorFloat puts
  // the shared anchoring submenu while the menu is in use.
  M.AnchorFloatOpt = AddItem(M.Menu, name("AnchorFloatOpt").c_str(), "", -1, nullptr);
  if (ToTable)
    M.ToTableOpt = AddItem(M.Menu, name("ToTableOpt").c_str(), "Взять в таблицу", 39,
                           &TResourceForm::BlockPutToTableOptClick);
  if (SaveAsImage >= 0)
    M.SaveAsOpt = AddItem(M.Menu, name("SaveAsOpt").c_str(), "Сохранить как...", SaveAsImage,
                          &TResourceForm::SaveAsOptClick);
  if (ChangeFileImage >= 0)
    M.ChangeFileOpt = AddItem(M.Menu, ChangeFileName, "Сменить файл...", ChangeFileImage,
                              &TResourceForm::ChangeFileOptClick);
  if (ActivateCaption) M.ActivateOpt = AddItem(M.Menu, name("ActivateOpt").c_str(), ActivateCaption, 45, ActivateHandler);
  AddSeparator(M.Menu, (name("Sep")).c_str());
  M.CutOpt = AddItem(M.Menu, name("CutOpt").c_str(), "Вырезать", 6, &TResourceForm::BlockCutOptClick);
  M.CopyOpt = AddItem(M.Menu, name("CopyOpt").c_str(), "Копировать", 7, &TResourceForm::BlockCopyOptClick);
  M.DeleteOpt = AddItem(M.Menu, name("DeleteOpt").c_str(), DeleteCaption, DeleteImage,
                        &TResourceForm::BlockDeleteOptClick);
  if (AutoStart) {
    M.AutoStartSep = AddSeparator(M.Menu, name("AutoStartSep").c_str());
    M.AutoStartOpt = AddItem(M.Menu, name("AutoStartOpt").c_str(), "Автозапуск", -1,
                             &TResourceForm::AutoStartOptClick);
    M.AutoStartOpt->setCheckable(true);
    // A group of one: it has no other marks to clear, but membership makes RunMenu put the mark
    // back after a click, which AutoStartOptClick depends on.
    radioGroups_.push_back({M.AutoStartOpt});
  }
}

// Runs once, from the constructor, after MenuImages has been filled, because AddItem copies the
// pictures into icons. The order of the calls gives the item numbers: CellsDlgOpt is 100,
// CellsSizeDlgOpt 101 and, as the separator between them takes no number, CellsUniteOpt 102.
void TResourceForm::BuildMenus() {
  CellsPopup = NewMenu("CellsPopup");
  CellsDlgOpt = AddItem(CellsPopup, "CellsDlgOpt", "Свойства ячеек...", 8, &TResourceForm::CellsDlgOptClick);
  CellsSizeDlgOpt =
      AddItem(CellsPopup, "CellsSizeDlgOpt", "Размеры ячеек...", 9, &TResourceForm::CellsSizeDlgOptClick);
  AddSeparator(CellsPopup, "N1");
  CellsUniteOpt = AddItem(CellsPopup, "CellsUniteOpt", "Объединить ячейки", 11, &TResourceForm::CellsUniteOptClick);
  CellsBreakOpt = AddItem(CellsPopup, "CellsBreakOpt", "Разбить ячейки...", 10, &TResourceForm::CellsBreakOptClick);
  CellsDelRowsOpt =
      AddItem(CellsPopup, "CellsDelRowsOpt", "Удалить строки", 12, &TResourceForm::CellsDelRowsOptClick);
  CellsDelColsOpt =
      AddItem(CellsPopup, "CellsDelColsOpt", "Удалить столбцы", 13, &TResourceForm::CellsDelColsOptClick);
  AddSeparator(CellsPopup, "N2");
  CellsClearOpt = AddItem(CellsPopup, "CellsClearOpt", "Очистить", 14, &TResourceForm::KernelClear);
  CellsCutOpt = AddItem(CellsPopup, "CellsCutOpt", "Вырезать", 6, &TResourceForm::KernelCut);
  CellsCopyOpt = AddItem(CellsPopup, "CellsCopyOpt", "Копировать", 7, &TResourceForm::KernelCopy);
  AddSeparator(CellsPopup, "N3");
  CellsPrintOpt = AddItem(CellsPopup, "CellsPrintOpt", "Печать...", 47, &TResourceForm::CellsPrintOptClick);

  TablePopup = NewMenu("TablePopup");
  TableSizeOpt = AddItem(TablePopup, "TableSizeOpt", "Размеры блока...", 32, &TResourceForm::TableSizeOptClick);
  TableFramingDlgOpt =
      AddItem(TablePopup, "TableFramingDlgOpt", "Размеры полей...", 27, &TResourceForm::BlockFramingOptClick);
  TableInsertRowOpt =
      AddItem(TablePopup, "TableInsertRowOpt", "Добавить строку", 1, &TResourceForm::TableInsertRowOptClick);
  TableInsertColOpt =
      AddItem(TablePopup, "TableInsertColOpt", "Добавить столбец", 2, &TResourceForm::TableInsertColOptClick);
  // The placeholder for the anchoring submenu in the table menu, used like the one in the block
  // menus.
  TableAnchorFloatOpt = AddItem(TablePopup, "TableAnchorFloatOpt", "", -1, nullptr);
  AddSeparator(TablePopup, "N4");
  TableCutOpt = AddItem(TablePopup, "TableCutOpt", "Вырезать", 6, &TResourceForm::BlockCutOptClick);
  TableCopyOpt = AddItem(TablePopup, "TableCopyOpt", "Копировать", 7, &TResourceForm::BlockCopyOptClick);
  TableDeleteOpt = AddItem(TablePopup, "TableDeleteOpt", "Удалить таблицу", 0, &TResourceForm::BlockDeleteOptClick);

  // The two flags after the framing image are Size and ToTable, and the last one is AutoStart. So
  // the image menu has a size item, but neither the table item nor autostart.
  BuildBlockMenu(ImageMenu, "Image", "Размеры полей...", 22, true, false, 24, 25, "ImageChangeFileOpt",
                 "Открыть отдельно", &TResourceForm::ImageActivateOptClick, "Удалить рисунок", 21, false);
  BuildBlockMenu(AttachMenu, "Attach", "Размеры полей...", 27, false, false, 29, 30, "AttachChangeFileOpt",
                 "Активировать", &TResourceForm::AttachActivateOptClick, "Удалить файл", 26, true);
  BuildBlockMenu(ACISMenu, "ACIS", "Размеры полей...", 27, true, false, 24, 34, "ACISChangeFileOpt", nullptr,
                 nullptr, "Удалить 3D-модель ACIS", 31, false);
  BuildBlockMenu(VRMLMenu, "VRML", "Размеры полей...", 27, true, false, 24, 34, "VRMLChangeFileOpt", nullptr,
                 nullptr, "Удалить 3D-сцену VRML", 31, false);
  BuildBlockMenu(VideoMenu, "Video", "Размеры полей...", 27, true, false, 24, 37, "VideoFileChangeOpt", nullptr,
                 nullptr, "Удалить видео", 35, true);
  // The two -1 values drop the save and change-file items, which makes the empty change-file name
  // irrelevant. This is the one block menu with the item that puts the block into a table.
  BuildBlockMenu(EquationMenu, "Equation", "Размеры полей...", 27, false, true, -1, -1, "", nullptr, nullptr,
                 "Удалить формулу", 38, false);
  BuildBlockMenu(ControlMenu, "Control", "Размеры полей...", 27, true, false, -1, -1, "", nullptr, nullptr,
                 "Удалить объект", 31, false);
  // Second names for the menus held in the TBlockMenu records; both point to the same objects.
  ImagePopup = ImageMenu.Menu;
  AttachPopup = AttachMenu.Menu;
  ACISPopup = ACISMenu.Menu;
  VRMLPopup = VRMLMenu.Menu;
  VideoPopup = VideoMenu.Menu;
  EquationPopup = EquationMenu.Menu;
  ControlPopup = ControlMenu.Menu;

  CharsPopup = NewMenu("CharsPopup");
  CharsParaDlgOpt = AddItem(CharsPopup, "CharsParaDlgOpt", "Свойства абзаца...", 40, &TResourceForm::CharsParaDlgOptClick);
  AddSeparator(CharsPopup, "N14");
  CharsClearOpt = AddItem(CharsPopup, "CharsClearOpt", "Очистить", 41, &TResourceForm::KernelClear);
  CharsCutOpt = AddItem(CharsPopup, "CharsCutOpt", "Вырезать", 6, &TResourceForm::KernelCut);
  CharsCopyOpt = AddItem(CharsPopup, "CharsCopyOpt", "Копировать", 7, &TResourceForm::KernelCopy);
  CharsPasteOpt = AddItem(CharsPopup, "CharsPasteOpt", "Вставить", 42, &TResourceForm::KernelPaste);
  AddSeparator(CharsPopup, "N13");
  CharsPrintOpt = AddItem(CharsPopup, "CharsPrintOpt", "Печать...", 47, &TResourceForm::CharsPrintOptClick);

  AnchorFloatPopup = NewMenu("AnchorFloatPopup");
  // Has no handler, since choosing it just opens its submenu. This single action travels between
  // the menus, and its submenu goes with it.
  AnchorFloatOpt = AddItem(AnchorFloatPopup, "AnchorFloatOpt", "Установить привязку", 3, nullptr);
  QMenu* floats = NewMenu("AnchorFloatSubmenu");
  // setMenu does not take ownership, so the submenu stays owned by menus_.
  AnchorFloatOpt->setMenu(floats);
  FloatLeftOpt = AddItem(floats, "FloatLeftOpt", "К левой границе", 15, &TResourceForm::FloatLeftOptClick);
  FloatRightOpt = AddItem(floats, "FloatRightOpt", "К правой границе", 16, &TResourceForm::FloatRightOptClick);
  FloatNoneSep = AddSeparator(floats, "FloatNoneSep");
  FloatNoneOpt = AddItem(floats, "FloatNoneOpt", "Привязка отсутствует", -1, &TResourceForm::FloatNoneOptClick);
  for (QAction* a : {FloatLeftOpt, FloatRightOpt, FloatNoneOpt}) a->setCheckable(true);
  // The three anchoring marks exclude one another through SetChecked; no QActionGroup is involved.
  radioGroups_.push_back({FloatLeftOpt, FloatRightOpt, FloatNoneOpt});

  FragmentPopup = NewMenu("FragmentPopup");
  // The separator is lent together with the link items, but only to a menu that already shows
  // something above them.
  LineMenuItem = AddSeparator(FragmentPopup, "LineMenuItem");
  FragmentMakeLinkOpt = AddItem(FragmentPopup, "FragmentMakeLinkOpt", "Установить ссылку...", 4,
                                &TResourceForm::FragmentMakeLinkOptClick);
  FragmentClearLinkOpt =
      AddItem(FragmentPopup, "FragmentClearLinkOpt", "Снять ссылку", 46, &TResourceForm::FragmentClearLinkOptClick);

  InsertPopup = NewMenu("InsertPopup");
  InsertValueOpt = AddItem(InsertPopup, "InsertValueOpt", "Встроить в документ", 43, &TResourceForm::InsertValueOptClick);
  InsertConRefOpt =
      AddItem(InsertPopup, "InsertConRefOpt", "Вставить по ссылке", 44, &TResourceForm::InsertConRefOptClick);
}

// ---------------------------------------------------------------------------------------------------------------
// Supporting operations

int TResourceForm::ItemNumber(const QAction* Item) const {
  // The number is the item's index in items_ plus 100, so index 2 gives 102. A null item, which is
  // what exec returns when the menu is dismissed, ends at 0.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (Item && items_[i].Action == Item) return kFirstItemNumber + static_cast<int>(i);
  return 0;
}

void TResourceForm::MoveMenuItem(QMenu* Source, QMenu* Dest, QAction* Item) {
  // An item that is not in Source is left where it is, so callers may ask for moves without
  // knowing what was lent. removeAction only takes the action out of the menu and does not delete
  // it.
  if (!Source || !Dest || !Item || !Source->actions().contains(Item)) return;
  Source->removeAction(Item);
  Dest->addAction(Item);
}

// Tries all three items, and those never lent are skipped by MoveMenuItem. The order in which they
// return does not matter to LendLinkItems, which appends them in the order of its own list.
void TResourceForm::RestoreFragmentPopup(QMenu* Menu) {
  MoveMenuItem(Menu, FragmentPopup, LineMenuItem);
  MoveMenuItem(Menu, FragmentPopup, FragmentMakeLinkOpt);
  MoveMenuItem(Menu, FragmentPopup, FragmentClearLinkOpt);
}

// Counts visible separators as well as items, and a submenu counts as one.
int TResourceForm::VisibleCount(const QMenu* Menu) {
  int n = 0;
  for (const QAction* a : Menu->actions()) n += a->isVisible() ? 1 : 0;
  return n;
}

// Follows what Qt displays with collapsible separators. For a separator, A, a hidden item, two
// separators, B and a separator, the result is A, "-", B.
std::vector<std::string> TResourceForm::ShownCaptions(const QMenu* Menu) {
  std::vector<const QAction*> shown;
  for (const QAction* a : Menu->actions()) {
    if (!a->isVisible()) continue;
    // Hidden items were skipped before this test, so two separators with nothing but hidden items
    // between them count as neighbours and the second is dropped.
    if (a->isSeparator() && (shown.empty() || shown.back()->isSeparator())) continue;
    shown.push_back(a);
  }
  while (!shown.empty() && shown.back()->isSeparator()) shown.pop_back();
  std::vector<std::string> out;
  for (const QAction* a : shown) {
    out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    if (a->menu())
      for (const std::string& sub : ShownCaptions(a->menu())) out.push_back("> " + sub);
  }
  return out;
}

// Searches depth first in menu order and gives the first match, so with equal captions the earlier
// item wins. An item that has a submenu is never matched itself, and a hidden one hides its whole
// submenu from the search.
QAction* TResourceForm::ShownItem(const QMenu* Menu, const std::string& Caption) {
  for (QAction* a : Menu->actions()) {
    if (!a->isVisible() || a->isSeparator()) continue;
    if (a->menu()) {
      if (QAction* sub = ShownItem(a->menu(), Caption)) return sub;
      continue;
    }
    if (a->text().toStdString() == Caption) return a;
  }
  return nullptr;
}

// Marking clears the item's whole group first, the item included, and then sets it. Unmarking
// touches this item alone, so a group can be left without a mark.
void TResourceForm::SetChecked(QAction* Item, bool Checked) {
  if (!Item) return;
  if (Checked)
    for (const std::vector<QAction*>& group : radioGroups_)
      if (std::find(group.begin(), group.end(), Item) != group.end())
        for (QAction* other : group) other->setChecked(false);
  Item->setChecked(Checked);
}

// Takes the start fragment's link and compares the rest of the range with it. Links "a", "a" give
// "a" with NoLink false; "a", "b" give an empty string with NoLink still false. NoLink therefore
// separates a range without links from a mixed one, which the returned string cannot do.
std::string TResourceForm::GetOverallLink(const TUSelection* Selection, bool& NoLink) {
  NoLink = true;
  if (!Selection || !Selection->StartFragment || !Selection->EndFragment) return {};
  std::string link = Selection->StartFragment->Link;
  NoLink = link.empty();
  TUParagraph* first = ParagraphOf(Selection->StartFragment);
  TUParagraph* last = ParagraphOf(Selection->EndFragment);
  // Without two paragraphs and a list to walk, the answer rests on the start fragment alone.
  if (!first || !last || !first->ParentList) return link;
  const TUListBase& list = *first->ParentList;
  const int from = list.IndexOf(first), to = list.IndexOf(last);
  for (int p = from; p >= 0 && p <= to; ++p) {
    auto* para = dynamic_cast<TUParagraph*>(list.ObjectAt(p));
    if (!para) continue;
    // The first paragraph is read from the start fragment, the last up to the end fragment and
    // those between in full. When both ends lie in one paragraph, both limits apply to it.
    const int start = para == first ? para->Fragments.IndexOf(Selection->StartFragment) : 0;
    const int end = para == last ? para->Fragments.IndexOf(Selection->EndFragment) : para->Fragments.Count() - 1;
    for (int f = std::max(start, 0); f <= end; ++f) {
      // The break leaves just the inner loop. Later paragraphs are then compared with the emptied
      // link, which can only lead to the same result again.
      if (para->Fragments[f]->Link != link) {
        link.clear();
        NoLink = false;
        break;
      }
    }
  }
  return link;
}

// Sets the submenu's marks from the block's Float before the menu is shown. A null block leaves
// "none" marked and the choices visible; a block held by a TUAbsolute gets all four entries
// hidden.
void TResourceForm::AdjustAnchorFloatMenu(const TUBlock* Block) {
  SetChecked(FloatNoneOpt, true);
  const bool absolute = InAbsolute(Block);
  for (QAction* a : {FloatLeftOpt, FloatRightOpt, FloatNoneSep, FloatNoneOpt}) a->setVisible(!absolute);
  if (absolute || !Block) return;
  // Marking left or right clears the "none" mark set above. For a left float the second call
  // passes false, which unmarks just the right item and leaves the left mark in place.
  SetChecked(FloatLeftOpt, Block->Float == cuFloat_Left);
  SetChecked(FloatRightOpt, Block->Float == cuFloat_Right);
}

// Compares the exact class name, so a derived class that reports another name has no menu. Tables
// are not listed either, as ExecuteTablePopup serves them.
TResourceForm::TBlockMenu* TResourceForm::BlockMenuOf(const TUBlock* Block) {
  if (!Block) return nullptr;
  const std::string cls = Block->ClassName();
  if (cls == "TUImage") return &ImageMenu;
  if (cls == "TUAttach") return &AttachMenu;
  if (cls == "TUACIS") return &ACISMenu;
  if (cls == "TUVRML") return &VRMLMenu;
  if (cls == "TUVideo") return &VideoMenu;
  if (cls == "TUEquation") return &EquationMenu;
  if (cls == "TUControl") return &ControlMenu;
  return nullptr;
}

void TResourceForm::LendLinkItems(QMenu* Menu, std::initializer_list<QAction*> Items) {
  // The count has to be taken after the builder has set the visibility of Menu's own items;
  // otherwise the separator is lent or withheld by the flags of an earlier showing.
  if (VisibleCount(Menu) > 0) MoveMenuItem(FragmentPopup, Menu, LineMenuItem);
  for (QAction* a : Items) {
    a->setVisible(true);
    MoveMenuItem(FragmentPopup, Menu, a);
  }
}

// Swaps the placeholder for the submenu at the same index. In the table menu the placeholder has
// index 4, so the separator at index 5 is remembered and the submenu is inserted before it. A
// placeholder at the end gives a null neighbour, which makes insertAction append.
void TResourceForm::LendAnchorFloat(QMenu* Menu, QAction* Place) {
  const QList<QAction*> all = Menu->actions();
  const qsizetype index = all.indexOf(Place);
  if (index < 0) return;
  QAction* before = index + 1 < all.size() ? all[index + 1] : nullptr;
  Menu->removeAction(Place);
  AnchorFloatPopup->removeAction(AnchorFloatOpt);
  Menu->insertAction(before, AnchorFloatOpt);
}

// The reverse swap, which does nothing if the submenu is not in Menu. The submenu returns to the
// front of AnchorFloatPopup, and the placeholder takes over its index in Menu, ready for the next
// loan.
void TResourceForm::RestoreAnchorFloat(QMenu* Menu, QAction* Place) {
  const QList<QAction*> all = Menu->actions();
  const qsizetype index = all.indexOf(AnchorFloatOpt);
  if (index < 0) return;
  QAction* before = index + 1 < all.size() ? all[index + 1] : nullptr;
  Menu->removeAction(AnchorFloatOpt);
  const QList<QAction*> anchors = AnchorFloatPopup->actions();
  AnchorFloatPopup->insertAction(anchors.isEmpty() ? nullptr : anchors.front(), AnchorFloatOpt);
  Menu->insertAction(before, Place);
}

// Blocks until the dialog service has an answer and turns that number back into an item. It must
// be called while the lent items are still in Menu, because the final check looks for the chosen
// item there.
TResourceForm::TItem* TResourceForm::RunMenu(QMenu* Menu, int X, int Y) {
  MenuX = X;
  MenuY = Y;
  const int answer = platform::Dialogs().RunModal(Menu->objectName().toStdString(), Menu, [&] {
    // A click on a radio item must not change its mark: the handler reads the mark the menu showed.
    std::vector<std::pair<QAction*, bool>> marks;
    // Qt flips a checkable action when it is triggered, before exec returns. Without the saved
    // marks AutoStartOptClick would flip the mark back and store the old value, and SetTargetFloat
    // would take the new side for the current one.
    for (const std::vector<QAction*>& group : radioGroups_)
      for (QAction* a : group) marks.emplace_back(a, a->isChecked());
    const int chosen = ItemNumber(Menu->exec(QPoint(X, Y)));
    for (auto& [a, checked] : marks) a->setChecked(checked);
    return chosen;
  });
  // An answer of 102 gives index 2. An answer of 0 or a plain dialog answer gives a negative index
  // and so counts as no choice.
  const int index = answer - kFirstItemNumber;
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  // The pointer stays valid after the menu is put back, since items_ grows only while the form is
  // being constructed.
  TItem* item = &items_[static_cast<std::size_t>(index)];
  // Only an item the menu showed counts.
  if (!item->Handler || ShownItem(Menu, item->Action->text().toStdString()) != item->Action) return nullptr;
  return item;
}

// Takes the null that RunMenu gives for no choice. The handler receives the chosen action as its
// Sender.
void TResourceForm::RunHandler(TItem* Item) {
  if (Item && Item->Handler) (this->*(Item->Handler))(Item->Action);
}

namespace {

// Takes the anchoring submenu and the link items back from a menu however the menu ends.
struct TLent {
  TResourceForm& Form;
  QMenu* Menu;
  // Null for a menu that has no anchoring submenu, such as CharsPopup.
  QAction* Place;
  TLent(TResourceForm& F, QMenu* M, QAction* P) : Form(F), Menu(M), Place(P) {}
  // Both calls do nothing for items that were not lent, so the object can be created before any
  // lending and still leave the menus in their resting state on every way out of the scope.
  ~TLent() {
    Form.RestoreFragmentPopup(Menu);
    if (Place) Form.RestoreAnchorFloat(Menu, Place);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Builders

void TResourceForm::ExecuteTablePopup(int X, int Y, TUTable* Table, int Row, int Col) {
  // Stored for the handlers, which take their block and insertion position from these fields and
  // not from the menu.
  Target = Table;
  TargetRow = Row;
  TargetCol = Col;
  TItem* chosen = nullptr;
  {
    // The block around this object ends before RunHandler, so the handler runs with the shared
    // items back home and may itself lead to another menu.
    TLent lent(*this, TablePopup, TableAnchorFloatOpt);
    LendAnchorFloat(TablePopup, TableAnchorFloatOpt);
    AdjustAnchorFloatMenu(Table);
    if (ReadOnly) {
      // Hides the anchoring submenu too, because it is already in the menu at this point; copying
      // is all that remains.
      ShowAll(TablePopup, false);
      TableCopyOpt->setVisible(true);
    } else {
      ShowAll(TablePopup, true);
      if (DBOnline) {
        // Clearing is offered only when the table has a link; setting one is always offered here.
        if (Table && !Table->Link.empty())
          LendLinkItems(TablePopup, {FragmentMakeLinkOpt, FragmentClearLinkOpt});
        else
          LendLinkItems(TablePopup, {FragmentMakeLinkOpt});
        // Tells the link handlers to work on Target, not on the selection or the caret.
        LinkContext = 2;
      }
    }
    // These exceptions come after ShowAll, which would otherwise make the items visible again. A
    // table with a non-empty ConRef gets no insertion of rows or columns, whatever Row and Col
    // say.
    if (!Table || !Table->ConRef.empty()) {
      TableInsertRowOpt->setVisible(false);
      TableInsertColOpt->setVisible(false);
    }
    if (Row == -1) TableInsertRowOpt->setVisible(false);
    if (Col == -1) TableInsertColOpt->setVisible(false);
    // The framing item is kept for a table that floats to a side.
    if (!Table || Table->Float == cuFloat_None) TableFramingDlgOpt->setVisible(false);
    chosen = RunMenu(TablePopup, X, Y);
  }
  RunHandler(chosen);
}

void TResourceForm::ExecuteCellsPopup(int X, int Y, TUCell* ACell1, TUCell* ACell2) {
  Cell1 = ACell1;
  Cell2 = ACell2;
  // Goes up two levels, from the cell to its row and from there to the table. If that fails, table
  // is null and ReadOnly alone decides what is shown.
  const TUTable* table = Cell1 && Cell1->Parent ? dynamic_cast<const TUTable*>(Cell1->Parent->Parent) : nullptr;
  // Cells of a table with a non-empty ConRef are treated as read-only even in an editable
  // document.
  if (ReadOnly || (table && !table->ConRef.empty())) {
    ShowAll(CellsPopup, false);
    CellsCopyOpt->setVisible(true);
  } else {
    ShowAll(CellsPopup, true);
  }
  RunHandler(RunMenu(CellsPopup, X, Y));
}

void TResourceForm::ExecuteCharsPopup(int X, int Y, TUSelection* Selection) {
  USelection = Selection;
  // The caret's menu holds paragraph properties, pasting and possibly clearing a link, all of them
  // edits, so a read-only view has nothing to show. USelection is already reset by then.
  if (!Selection && ReadOnly) return;
  TItem* chosen = nullptr;
  {
    TLent lent(*this, CharsPopup, nullptr);
    ShowAll(CharsPopup, true);
    if (Selection) {
      const bool editable = !ReadOnly;
      // In a read-only view a selection keeps copying and printing.
      for (QAction* a : {CharsClearOpt, CharsCutOpt, CharsPasteOpt, CharsParaDlgOpt}) a->setVisible(editable);
      if (editable && DBOnline) {
        bool noLink = true;
        // Only noLink is of use here. A range with different links yields an empty string, yet it
        // still needs the item that clears them.
        GetOverallLink(Selection, noLink);
        if (noLink)
          LendLinkItems(CharsPopup, {FragmentMakeLinkOpt});
        else
          LendLinkItems(CharsPopup, {FragmentMakeLinkOpt, FragmentClearLinkOpt});
        LinkContext = 0;
      }
    } else {
      for (QAction* a : {CharsCopyOpt, CharsClearOpt, CharsCutOpt, CharsPrintOpt}) a->setVisible(false);
      // At the caret a link can be cleared but not set, and just when the fragment there has one.
      if (DBOnline && UCursorPos && UCursorPos->Fragment && !UCursorPos->Fragment->Link.empty()) {
        LendLinkItems(CharsPopup, {FragmentClearLinkOpt});
        LinkContext = 1;
      }
    }
    chosen = RunMenu(CharsPopup, X, Y);
  }
  RunHandler(chosen);
}

void TResourceForm::ExecuteBlockPopup(int X, int Y, TUBlock* Block) {
  // The caret and the selection are dropped so that handlers act on the block. This happens even
  // when the block's class turns out to have no menu.
  UCursorPos = nullptr;
  USelection = nullptr;
  Target = Block;
  TBlockMenu* m = BlockMenuOf(Block);
  if (!m) return;
  TItem* chosen = nullptr;
  {
    TLent lent(*this, m->Menu, m->AnchorFloatOpt);
    LendAnchorFloat(m->Menu, m->AnchorFloatOpt);
    AdjustAnchorFloatMenu(Block);
    if (ReadOnly) {
      ShowAll(m->Menu, false);
      // A read-only view can still save, copy and activate; Show passes over the items this menu
      // lacks.
      Show(m->SaveAsOpt, true);
      Show(m->CopyOpt, true);
      Show(m->ActivateOpt, true);
    } else {
      ShowAll(m->Menu, true);
      if (DBOnline) {
        if (!Block->Link.empty())
          LendLinkItems(m->Menu, {FragmentMakeLinkOpt, FragmentClearLinkOpt});
        else
          LendLinkItems(m->Menu, {FragmentMakeLinkOpt});
        LinkContext = 2;
      }
    }
    if (Block->Float == cuFloat_None) Show(m->FramingOpt, false);
    if (m->AutoStartOpt) {
      // The mark is read from the block at each showing, since one menu serves all blocks of its
      // class and still carries the mark of the previous one.
      bool autoStart = false;
      if (auto* video = dynamic_cast<const TUVideo*>(Block)) autoStart = video->AutoStart;
      if (auto* attach = dynamic_cast<const TUAttach*>(Block)) autoStart = attach->AutoStart;
      SetChecked(m->AutoStartOpt, autoStart);
    }
    chosen = RunMenu(m->Menu, X, Y);
  }
  RunHandler(chosen);
}

void TResourceForm::ExecuteInsertPopup(int X, int Y) {
  ShowAll(InsertPopup, true);
  RunHandler(RunMenu(InsertPopup, X, Y));
}

// ---------------------------------------------------------------------------------------------------------------
// Handlers

void TResourceForm::Changed(TSender Sender, TUCell* A, TUCell* B) {
  // The cells are passed when they are still good after the change; handlers that may have removed
  // them, or that do not concern cells, pass null.
  if (OnPopupChanged) OnPopupChanged(Sender, A, B);
}

// Handlers call this after the user has confirmed and before they alter the document, so the hook
// still finds the old state.
void TResourceForm::Backup(const std::string& ActionType) {
  if (OnNeedToBackup) OnNeedToBackup(nullptr, ActionType);
}

void TResourceForm::KernelClear(TSender) {
  if (OnClear) OnClear();
}
void TResourceForm::KernelCut(TSender) {
  if (OnCut) OnCut();
}
void TResourceForm::KernelCopy(TSender) {
  if (OnCopy) OnCopy();
}
void TResourceForm::KernelPaste(TSender) {
  if (OnPaste) OnPaste();
}

void TResourceForm::CellsDlgOptClick(TSender) {
  // A dialog that returns false ends the handler without a change being reported.
  if (!UEdit || !ExecuteCellsDialog(UEdit->UDocument, Cell1, Cell2)) return;
  Changed(this, Cell1, Cell2);
}

void TResourceForm::CellsSizeDlgOptClick(TSender) {
  // The smallest cell size is fixed here, not the engine's minimum.
  if (!ExecuteCellsSizeDialog(Cell1, Cell2, 10.0)) return;
  Changed(this, Cell1, Cell2);
}

void TResourceForm::CellsUniteOptClick(TSender) {
  if (!UEdit || !Cell1 || !Cell2) return;
  if (!ActionConfirmed(platform::Cp1251FromUtf8(u8"объединить ячейки"))) return;
  Backup("UniteCells");
  UEdit->UniteTableCells(Cell1, Cell2);
  // Cell1 stands for both ends, since after the merge Cell2 is no longer used as a separate cell.
  Changed(this, Cell1, Cell1);
}

void TResourceForm::CellsBreakOptClick(TSender) {
  // The backup hook is handed to the dialog, so there is no Backup call here. No cells are
  // reported, because the split replaces the old arrangement.
  if (!UEdit || !ExecuteCellsSplitDialog(UEdit->UDocument, Cell1, Cell2, OnNeedToBackup)) return;
  Changed(this, nullptr, nullptr);
}

void TResourceForm::DeleteCellLines(bool Rows) {
  // From the upper-left cell's row (column) through the last one the lower-right cell spans.
  TUTable* table = nullptr;
  int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  // CellRange fills in the table and the limits; if it fails, nothing has been asked or changed
  // yet.
  if (!UEdit || !CellRange(Cell1, Cell2, table, r0, r1, c0, c1)) return;
  if (!DeleteConfirmed(Rows ? "RowsDelete" : "ColsDelete")) return;
  Backup(Rows ? "DeleteRows" : "DeleteCols");
  // For cells that cover rows 1 to 3, Rows[1] and Rows[3] are passed as the two ends.
  if (Rows)
    UEdit->DeleteTableRows(table->Rows[r0], table->Rows[r1]);
  else
    UEdit->DeleteTableCols(table->Cols[c0], table->Cols[c1]);
  Changed(this, nullptr, nullptr);
}

void TResourceForm::CellsDelRowsOptClick(TSender) { DeleteCellLines(true); }
void TResourceForm::CellsDelColsOptClick(TSender) { DeleteCellLines(false); }

void TResourceForm::CellsPrintOptClick(TSender) {
  if (OnPrint) OnPrint(this);
}
void TResourceForm::CharsPrintOptClick(TSender) {
  if (OnPrint) OnPrint(this);
}

void TResourceForm::TableSizeOptClick(TSender) {
  // Differs from BlockSizeOptClick in the second argument alone, false for a table and true for
  // other blocks.
  if (!Target || !ExecuteBlockSizeDialog(Target, false, MinSize)) return;
  Changed(this, nullptr, nullptr);
}

void TResourceForm::BlockSizeOptClick(TSender) {
  if (!Target || !ExecuteBlockSizeDialog(Target, true, MinSize)) return;
  Changed(this, nullptr, nullptr);
}

void TResourceForm::BlockFramingOptClick(TSender) {
  if (!Target || !ExecuteFramingDialog(Target)) return;
  Changed(this, nullptr, nullptr);
}

void TResourceForm::TableInsertRowOptClick(TSender) {
  auto* table = dynamic_cast<TUTable*>(Target);
  if (!UEdit || !table) return;
  TURow* row = UEdit->InsertTableRow(table, TargetRow);
  if (!row) return;
  const int at = table->Rows.IndexOf(row);
  // The new row takes its minimum height from a neighbour: a row inserted at 3 copies row 2, and
  // one inserted at 0 copies row 1, which was the first before. In a table with no other row,
  // index 1 fails the range test and the height stays as created.
  const int model = at == 0 ? 1 : at - 1;
  if (model >= 0 && model < table->Rows.Count()) row->MinHeight = table->Rows[model]->MinHeight;
  Changed(this, nullptr, nullptr);
}

void TResourceForm::TableInsertColOptClick(TSender) {
  auto* table = dynamic_cast<TUTable*>(Target);
  if (!UEdit || !table) return;
  TUCol* col = UEdit->InsertTableCol(table, TargetCol);
  if (!col) return;
  // A new column starts with an absolute width of 30, whatever its neighbours have.
  col->Width = CreateTUSize(cuSize_Abs, 30.0);
  Changed(this, nullptr, nullptr);
}

void TResourceForm::BlockCutOptClick(TSender) {
  // The hooks are tested before the block is selected, so the selection is not moved for a cut
  // that cannot follow.
  if (!OnCut || !OnSelectUBlock || !Target) return;
  bool selected = false;
  OnSelectUBlock(Target, selected, false);
  // The cut works on the selection the hook has just made; if the block could not be selected,
  // cutting would hit whatever was selected before.
  if (selected) KernelCut(nullptr);
}

void TResourceForm::BlockCopyOptClick(TSender) {
  if (!OnCopy || !OnSelectUBlock || !Target) return;
  bool selected = false;
  OnSelectUBlock(Target, selected, false);
  if (!selected) return;
  KernelCopy(nullptr);
  Changed(nullptr, nullptr, nullptr);
}

void TResourceForm::BlockDeleteOptClick(TSender) {
  if (!OnClear || !OnSelectUBlock || !Target) return;
  // Asked before selecting, so a refusal leaves the selection as it was.
  if (!DeleteConfirmed(Target->ClassName())) return;
  bool selected = false;
  OnSelectUBlock(Target, selected, false);
  if (selected) KernelClear(nullptr);
}

void TResourceForm::SaveAsOptClick(TSender) {
  if (OnSaveAs) OnSaveAs(this, Target);
}
void TResourceForm::ChangeFileOptClick(TSender) {
  if (OnChangeFile) OnChangeFile(this, Target);
}
void TResourceForm::ImageActivateOptClick(TSender) {
  // The cast gives null for a target of another class, and the hook is called with that null.
  if (OnActivateImage) OnActivateImage(this, dynamic_cast<TUImage*>(Target));
}
void TResourceForm::AttachActivateOptClick(TSender) {
  if (OnActivateAttach) OnActivateAttach(this, dynamic_cast<TUAttach*>(Target));
}

void TResourceForm::AutoStartOptClick(TSender) {
  if (auto* video = dynamic_cast<TUVideo*>(Target)) {
    // RunMenu has restored the mark the user saw, so flipping it here gives the new value: a mark
    // shown as off becomes on, and AutoStart becomes true.
    SetChecked(VideoMenu.AutoStartOpt, !VideoMenu.AutoStartOpt->isChecked());
    video->AutoStart = VideoMenu.AutoStartOpt->isChecked();
  } else if (auto* attach = dynamic_cast<TUAttach*>(Target)) {
    SetChecked(AttachMenu.AutoStartOpt, !AttachMenu.AutoStartOpt->isChecked());
    attach->AutoStart = AttachMenu.AutoStartOpt->isChecked();
  }
}

void TResourceForm::SetTargetFloat(const QAction* Mark, TUFloatType Float) {
  // Nothing when the target is anchored that way already.
  if (!Target || Mark->isChecked()) return;
  Target->Float = Float;
  if (Float != cuFloat_None) {
    // The side anchored to takes the paragraph's margin, the other none.
    const TUParagraph* para = ParagraphOf(Target);
    for (TUSideType side : {cuSide_Left, cuSide_Right}) {
      // Compares two truth values. For a left float the left side gives true == true and the right
      // side false == true, so just the left is anchored; for a right float the results swap.
      const bool anchored = (side == cuSide_Left) == (Float == cuFloat_Left);
      Target->Margin[side] = anchored && para ? para->Margin[side] : 0.0;
    }
  }
  Changed(this, nullptr, nullptr);
}

void TResourceForm::FloatLeftOptClick(TSender) { SetTargetFloat(FloatLeftOpt, cuFloat_Left); }
void TResourceForm::FloatRightOptClick(TSender) { SetTargetFloat(FloatRightOpt, cuFloat_Right); }
void TResourceForm::FloatNoneOptClick(TSender) { SetTargetFloat(FloatNoneOpt, cuFloat_None); }

// Wraps the block in a new table of one cell that takes over the block's place and its anchoring.
// The checks come first because, once the block is detached, stopping halfway would lose it from
// the document.
void TResourceForm::BlockPutToTableOptClick(TSender) {
  if (!Target || !UEdit || !UEdit->UDocument || !DefaultUParagraph || !DefaultUChars) return;
  TUObject* parent = Target->Parent;
  if (!parent) return;
  TUDocument* doc = UEdit->UDocument;
  TUTable* table = nullptr;
  // Owns the block between its removal from the old parent and its insertion in the cell's
  // paragraph.
  TUPtr<TUObject> block;
  if (auto* holder = dynamic_cast<TUAbsolute*>(parent)) {
    block = DetachUObject(Target);
    table = holder->SetChild(holder->Block, TUTable::CreateDefault());
  } else {
    TUListBase* list = Target->ParentList;
    if (!list) return;
    // The index has to be read before detaching, as the block is no longer in the list afterwards.
    const int index = list->IndexOf(Target);
    block = DetachUObject(Target);
    table = static_cast<TUTable*>(parent->AddTo(*list, TUTable::CreateDefault().release(), index));
  }
  Target->VAlign = cuVAlign_Sub;
  table->ID = doc->NewID();
  TUCol* col = table->AddTo(table->Cols, TUCol::CreateDefault());
  col->ID = doc->NewID();
  // The single column sizes itself automatically, while the row below gets MinSize as its minimum
  // height.
  col->Width = CreateTUSize(cuSize_Auto, 0);
  TURow* row = table->AddTo(table->Rows, TURow::CreateDefault());
  row->ID = doc->NewID();
  row->MinHeight = MinSize;
  TUCell* cell = row->AddTo(row->Cells, TUCell::CreateDefault());
  cell->ID = doc->NewID();
  // A copy is inserted, so the form's default paragraph remains untouched and can be used for the
  // next table.
  TUPtr<TUParagraph> paraCopy(static_cast<TUParagraph*>(DefaultUParagraph->Clone().release()));
  TUParagraph* para = cell->AddTo(cell->Parts, std::move(paraCopy));
  para->ID = doc->NewID();
  // Ownership passes from block to the paragraph. Target still points to the same object, which
  // the lines below rely on.
  para->AddTo(para->Fragments, TUPtr<TUFragment>(static_cast<TUFragment*>(block.release())));
  TUPtr<TUChars> eopCopy(static_cast<TUChars*>(DefaultUChars->Clone().release()));
  TUChars* eop = para->AddTo(para->Fragments, std::move(eopCopy));
  eop->ID = doc->NewID();
  // The paragraph ends with a text run holding a carriage return, placed after the block.
  eop->Text = "\r";
  // Copied before it is cleared: a block that floated left gives a table that floats left, with an
  // unanchored block inside.
  table->Float = Target->Float;
  Target->Float = cuFloat_None;
  Changed(this, nullptr, nullptr);
}

void TResourceForm::CharsParaDlgOptClick(TSender) {
  bool done = false;
  // ExecuteCharsPopup leaves USelection null for the caret, and then the caret's paragraph serves
  // as both ends of the range.
  if (USelection) {
    TUParagraph* first = ParagraphOf(USelection->StartFragment);
    TUParagraph* last = ParagraphOf(USelection->EndFragment);
    if (!first || !last) return;
    done = ExecuteParaDialog(first, last);
  } else {
    TUParagraph* para = UCursorPos ? ParagraphOf(UCursorPos->Fragment) : nullptr;
    if (!para) return;
    done = ExecuteParaDialog(para, para);
  }
  if (done) Changed(this, nullptr, nullptr);
}

void TResourceForm::SetLinkAttrs(TUSelection* Selection, const std::string& Link, bool Clear) {
  // Colour and underline change together with the link, so clearing a link also takes away its
  // look: the text becomes black and loses its underline.
  const TUAttrsSet attrs{cuAttr_Link, cuAttr_Color, cuAttr_Underline};
  const TUColor color = Clear ? CreateTUColor(0, 0, 0) : TColorToTUColor(LinkTextColor);
  TUEdit::SetCharsAttrs(Selection, nullptr, attrs, "", cuVAlign_Base, Clear ? std::string() : Link, "", 0, color, false,
                        false, Clear ? false : LinkUnderline, false);
}

void TResourceForm::FragmentMakeLinkOptClick(TSender) {
  if (!OnMakeLink) return;
  if (LinkContext == 0) {
    if (!USelection) return;
    bool noLink = true;
    const std::string old = GetOverallLink(USelection, noLink);
    std::string link = old;
    OnMakeLink(this, link);
    // For a range with different links old is empty, so an answer left empty changes nothing and
    // the links stay as they are.
    if (link == old) return;
    // Emptying an existing link counts as clearing it, so the link's colour and underline go too.
    SetLinkAttrs(USelection, link, link.empty());
    Changed(this, nullptr, nullptr);
  } else if (LinkContext == 2) {
    if (!Target) return;
    // A block's link is a plain field, so it is written directly, without the text attributes used
    // for a range.
    std::string link = Target->Link;
    OnMakeLink(this, link);
    if (link != Target->Link) Target->Link = link;
  }
}

void TResourceForm::FragmentClearLinkOptClick(TSender) {
  if (!DeleteConfirmed("Link")) return;
  Backup("ClearLink");
  // The context was set when the link items were lent, and it decides whether the selection, the
  // fragment at the caret or Target loses its link.
  if (LinkContext == 0) {
    if (!USelection) return;
    SetLinkAttrs(USelection, "", true);
    Changed(this, nullptr, nullptr);
  } else if (LinkContext == 1) {
    TUFragment* fragment = UCursorPos ? UCursorPos->Fragment : nullptr;
    if (!fragment) return;
    auto* run = dynamic_cast<TUChars*>(fragment);
    // A fragment that is not text has no characters to restyle, so just its link is emptied.
    if (!run) {
      fragment->Link.clear();
      return;
    }
    // An empty run would give an end index of -1 below.
    if (run->Text.empty()) return;
    // A temporary range over the whole run lets the caret case use the same path as a selection.
    // Both indexes are inclusive: a text of size 5 gives 0 to 4.
    TUSelection range;
    range.UDocument = UCursorPos->UDocument;
    range.Kind = cuSelection_Range;
    range.StartFragment = range.EndFragment = run;
    range.StartIndex = 0;
    range.EndIndex = static_cast<int>(run->Text.size()) - 1;
    SetLinkAttrs(&range, "", true);
    // The run may have been joined into its neighbour: the caret then names a freed run.
    if (range.StartFragment != fragment) UCursorPos = nullptr;
    Changed(this, nullptr, nullptr);
  } else if (LinkContext == 2) {
    if (Target) Target->Link.clear();
  }
}

void TResourceForm::InsertValueOptClick(TSender Sender) {
  // Passes on the Sender it received, the chosen item when called from the menu, where most other
  // hooks get the form.
  if (OnInsertValue) OnInsertValue(Sender);
}
void TResourceForm::InsertConRefOptClick(TSender Sender) {
  if (OnInsertConRef) OnInsertConRef(Sender);
}
