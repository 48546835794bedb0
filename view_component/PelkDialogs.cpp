/*
 * Runs small modal forms against model objects. A constructor lays out its widgets at fixed
 * positions, ties the two buttons to the form and attaches number checks where numbers are typed.
 * An execute function refuses a nil target, copies model values into the widgets, runs
 * ExecuteModal and touches the model only after platform::IDOK, so a cancelled dialog leaves no
 * trace. In the numeric dialogs an empty edit means "leave this value alone", which is also how
 * differing values of several paragraphs are shown. The two confirmations share one form class and
 * just return the answer.
 */
#include "PelkDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "Platform_Numbers.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

using namespace pelk_dialogs;

namespace {

// OK goes through Form->Confirm(), Cancel straight to reject(). Form is also the context object of
// both connections, so Qt drops them when the form is destroyed and the captured pointer is not
// used afterwards.
void ConnectButtons(TPelkDialog* Form, QToolButton* Ok, QToolButton* Cancel) {
  QObject::connect(Ok, &QToolButton::clicked, Form, [Form] { Form->Confirm(); });
  QObject::connect(Cancel, &QToolButton::clicked, Form, [Form] { Form->reject(); });
}

// The test for "no value given" before a write-back. It looks at the raw text, so a lone "-" or a
// space counts as a value.
bool Empty(const QLineEdit* Edit) { return Edit->text().isEmpty(); }

}  // namespace

// ---- Block margins --------------------------------------------------------------------------------------------

TFramingForm::TFramingForm(QWidget* Parent) : TPelkDialog(QString::fromUtf8("Поля вокруг блока"), 300, 136, Parent) {
  // Qt parentage owns the widgets: the group belongs to the form and goes with it, so the form has
  // no destructor code for it.
  auto* group = new QGroupBox(QString::fromUtf8(" Размеры полей "), this);
  group->setGeometry(8, 4, 176, 124);
  NewLabel(group, "Слева:", 10, 20, 70);
  LeftMarginEd = NewEdit(group, 86, 20, 80);
  NewLabel(group, "Справа:", 10, 46, 70);
  RightMarginEd = NewEdit(group, 86, 46, 80);
  NewLabel(group, "Сверху:", 10, 72, 70);
  TopMarginEd = NewEdit(group, 86, 72, 80);
  NewLabel(group, "Снизу:", 10, 98, 70);
  BottomMarginEd = NewEdit(group, 86, 98, 80);
  OkBtn = NewButton(this, "Применить", 192, 62, 100);
  CancelBtn = NewButton(this, "Отмена", 192, 96, 100);
  ConnectButtons(this, OkBtn, CancelBtn);
  // The four margins share one range, 0 to 10000; a negative margin is outside it.
  for (QLineEdit* e : {LeftMarginEd, RightMarginEd, TopMarginEd, BottomMarginEd}) AddNumberCheck(e, 0, 10000, false, true);
  PreviewKeys();
}

// One table pairs each edit with its side and serves both the filling and the write-back, so the
// two directions cannot disagree. Example: with margins left 20 and right 10, clearing the left
// edit and typing 30 in the right one gives left 20, right 30.
bool ExecuteFramingDialog(TUBlock* Block) {
  if (!Block) return false;
  TFramingForm form;
  const std::pair<QLineEdit*, TUSideType> edits[] = {{form.LeftMarginEd, cuSide_Left},
                                                {form.RightMarginEd, cuSide_Right},
                                                {form.TopMarginEd, cuSide_Top},
                                                {form.BottomMarginEd, cuSide_Bottom}};
  for (const auto& [edit, side] : edits) SetEditNumber(edit, Block->Margin[side]);
  if (form.ExecuteModal("TFramingForm") != platform::IDOK) return false;
  for (const auto& [edit, side] : edits)
    if (!Empty(edit)) Block->Margin[side] = EditNumber(edit, Block->Margin[side]);
  return true;
}

// ---- Block size -------------------------------------------------------------------------------------------------

TBlockSizeForm::TBlockSizeForm(double AMinSize, QWidget* Parent)
    : TPelkDialog(QString::fromUtf8("Размеры блока"), 306, 176, Parent), MinSize(AMinSize) {
  // Width and height radios need separate parents: Qt makes sibling radio buttons exclusive, so in
  // one common box choosing a height would uncheck the width. The radios with an empty caption
  // stand directly before the edit they belong to.
  auto* width = new QGroupBox(QString::fromUtf8(" Ширина "), this);
  width->setGeometry(8, 4, 180, 96);
  AutoWidthRad = NewRadio(width, "Авто", 10, 20, 150);
  RelWidthRad = NewRadio(width, "Максимум", 10, 44, 150);
  AbsWidthRad = NewRadio(width, "", 10, 68, 20);
  WidthEd = NewEdit(width, 32, 68, 80);
  auto* height = new QGroupBox(QString::fromUtf8(" Высота "), this);
  height->setGeometry(8, 104, 180, 68);
  AutoHeightRad = NewRadio(height, "Авто", 10, 20, 150);
  AbsHeightRad = NewRadio(height, "", 10, 44, 20);
  HeightEd = NewEdit(height, 32, 44, 80);
  OkBtn = NewButton(this, "Применить", 196, 104, 102);
  CancelBtn = NewButton(this, "Отмена", 196, 138, 102);
  ConnectButtons(this, OkBtn, CancelBtn);
  // MinSize was set in the initialiser list, so it is ready here as the lower bound for both
  // edits.
  AddNumberCheck(WidthEd, MinSize, 10000, false, true);
  AddNumberCheck(HeightEd, MinSize, 10000, false, true);
  PreviewKeys();
}

// Entering an edit selects the absolute radio beside it. Without this a typed number would be
// lost, because ExecuteBlockSizeDialog looks at the radios before it reads the edits. The event
// still goes on to the base class, which does its own filtering.
bool TBlockSizeForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn) {
    if (Watched == WidthEd) AbsWidthRad->setChecked(true);
    if (Watched == HeightEd) AbsHeightRad->setChecked(true);
  }
  return TPelkDialog::eventFilter(Watched, Event);
}

// Shows the block's present sizes and stores the chosen ones. Width always starts with one radio
// checked, since the default branch falls back to "Авто"; height may start with none.
bool ExecuteBlockSizeDialog(TUBlock* Block, bool HeightEnabled, double MinSize) {
  if (!Block) return false;
  TBlockSizeForm form(MinSize);
  switch (Block->Width.SizeType) {
    case cuSize_Abs:
      form.AbsWidthRad->setChecked(true);
      SetEditNumber(form.WidthEd, Block->Width.Value);
      break;
    case cuSize_Rel: form.RelWidthRad->setChecked(true); break;
    default: form.AutoWidthRad->setChecked(true); break;
  }
  // Without HeightEnabled only the absolute height is closed; "Авто" stays a choice.
  form.HeightEd->setEnabled(HeightEnabled);
  form.AbsHeightRad->setEnabled(HeightEnabled);
  // A height that is neither absolute nor automatic checks no radio, and OK then keeps it as it is
  // unless the user picks one.
  if (Block->Height.SizeType == cuSize_Abs) {
    // A disabled radio can still be checked from code: without HeightEnabled an absolute height of
    // 50 is shown greyed, and OK writes the shown number back.
    form.AbsHeightRad->setChecked(true);
    SetEditNumber(form.HeightEd, Block->Height.Value);
  } else if (Block->Height.SizeType == cuSize_Auto) {
    form.AutoHeightRad->setChecked(true);
  }
  if (form.ExecuteModal("TBlockSizeForm") != platform::IDOK) return false;
  // "Максимум" is stored as a relative size of 100. The last branch needs no radio test, because
  // one of the three is checked; an empty edit there keeps the old width.
  if (form.AutoWidthRad->isChecked())
    Block->Width = CreateTUSize(cuSize_Auto, 0);
  else if (form.RelWidthRad->isChecked())
    Block->Width = CreateTUSize(cuSize_Rel, 100);
  else if (!Empty(form.WidthEd))
    Block->Width = CreateTUSize(cuSize_Abs, EditNumber(form.WidthEd));
  // Unlike the width, the absolute branch tests its radio, because possibly neither height radio
  // is checked.
  if (form.AutoHeightRad->isChecked())
    Block->Height = CreateTUSize(cuSize_Auto, 0);
  else if (!Empty(form.HeightEd) && form.AbsHeightRad->isChecked())
    Block->Height = CreateTUSize(cuSize_Abs, EditNumber(form.HeightEd));
  return true;
}

// ---- Paragraphs -------------------------------------------------------------------------------------------------

TParaForm::TParaForm(QWidget* Parent) : TPelkDialog(QString::fromUtf8("Свойства абзаца"), 330, 136, Parent) {
  auto* group = new QGroupBox(QString::fromUtf8(" Абзац "), this);
  group->setGeometry(8, 4, 206, 124);
  NewLabel(group, "Отступ:", 10, 20, 100);
  IndentEd = NewEdit(group, 116, 20, 80);
  NewLabel(group, "Левое поле:", 10, 46, 100);
  LeftMarginEd = NewEdit(group, 116, 46, 80);
  NewLabel(group, "Правое поле:", 10, 72, 100);
  RightMarginEd = NewEdit(group, 116, 72, 80);
  ClearChk = new QCheckBox(QString::fromUtf8("Начинать с чистой строки"), group);
  ClearChk->setGeometry(10, 98, 190, 20);
  OkBtn = NewButton(this, "Применить", 222, 62, 100);
  CancelBtn = NewButton(this, "Отмена", 222, 96, 100);
  ConnectButtons(this, OkBtn, CancelBtn);
  AddNumberCheck(RightMarginEd, 0, 10000, false, true);
  // A hanging indent may not pass the left margin, nor a left margin leave a hanging indent outside: the bounds
  // of each follow the other's text.
  auto bounds = [this] {
    // Example: a left margin of 30 lets the indent go down to -30. An indent of -20 raises the
    // lowest left margin to 20, while an indent of 15 gives max(0, -15), that is 0.
    AddNumberCheck(IndentEd, -EditNumber(LeftMarginEd, 0.0), 10000, false, true);
    AddNumberCheck(LeftMarginEd, std::max(0.0, -EditNumber(IndentEd, 0.0)), 10000, false, true);
  };
  // Called once by hand so that both edits have bounds before any text changes. Later calls come
  // from textChanged, which Qt also emits for setText, so the filling in ExecuteParaDialog moves
  // the bounds too.
  bounds();
  connect(IndentEd, &QLineEdit::textChanged, this, bounds);
  connect(LeftMarginEd, &QLineEdit::textChanged, this, bounds);
  PreviewKeys();
}

namespace {

// The paragraphs from First to Last in their list; empty when they are not of one list or Last comes first.
std::vector<TUParagraph*> ParagraphRange(TUParagraph* First, TUParagraph* Last) {
  std::vector<TUParagraph*> range;
  if (!First || !Last || !First->ParentList || First->ParentList != Last->ParentList) return range;
  const TUListBase& list = *First->ParentList;
  const int from = list.IndexOf(First), to = list.IndexOf(Last);
  // One comparison covers two cases: Last standing before First, and Last not found, where its
  // index is negative and thus below from.
  if (from < 0 || to < from) return range;
  // Other objects between the two ends are skipped: with a table at index 3, the range 2 to 5
  // yields the paragraphs at 2, 4 and 5.
  for (int i = from; i <= to; ++i)
    if (auto* p = dynamic_cast<TUParagraph*>(list.ObjectAt(i))) range.push_back(p);
  return range;
}

// "-" at first; the first value fills it, a different later one empties it.
void Gather(QLineEdit* Edit, double Value) {
  // Values are compared as text. For 10, 10, 20, 10 the edit goes "-", "10", "10", "", "": once
  // emptied it stays empty, since a number's text is neither empty nor "-".
  const QString text = platform::ToQString(platform::FloatToStr(Value));
  if (Edit->text() == "-")
    Edit->setText(text);
  else if (Edit->text() != text)
    Edit->clear();
}

}  // namespace

// Gathers the common values of the range, then writes back field by field, so a field whose values
// differ is left alone unless the user types into it.
bool ExecuteParaDialog(TUParagraph* FirstParagraph, TUParagraph* LastParagraph) {
  const std::vector<TUParagraph*> range = ParagraphRange(FirstParagraph, LastParagraph);
  if (range.empty()) return false;
  TParaForm form;
  for (QLineEdit* e : {form.IndentEd, form.LeftMarginEd, form.RightMarginEd}) e->setText("-");
  // The third state means "leave the flag of each paragraph", which has a use only with several
  // paragraphs. The user can pick it even when the flags agree.
  form.ClearChk->setTristate(range.size() > 1);
  form.ClearChk->setChecked(range.front()->Clear);
  for (TUParagraph* p : range) {
    Gather(form.IndentEd, p->Indent);
    Gather(form.LeftMarginEd, p->Margin[cuSide_Left]);
    Gather(form.RightMarginEd, p->Margin[cuSide_Right]);
    if (p->Clear != range.front()->Clear) form.ClearChk->setCheckState(Qt::PartiallyChecked);
  }
  if (form.ExecuteModal("TParaForm") != platform::IDOK) return false;
  for (TUParagraph* p : range) {
    // The edits are read anew for each paragraph, with that paragraph's own value as the second
    // argument.
    if (!Empty(form.IndentEd)) p->Indent = EditNumber(form.IndentEd, p->Indent);
    if (!Empty(form.LeftMarginEd)) p->Margin[cuSide_Left] = EditNumber(form.LeftMarginEd, p->Margin[cuSide_Left]);
    if (!Empty(form.RightMarginEd))
      p->Margin[cuSide_Right] = EditNumber(form.RightMarginEd, p->Margin[cuSide_Right]);
    if (form.ClearChk->checkState() != Qt::PartiallyChecked) p->Clear = form.ClearChk->isChecked();
  }
  return true;
}

// ---- Category ---------------------------------------------------------------------------------------------------

TCategoryForm::TCategoryForm(QWidget* Parent) : TPelkDialog(QString::fromUtf8("Категория"), 300, 76, Parent) {
  CategoryEd = new QLineEdit(this);
  CategoryEd->setGeometry(8, 10, 284, 21);
  OkBtn = NewButton(this, "Применить", 84, 42, 100);
  CancelBtn = NewButton(this, "Отмена", 192, 42, 100);
  ConnectButtons(this, OkBtn, CancelBtn);
  PreviewKeys();
}

// Here an empty text is a value like any other: OK with an empty edit clears the category, unlike
// in the numeric dialogs.
bool ExecuteCategoryDialog(TUObject* Obj) {
  if (!Obj) return false;
  TCategoryForm form;
  form.CategoryEd->setText(platform::ToQString(Obj->Category));
  if (form.ExecuteModal("TCategoryForm") != platform::IDOK) return false;
  Obj->Category = platform::FromQString(form.CategoryEd->text());
  return true;
}

// ---- Confirmations ----------------------------------------------------------------------------------------------

TConfirmForm::TConfirmForm(const char* Caption, const char* Yes, const char* No, QWidget* Parent)
    : TPelkDialog(QString::fromUtf8(Caption), 320, 110, Parent) {
  // The question label starts without text; the caller sets it before showing the form.
  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  picture->setGeometry(12, 14, 32, 32);
  QuestionLbl = new QLabel(this);
  QuestionLbl->setWordWrap(true);
  QuestionLbl->setGeometry(56, 10, 256, 52);
  OkBtn = NewButton(this, Yes, 100, 74, 100);
  CancelBtn = NewButton(this, No, 208, 74, 100);
  ConnectButtons(this, OkBtn, CancelBtn);
  PreviewKeys();
}

// The comparison is exact and case-sensitive, and an unlisted kind falls back to the general word.
// Each word carries the closing question mark, so the caller appends nothing.
std::string DeleteObjectText(const std::string& Kind) {
  static const std::pair<const char*, const char8_t*> kWords[] = {
      {"TUTable", u8"таблицу?"},    {"TUImage", u8"рисунок?"}, {"TUFile", u8"файл?"},
      {"TUACIS", u8"3D-модель?"},   {"TUVRML", u8"3D-сцену?"}, {"TUEquation", u8"формулу?"},
      {"TUVideo", u8"видео?"},      {"TUControl", u8"объект?"}, {"Link", u8"ссылку?"},
      {"RowsDelete", u8"СТРОКИ?"}, {"ColsDelete", u8"СТОЛБЦЫ?"}};
  for (const auto& [kind, word] : kWords)
    if (Kind == kind) return platform::Cp1251FromUtf8(word);
  return platform::Cp1251FromUtf8(u8"объект?");
}

// Example: "TUTable" asks "Действительно удалить таблицу?". The name given to ExecuteModal is not
// the class name: the two confirmations share TConfirmForm but pass different names.
bool DeleteConfirmed(const std::string& Kind) {
  TConfirmForm form("Подтвердите удаление", "Удалить", "Отмена");
  form.QuestionLbl->setText(QString::fromUtf8("Действительно удалить ") + platform::ToQString(DeleteObjectText(Kind)));
  return form.ExecuteModal("TDeleteConfirmForm") == platform::IDOK;
}

// QuestionTail must bring its own question mark, as nothing is added after it.
bool ActionConfirmed(const std::string& QuestionTail) {
  TConfirmForm form("Подтвердите действие", "Да", "Нет");
  form.QuestionLbl->setText(QString::fromUtf8("Вы действительно хотите ") + platform::ToQString(QuestionTail));
  return form.ExecuteModal("TActionConfirmForm") == platform::IDOK;
}
