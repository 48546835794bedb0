/*
 * Edits one TPageSetupInfo record through a modal form. The constructor builds the controls,
 * SetInfo copies the record into them and keeps the pointer, and ReadBack writes them back once
 * ExecuteModal has returned IDOK. Size fields hold the portrait dimensions of a known paper, with
 * the orientation kept apart in the radio buttons. The AdjustScale check box takes a shorter path
 * and writes to the record while the form is still open, so the record must outlive the form.
 */
#include "PageSetupDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>

#include "Platform_Numbers.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

struct TKnownSize {
  TPaperSizeType Type;
  double Width, Height;
};
// The row order is a rule: a combo box index, the TPaperSizeType value and the row here are the
// same number, with custom (4) following the last row. A new size has to be added in all three
// places and in the clamp in ReadBack.
constexpr std::array<TKnownSize, 4> kKnownSizes{{{pstA5_148x210, 148, 210},
                                                 {pstA4_210x297, 210, 297},
                                                 {pstA3_297x420, 297, 420},
                                                 {pstLetter_216x279, 216, 279}}};

QString Num(double v) { return platform::ToQString(platform::FloatToStr(v)); }
// Text that does not read as a number counts as 0, so callers have no failure to handle.
double NumOf(const QLineEdit* e) { return platform::StrToFloatDef(platform::FromQString(e->text()), 0.0); }

QLabel* Label(QWidget* parent, const char* text, int x, int y, int w = 60) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setGeometry(x, y, w, 20);
  return l;
}
QLineEdit* Edit(QWidget* parent, int x, int y, int w = 60) {
  auto* e = new QLineEdit(parent);
  e->setGeometry(x, y, w, 21);
  // The limit also holds for text set from code: Qt cuts what SetInfo writes to 12 characters.
  e->setMaxLength(12);
  return e;
}
QCheckBox* Check(QWidget* parent, const char* text, int x, int y, int w, int h = 20) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  c->setGeometry(x, y, w, h);
  return c;
}
QRadioButton* Radio(QWidget* parent, const char* text, int x, int y, int w = 150) {
  auto* r = new QRadioButton(QString::fromUtf8(text), parent);
  r->setGeometry(x, y, w, 20);
  return r;
}

}  // namespace

void TPageSetupInfo::SetPaperSize(double WidthMM, double HeightMM) {
  for (const TKnownSize& k : kKnownSizes) {
    const bool portrait = WidthMM == k.Width && HeightMM == k.Height;
    // Example: 210 x 297 matches A4 as portrait; 297 x 210 matches the same row turned round and
    // is stored as 210 x 297 with potLandscape. 210.5 x 297 matches no row and becomes custom.
    if (portrait || (WidthMM == k.Height && HeightMM == k.Width)) {
      PaperSize = k.Type;
      PaperWidthMM = k.Width;
      PaperHeightMM = k.Height;
      Orientation = portrait ? potPortrait : potLandscape;
      return;
    }
  }
  PaperSize = pstCustom;
  PaperWidthMM = WidthMM;
  PaperHeightMM = HeightMM;
  Orientation = potPortrait;
}

TPageSetupForm::TPageSetupForm(QWidget* Parent)
    : TPelkDialog(QString::fromUtf8("Параметры страницы"), 382, 421, Parent) {
  auto* paper = new QGroupBox(QString::fromUtf8(" Формат бумаги "), this);
  paper->setGeometry(8, 4, 366, 76);
  PaperSizeCmb = new QComboBox(paper);
  PaperSizeCmb->setGeometry(10, 20, 346, 22);
  for (const char* item : {"A5 (148 x 210 мм)", "A4 (210 x 297 мм)", "A3 (297 x 420 мм)", "Letter (216 x 279 мм)",
                           "Нестандартный"})
    PaperSizeCmb->addItem(QString::fromUtf8(item));
  WidthEd = Edit(paper, 10, 48, 80);
  Label(paper, "X", 96, 48, 12);
  HeightEd = Edit(paper, 112, 48, 80);
  Label(paper, "мм", 198, 48, 30);

  auto* orient = new QGroupBox(QString::fromUtf8(" Ориентация "), this);
  orient->setGeometry(8, 84, 178, 68);
  // Qt makes radio buttons with the same parent exclude one another, so orientation and page
  // breaks each need a group box of their own as parent.
  PortraitRad = Radio(orient, "Книжная", 10, 20);
  LandscapeRad = Radio(orient, "Альбомная", 10, 42);

  auto* breaks = new QGroupBox(QString::fromUtf8(" Разбивка на страницы "), this);
  breaks->setGeometry(194, 84, 180, 90);
  SimpleRad = Radio(breaks, "Разрезать строки", 10, 20, 165);
  SmartRad = Radio(breaks, "Сохранять картинки", 10, 42, 165);
  CruelSmartRad = Radio(breaks, "Разрезать картинки", 10, 64, 165);

  auto* margins = new QGroupBox(QString::fromUtf8(" Поля "), this);
  margins->setGeometry(8, 156, 178, 166);
  int y = 20;
  // The pairs hold the addresses of the member pointers, so the loop can store each new field in
  // its member. y runs 20, 46, 72, 98 and ends at 124, where the mirror check box goes.
  for (auto [label, edit] : {std::pair{"Верхнее:", &TopMarginEd}, std::pair{"Нижнее:", &BottomMarginEd},
                             std::pair{"Левое:", &LeftMarginEd}, std::pair{"Правое:", &RightMarginEd}}) {
    Label(margins, label, 10, y, 64);
    *edit = Edit(margins, 76, y, 64);
    Label(margins, "мм", 146, y, 26);
    y += 26;
  }
  FlipOddMarginsChk = Check(margins, " Зеркальные поля\nнечетных страниц", 10, y, 160, 36);

  Label(this, "Нумерация с:", 202, 184, 90);
  PageNumberEd = Edit(this, 296, 184, 70);
  Label(this, "Масштаб:", 202, 212, 90);
  ScaleEd = Edit(this, 296, 212, 70);
  AdjustScaleChk = Check(this, "Уменьшить масштаб, чтобы\nуместить на одну страницу", 202, 240, 176, 36);

  UseTemplatesChk = Check(this, " Печатать на бланке", 16, 330, 300);
  SkipBlankChk = Check(this, " Пропускать пустые страницы", 16, 352, 300);
  SyncHiddenCharsChk = Check(this, " Печатать скрытые символы,\nпоказанные на экране", 16, 374, 250, 36);

  OkBtn = new QToolButton(this);
  OkBtn->setText(QString::fromUtf8("Применить"));
  OkBtn->setGeometry(270, 350, 100, 26);
  CancelBtn = new QToolButton(this);
  CancelBtn->setText(QString::fromUtf8("Отмена"));
  CancelBtn->setGeometry(270, 384, 100, 26);
  for (QToolButton* b : {OkBtn, CancelBtn}) {
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);  // a click leaves the focus where it is, so its check still runs
  }
  connect(OkBtn, &QToolButton::clicked, this, [this] { Confirm(); });
  connect(CancelBtn, &QToolButton::clicked, this, [this] { reject(); });
  // The activated signal comes from a choice by the user, not from setCurrentIndex. SetInfo can
  // therefore select an entry without PaperSizeChanged overwriting the width and height of a
  // custom size.
  connect(PaperSizeCmb, &QComboBox::activated, this, [this](int index) { PaperSizeChanged(index); });
  // info_ is null until SetInfo has run, hence the test.
  connect(AdjustScaleChk, &QCheckBox::toggled, this, [this](bool on) {
    if (info_) info_->AdjustScale = on;
  });

  for (QLineEdit* e : {WidthEd, HeightEd, TopMarginEd, BottomMarginEd, LeftMarginEd, RightMarginEd})
    AddNumberCheck(e, 2.7, 558.6, false, false);
  AddNumberCheck(ScaleEd, 0.001, 1000, false, false);
  AddNumberCheck(PageNumberEd, 0, 100000, true, false);
  PreviewKeys();
}

// Applies the user's choice of paper. A known size fills and locks the dimension fields. Any other
// index opens them with their last text as a starting point and forces portrait, because a custom
// size is used as typed and has no turned form.
void TPageSetupForm::PaperSizeChanged(int Index) {
  PortraitRad->setEnabled(true);
  LandscapeRad->setEnabled(true);
  if (Index >= 0 && Index < static_cast<int>(kKnownSizes.size())) {
    WidthEd->setEnabled(false);
    HeightEd->setEnabled(false);
    WidthEd->setText(Num(kKnownSizes[static_cast<std::size_t>(Index)].Width));
    HeightEd->setText(Num(kKnownSizes[static_cast<std::size_t>(Index)].Height));
  } else {
    WidthEd->setEnabled(true);
    HeightEd->setEnabled(true);
    PortraitRad->setChecked(true);
    PortraitRad->setEnabled(false);
    LandscapeRad->setEnabled(false);
  }
}

void TPageSetupForm::SetInfo(TPageSetupInfo* Info) {
  info_ = Info;
  // This cast relies on the combo box entries being in enum order.
  PaperSizeCmb->setCurrentIndex(static_cast<int>(Info->PaperSize));
  WidthEd->setText(Num(Info->PaperWidthMM));
  HeightEd->setText(Num(Info->PaperHeightMM));
  WidthEd->setEnabled(Info->PaperSize == pstCustom);
  HeightEd->setEnabled(Info->PaperSize == pstCustom);
  (Info->Orientation == potPortrait ? PortraitRad : LandscapeRad)->setChecked(true);
  TopMarginEd->setText(Num(Info->TopMarginMM));
  BottomMarginEd->setText(Num(Info->BottomMarginMM));
  LeftMarginEd->setText(Num(Info->LeftMarginMM));
  RightMarginEd->setText(Num(Info->RightMarginMM));
  FlipOddMarginsChk->setChecked(Info->FlipOddMargins);
  (Info->PageBreaksMode == pbtSimple ? SimpleRad : Info->PageBreaksMode == pbtCruelSmart ? CruelSmartRad : SmartRad)
      ->setChecked(true);
  PageNumberEd->setText(QString::number(Info->StartNumber));
  // A hidden check box still carries the record's value, so ReadBack returns UseTemplates
  // unchanged.
  UseTemplatesChk->setVisible(Info->UseTemplatesVisible);
  UseTemplatesChk->setChecked(Info->UseTemplates);
  SkipBlankChk->setChecked(Info->SkipBlank);
  SyncHiddenCharsChk->setChecked(Info->SyncHiddenChars);
  ScaleEd->setText(Num(Info->Scale));
  // The box starts off for each SetInfo. Without the blocker, clearing a box left on would fire
  // the toggled handler and write false into the record.
  const QSignalBlocker block(AdjustScaleChk);
  AdjustScaleChk->setChecked(false);
}

// Checks what depends on several fields at once: opposite margins together must be strictly
// smaller than the paper side.
bool TPageSetupForm::Validate() {
  double w = NumOf(WidthEd), h = NumOf(HeightEd);
  // The fields hold portrait dimensions, so landscape swaps them first. Example: A5 landscape
  // gives w 210 and h 148; top 80 plus bottom 70 is 150 and is refused, though the same margins
  // pass in portrait, where h is 210.
  if (LandscapeRad->isChecked()) std::swap(w, h);
  if (NumOf(LeftMarginEd) + NumOf(RightMarginEd) < w && NumOf(TopMarginEd) + NumOf(BottomMarginEd) < h) return true;
  platform::ShowMessage(platform::Cp1251FromUtf8(u8"Поля не оставляют места для текста на странице."), "");
  return false;
}

// Needs an earlier SetInfo, as info_ is used without a test. Numbers pass through text, so even
// untouched fields come back as the edit boxes show them.
void TPageSetupForm::ReadBack() {
  // With nothing selected the index is -1, which the clamp turns into the first entry.
  info_->PaperSize = static_cast<TPaperSizeType>(std::clamp(PaperSizeCmb->currentIndex(), 0, 4));
  info_->PaperWidthMM = NumOf(WidthEd);
  info_->PaperHeightMM = NumOf(HeightEd);
  info_->Orientation = PortraitRad->isChecked() ? potPortrait : potLandscape;
  info_->TopMarginMM = NumOf(TopMarginEd);
  info_->BottomMarginMM = NumOf(BottomMarginEd);
  info_->LeftMarginMM = NumOf(LeftMarginEd);
  info_->RightMarginMM = NumOf(RightMarginEd);
  info_->FlipOddMargins = FlipOddMarginsChk->isChecked();
  info_->PageBreaksMode = SimpleRad->isChecked() ? pbtSimple : CruelSmartRad->isChecked() ? pbtCruelSmart : pbtSmart;
  // Halfway values round to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5
  // gives 4.
  info_->StartNumber = static_cast<int>(std::nearbyint(NumOf(PageNumberEd)));
  info_->UseTemplates = UseTemplatesChk->isChecked();
  info_->SkipBlank = SkipBlankChk->isChecked();
  info_->SyncHiddenChars = SyncHiddenCharsChk->isChecked();
  info_->Scale = NumOf(ScaleEd);
}

bool ExecutePageSetupDialog(TPageSetupInfo* Info) {
  TPageSetupForm form;
  form.SetInfo(Info);
  if (form.ExecuteModal("TPageSetupForm") != platform::IDOK) return false;
  // The form is a local object that ExecuteModal does not end, so its controls can still be read
  // here.
  form.ReadBack();
  return true;
}
