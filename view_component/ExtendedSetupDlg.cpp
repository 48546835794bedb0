/*
 * Lays out a tabbed panel of switches, point details, utility buttons and cursor and selection
 * fields that stays on top of other windows. The constructor makes all the controls but connects
 * only OK, Cancel and the two save buttons; the rest are left for users of the class to read, fill
 * and connect. A save button asks for a file name, keeps it and then calls the handler set for it.
 * An event filter over the dialog and its controls reserves Space for the UpdateValues box.
 */
#include "ExtendedSetupDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "SelectFileDlg.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"

namespace {

template <class T>
T* Named(T* Widget, const char* Name) {
  // Returning the widget in its own type lets creating, naming and storing it fit in one
  // expression.
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

QLineEdit* ValueField(QFormLayout* Form, const char* Caption, const char* Name, QWidget* Parent) {
  auto* edit = Named(new QLineEdit(Parent), Name);
  edit->setReadOnly(true);
  Form->addRow(QString::fromLatin1(Caption), edit);
  return edit;
}

}  // namespace

TExtendedSetupDialog::TExtendedSetupDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName("ExtendedSetupDialog");
  // setWindowFlags replaces the dialog's flags and would hide a window already shown, so it is
  // done here, before the first display.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setMinimumSize(252, 345);
  // Starting names for the two save buttons; each is overwritten once the user confirms a file.
  UDocumentFileName = DefaultDebugFileName("Document.sgm");
  VDocumentFileName = DefaultDebugFileName("Document.plix");

  auto* column = new QVBoxLayout(this);
  PageControl = Named(new QTabWidget(this), "PageControl");
  column->addWidget(PageControl);

  // Controls
  auto* controls = new QWidget;
  // The page has no parent until addTab hands it to PageControl, which then owns it together with
  // its controls.
  auto* cl = new QVBoxLayout(controls);
  // Each call adds its box to the layout at once, so the order of the calls is the order on the
  // page.
  const auto box = [&](const char* Caption, const char* Name) {
    auto* b = Named(new QCheckBox(QString::fromLatin1(Caption), controls), Name);
    cl->addWidget(b);
    return b;
  };
  DrawContainerFramesCheckBox = box("DrawContainerFrames", "DrawContainerFramesCheckBox");
  DrawNonContainerFramesCheckBox = box("DrawNonContainerFrames", "DrawNonContainerFramesCheckBox");
  DrawContentsLinksCheckBox = box("DrawContentsLinks", "DrawContentsLinksCheckBox");
  DrawCaretsCheckBox = box("DrawCarets", "DrawCaretsCheckBox");
  DrawSpacesCheckBox = box("DrawSpaces", "DrawSpacesCheckBox");
  DrawEOPsCheckBox = box("DrawEOPs", "DrawEOPsCheckBox");
  DrawFramesCheckBox = box("DrawFrames", "DrawFramesCheckBox");
  cl->addWidget(new QLabel("Blocking", controls));
  BlockKeysCheckBox = box("Block keys", "BlockKeysCheckBox");
  BlockUpdateVisualsCheckBox = box("Block UpdateVisuals", "BlockUpdateVisualsCheckBox");
  FreezeCursorCheckBox = box("Freeze cursor", "FreezeCursorCheckBox");
  LoadKernelStateBtn = Named(new QPushButton("Load kernel state", controls), "LoadKernelStateBtn");
  cl->addWidget(LoadKernelStateBtn);
  cl->addStretch();
  PageControl->addTab(controls, "Controls");

  // PointInfo
  auto* info = new QWidget;
  auto* il = new QFormLayout(info);
  KindEd = ValueField(il, "Point.Kind:", "KindEd", info);
  SideEd = ValueField(il, "Point.Side:", "SideEd", info);
  IndexEd = ValueField(il, "Point.Index:", "IndexEd", info);
  VBlockKindEd = ValueField(il, "Point.VBlock.Kind:", "VBlockKindEd", info);
  VBlockUObjectEd = ValueField(il, "Point.VBlock.UObject:", "VBlockUObjectEd", info);
  ReadOnlyEd = ValueField(il, "Point.ReadOnly:", "ReadOnlyEd", info);
  ConRefEd = ValueField(il, "Point.ConRef:", "ConRefEd", info);
  LinkEd = ValueField(il, "Point.Link:", "LinkEd", info);
  RevisionEd = ValueField(il, "Point.Revision:", "RevisionEd", info);
  UpdateValuesCheckBox = Named(new QCheckBox("UpdateValues", info), "UpdateValuesCheckBox");
  // Updating is on from the start; Space turns it off and on through eventFilter.
  UpdateValuesCheckBox->setChecked(true);
  il->addRow(UpdateValuesCheckBox);
  const auto value = [&](const char* Caption, const char* Name) {
    auto* l = Named(new QLabel(info), Name);
    il->addRow(QString::fromLatin1(Caption), l);
    return l;
  };
  AbsXLbl = value("Abs X :", "AbsXLbl");
  AbsYLbl = value("Abs Y :", "AbsYLbl");
  VBlockXLbl = value("VBlockX :", "VBlockXLbl");
  VBlockYLbl = value("VBlockY :", "VBlockYLbl");
  PageControl->addTab(info, "PointInfo");

  // Utils
  auto* utils = new QWidget;
  auto* ul = new QVBoxLayout(utils);
  // Owner and layout are passed separately because a layout is no widget and cannot be the
  // button's parent.
  const auto button = [&](QWidget* Owner, QLayout* L, const char* Caption, const char* Name) {
    auto* b = Named(new QPushButton(QString::fromLatin1(Caption), Owner), Name);
    L->addWidget(b);
    return b;
  };
  SaveUDocumentBtn = button(utils, ul, "SaveUDocument", "SaveUDocumentBtn");
  SaveVDocumentBtn = button(utils, ul, "SaveVDocument", "SaveVDocumentBtn");
  PageLayoutModeCheckBox = Named(new QCheckBox("PageLayoutMode", utils), "PageLayoutModeCheckBox");
  ul->addWidget(PageLayoutModeCheckBox);
  PageSetupBtn = button(utils, ul, "PageSetup", "PageSetupBtn");
  PrintBtn = button(utils, ul, "Print", "PrintBtn");
  RebuildBtn = button(utils, ul, "Rebuild", "RebuildBtn");
  RerenderBtn = button(utils, ul, "Rerender", "RerenderBtn");
  ul->addStretch();
  PageControl->addTab(utils, "Utils");

  // Cursor && Selection
  auto* cursor = new QWidget;
  auto* sl = new QVBoxLayout(cursor);
  auto* caretGroup = new QGroupBox("UCursorPos", cursor);
  auto* cg = new QGridLayout(caretGroup);
  const auto edit = [](QWidget* Owner, const char* Name) { return Named(new QLineEdit(Owner), Name); };
  CursorIDEd = edit(caretGroup, "CursorIDEd");
  CursorPosEd = edit(caretGroup, "CursorPosEd");
  CursorClassLbl = Named(new QLabel(caretGroup), "CursorClassLbl");
  CursorGetBtn = Named(new QPushButton("G", caretGroup), "CursorGetBtn");
  CursorSetBtn = Named(new QPushButton("S", caretGroup), "CursorSetBtn");
  // The caption labels are made without a parent; the grid already belongs to caretGroup, so
  // adding them makes that box their owner.
  cg->addWidget(new QLabel("UO.ID:"), 0, 0);
  cg->addWidget(CursorIDEd, 0, 1);
  cg->addWidget(CursorGetBtn, 0, 2);
  cg->addWidget(new QLabel("Position:"), 1, 0);
  cg->addWidget(CursorPosEd, 1, 1);
  cg->addWidget(CursorSetBtn, 1, 2);
  cg->addWidget(new QLabel("UO.ClassName:"), 2, 0);
  cg->addWidget(CursorClassLbl, 2, 1);
  sl->addWidget(caretGroup);
  auto* selGroup = new QGroupBox("USelection", cursor);
  auto* sg = new QGridLayout(selGroup);
  StartIDEd = edit(selGroup, "StartIDEd");
  StartPosEd = edit(selGroup, "StartPosEd");
  EndIDEd = edit(selGroup, "EndIDEd");
  EndPosEd = edit(selGroup, "EndPosEd");
  StartClassLbl = Named(new QLabel(selGroup), "StartClassLbl");
  EndClassLbl = Named(new QLabel(selGroup), "EndClassLbl");
  // The counter runs on through both passes: Start takes rows 0 to 3 and End rows 4 to 7, so Kind
  // lands on row 8 across both columns and the two buttons on row 9. It is raised with the second
  // widget of a pair, which keeps label and field on one row.
  int row = 0;
  for (auto [caption, id, pos, cls] : {std::tuple{"Start:", StartIDEd, StartPosEd, StartClassLbl},
                                       std::tuple{"End:", EndIDEd, EndPosEd, EndClassLbl}}) {
    sg->addWidget(new QLabel(QString::fromLatin1(caption)), row++, 0);
    sg->addWidget(new QLabel("UO.ID:"), row, 0);
    sg->addWidget(id, row++, 1);
    sg->addWidget(new QLabel("Position:"), row, 0);
    sg->addWidget(pos, row++, 1);
    sg->addWidget(new QLabel("UO.ClassName:"), row, 0);
    sg->addWidget(cls, row++, 1);
  }
  auto* kind = new QGroupBox("Kind", selGroup);
  auto* kl = new QHBoxLayout(kind);
  // Both radios have the Kind box as parent, so Qt makes them exclude each other without a button
  // group. Neither is checked at first.
  RangeRadio = Named(new QRadioButton("Range", kind), "RangeRadio");
  CellsRadio = Named(new QRadioButton("Cells", kind), "CellsRadio");
  kl->addWidget(RangeRadio);
  kl->addWidget(CellsRadio);
  sg->addWidget(kind, row++, 0, 1, 2);
  SelectionGetBtn = Named(new QPushButton("G", selGroup), "SelectionGetBtn");
  SelectionSetBtn = Named(new QPushButton("S", selGroup), "SelectionSetBtn");
  sg->addWidget(SelectionGetBtn, row, 0);
  sg->addWidget(SelectionSetBtn, row, 1);
  sl->addWidget(selGroup);
  sl->addStretch();
  // A single ampersand in a tab text marks a shortcut key; the doubled one is shown as a plain
  // ampersand.
  PageControl->addTab(cursor, "Cursor && Selection");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkBtn = Named(new QPushButton("OK", this), "OkBtn");
  CancelBtn = Named(new QPushButton("Cancel", this), "CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  column->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, [this] {
    // Set before accept so that code run by the closing signals already sees it. Cancel leaves the
    // flag as it was.
    Accepted = true;
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  // Name and handler are references to the dialog's fields, looked up on each click, so a handler
  // assigned after construction is still called. The name changes only on IDOK and before the
  // handler runs, so the handler can read the new one. Without a handler the name is just
  // remembered.
  const auto save = [this](const char* Caption, std::string& Name, std::function<void(QObject*)>& Handler) {
    if (ExecuteSelectFileDialog(Caption, Name) != platform::IDOK) return;
    Name = SelectedFile;
    if (Handler) Handler(this);
  };
  // The slot holds its own copy of save, since the local is gone by the time of a click.
  connect(SaveUDocumentBtn, &QPushButton::clicked, this,
          [this, save] { save("Filename to save UDocument", UDocumentFileName, OnSaveUDocument); });
  connect(SaveVDocumentBtn, &QPushButton::clicked, this,
          [this, save] { save("Filename to save VDocument", VDocumentFileName, OnSaveVDocument); });

  // Done last because findChildren finds only the controls that exist by now. The dialog filters
  // itself too, for keys that reach it directly.
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// The ten boxes of the Controls page and PageLayoutMode. UpdateValues is not among them, so code
// that walks this list leaves it alone.
std::vector<QCheckBox*> TExtendedSetupDialog::SwitchBoxes() const {
  return {DrawContainerFramesCheckBox, DrawNonContainerFramesCheckBox, DrawContentsLinksCheckBox, DrawCaretsCheckBox,
          DrawSpacesCheckBox,          DrawEOPsCheckBox,               DrawFramesCheckBox,        BlockKeysCheckBox,
          BlockUpdateVisualsCheckBox,  FreezeCursorCheckBox,           PageLayoutModeCheckBox};
}

// Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted for
// both radios first and restored at the end. Without that a chosen kind could be switched but not
// cleared.
void TExtendedSetupDialog::ClearKind() {
  RangeRadio->setAutoExclusive(false);
  CellsRadio->setAutoExclusive(false);
  RangeRadio->setChecked(false);
  CellsRadio->setChecked(false);
  RangeRadio->setAutoExclusive(true);
  CellsRadio->setAutoExclusive(true);
}

bool TExtendedSetupDialog::eventFilter(QObject* Watched, QEvent* Event) {
  // Space anywhere in the panel switches the point info's updating.
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space) {
    // The event is consumed, so Space neither presses a focused button nor enters a character in
    // an edit.
    UpdateValuesCheckBox->setChecked(!UpdateValuesCheckBox->isChecked());
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
