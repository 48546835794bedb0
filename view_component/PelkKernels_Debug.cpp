// The developer panel: its manager, the engine's corner clicks and developer keys that open it, and what its
// controls do to the engine.
#include "PelkKernels_Debug.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include "CellsDlg.h"
#include "ExtendedSetupDlg.h"
#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "Platform_Numbers.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "SelectFileDlg.h"

namespace {

const char* const kUnit = "PelkKernels";

QString Text(const std::string& S) { return platform::ToQString(S); }

const char* PointKindName(TVPointKind Kind) {
  switch (Kind) {
    case cvPoint_None: return "cvPoint_None";
    case cvPoint_Cell: return "cvPoint_Cell";
    case cvPoint_Block: return "cvPoint_Block";
    case cvPoint_Text: return "cvPoint_Text";
    case cvPoint_EmptyCell: return "cvPoint_EmptyCell";
    case cvPoint_Line: return "cvPoint_Line";
  }
  return "<undefined>";
}

const char* SideName(TUSideType Side) {
  switch (Side) {
    case cuSide_Top: return "cuSide_Top";
    case cuSide_Bottom: return "cuSide_Bottom";
    case cuSide_Left: return "cuSide_Left";
    case cuSide_Right: return "cuSide_Right";
    default: return "<undefined>";
  }
}

// The kinds listed here are shown by name, any other by its number.
std::string BlockKindText(TVBlockKind Kind) {
  switch (Kind) {
    case cvBlock_UChars:
    case cvBlock_UCell:
    case cvBlock_UBlock:
    case cvBlock_Whitespace:
    case cvBlock_Anchor:
    case cvBlock_EOP:
    case cvBlock_Nbsp: return TVBlockKindName(Kind);
    default: return std::to_string(static_cast<int>(Kind));
  }
}

std::string ObjectText(const TUObject* Obj) {
  return Obj ? std::string(Obj->ClassName()) + "[ID=" + Obj->ID + "]" : std::string("<nil>");
}

// The number of an edit; nullopt when it holds none.
std::optional<int> Number(const QLineEdit* Edit) {
  const std::string s = Edit->text().trimmed().toStdString();
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole trimmed text has to be a number: "12" is taken, while "12a", "+5", an empty edit and
  // a value too large for int give nullopt. Callers turn that into index 0.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The first descendant of the document of the class (nil: any fragment) whose ID is the edit's text.
template <class T>
T* FindByID(TUDocument* Doc, const QLineEdit* Edit) {
  const std::string id = platform::FromQString(Edit->text());
  // An empty edit finds nothing, as it would otherwise match the first object that has no ID. An
  // object with the right ID but another class is passed over and the search goes on.
  if (!Doc || id.empty()) return nullptr;
  for (TUObject* obj : Doc->Children())
    if (obj->ID == id)
      if (auto* t = dynamic_cast<T*>(obj)) return t;
  return nullptr;
}

// Keeps a typed index within 0 and the fragment's last index, so with a last index of 5 an entry
// of 9 becomes 5 and -2 becomes 0. The inner max keeps the upper bound from falling below the
// lower one, which std::clamp does not allow.
int ClampIndex(const TUFragment* F, int Index) { return std::clamp(Index, 0, std::max(0, TUEdit::UObjectLastIndex(F))); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The manager

TDebugManager::TDebugManager(TPelkKernel* AKernel) : Kernel(AKernel), Dialog(std::make_unique<TExtendedSetupDialog>()) {
  TExtendedSetupDialog& d = *Dialog;
  d.setWindowTitle("ExtendedSetupDialog (Build: 1933.RC2)");
  // QDialog emits finished for accept and reject alike, so Closed runs however the dialog ends and
  // has to tell the two apart itself. The dialog is also the context object of these connections,
  // so they end with it.
  QObject::connect(&d, &QDialog::finished, &d, [this](int) { Closed(); });
  QObject::connect(d.PageSetupBtn, &QPushButton::clicked, &d,
                   [this] { Guarded("TDebugManager.PageSetup", [this] { Kernel->PageSetup(); }); });
  QObject::connect(d.PrintBtn, &QPushButton::clicked, &d,
                   [this] { Guarded("TDebugManager.Print", [this] { Kernel->Print(); }); });
  QObject::connect(d.RerenderBtn, &QPushButton::clicked, &d,
                   [this] { Guarded("TDebugManager.Rerender", [this] { Kernel->UpdateVisuals(); }); });
  QObject::connect(d.RebuildBtn, &QPushButton::clicked, &d, [this] {
    Guarded("TDebugManager.Rebuild", [this] {
      // A rebuild needs the document, the builder and an existing layout; if one is missing the
      // button does nothing. The layout is built before the view is updated, so the update already
      // shows the new blocks.
      if (!Kernel->UDocument || !Kernel->PlixBuilder || !Kernel->VDocument) return;
      Kernel->PlixBuilder->BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
      Kernel->UpdateVisuals();
    });
  });
  QObject::connect(d.CursorSetBtn, &QPushButton::clicked, &d, [this] { SetCursorClick(); });
  QObject::connect(d.CursorGetBtn, &QPushButton::clicked, &d, [this] { GetCursorClick(); });
  QObject::connect(d.SelectionSetBtn, &QPushButton::clicked, &d, [this] { SetSelectionClick(); });
  QObject::connect(d.SelectionGetBtn, &QPushButton::clicked, &d, [this] { GetSelectionClick(); });
  QObject::connect(d.LoadKernelStateBtn, &QPushButton::clicked, &d, [this] { LoadKernelState(); });
  // All switch boxes share one handler, and each connection captures its own box so the handler
  // knows which one was clicked.
  for (QCheckBox* box : d.SwitchBoxes())
    QObject::connect(box, &QCheckBox::clicked, &d, [this, box] { CheckBoxClick(box); });
  // The file name is read from the dialog when the handler runs, not when it is installed, so the
  // dialog must have set it before calling.
  d.OnSaveUDocument = [this](QObject*) {
    Guarded("TDebugManager.SaveUDocument", [this] {
      if (Kernel->UDocument) Kernel->ExportTo(Dialog->UDocumentFileName, 0, "");
    });
  };
  d.OnSaveVDocument = [this](QObject*) {
    Guarded("TDebugManager.SaveVDocument", [this] {
      if (Kernel->VDocument) Kernel->VDocument->DumpToFile(Dialog->VDocumentFileName);
    });
  };
}

TDebugManager::~TDebugManager() {
  // Closing now must not reach back into an engine that is going away.
  if (Dialog) QObject::disconnect(Dialog.get(), &QDialog::finished, nullptr, nullptr);
}

// Runs Action and hands anything it throws to the exception observer under the name Routine. The
// button and switch handlers that act on the engine go through here, because Qt does not support
// exceptions thrown out of a slot into its event loop.
void TDebugManager::Guarded(const char* Routine, const std::function<void()>& Action) {
  try {
    Action();
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, Routine);
  }
}

void TDebugManager::Show() {
  // A second call while the panel is open must stop here. Going on would overwrite the saved
  // switches with values already changed in the panel, and Closed could no longer restore the
  // original ones.
  if (Shown) return;
  if (TVDocument* v = Kernel->VDocument.get()) {
    SavedContainerFrames = v->DebugDrawContainerFrames;
    SavedNonContainerFrames = v->DebugDrawNonContainerFrames;
    SavedContentsLinks = v->DebugDrawContentsLinks;
    SavedCarets = v->DebugDrawCarets;
  }
  LoadKernelState();
  // Cleared on each opening, so that an acceptance left from an earlier showing does not keep
  // Closed from restoring the switches.
  Dialog->Accepted = false;
  Dialog->show();
  Shown = true;
}

void TDebugManager::Hide() {
  // Closing by reject emits finished, which runs Closed; that restores the saved switches and
  // clears Shown.
  if (Shown) Dialog->reject();
}

void TDebugManager::Closed() {
  // Without acceptance the four layout switches go back to their values from Show, and the view is
  // updated to match. The engine's own settings, such as DrawSpaces, BlockKeys or FreezeCursor,
  // are not saved and keep what the panel set.
  if (!Dialog->Accepted)
    if (TVDocument* v = Kernel->VDocument.get()) {
      v->DebugDrawContainerFrames = SavedContainerFrames;
      v->DebugDrawNonContainerFrames = SavedNonContainerFrames;
      v->DebugDrawContentsLinks = SavedContentsLinks;
      v->DebugDrawCarets = SavedCarets;
      Guarded("TDebugManager.Close", [this] { Kernel->UpdateVisuals(); });
    }
  Shown = false;
}

void TDebugManager::LoadKernelState() {
  TExtendedSetupDialog& d = *Dialog;
  // While this flag is set CheckBoxClick returns at once, so filling the boxes from the engine is
  // not taken for the user's changes. Without a layout its four boxes are shown unchecked.
  loading_ = true;
  const TVDocument* v = Kernel->VDocument.get();
  d.DrawContainerFramesCheckBox->setChecked(v && v->DebugDrawContainerFrames);
  d.DrawNonContainerFramesCheckBox->setChecked(v && v->DebugDrawNonContainerFrames);
  d.DrawContentsLinksCheckBox->setChecked(v && v->DebugDrawContentsLinks);
  d.DrawCaretsCheckBox->setChecked(v && v->DebugDrawCarets);
  d.DrawSpacesCheckBox->setChecked(Kernel->DrawSpaces);
  d.DrawEOPsCheckBox->setChecked(Kernel->DrawEOPs);
  d.DrawFramesCheckBox->setChecked(Kernel->DrawFrames);
  d.BlockKeysCheckBox->setChecked(Kernel->BlockKeys);
  d.BlockUpdateVisualsCheckBox->setChecked(Kernel->BlockUpdateVisuals);
  d.FreezeCursorCheckBox->setChecked(Kernel->FreezeCursor);
  loading_ = false;
}

void TDebugManager::CheckBoxClick(QCheckBox* Box) {
  if (loading_) return;
  const bool on = Box->isChecked();
  // The box is recognised by its object name, so a box renamed in the dialog has to be renamed
  // here too. An unknown name changes nothing.
  const QString name = Box->objectName();
  TPelkKernel& k = *Kernel;
  Guarded("TDebugManager.CheckBoxClick", [&] {
    if (name == "DrawContainerFramesCheckBox")
      k.SetDebugDrawContainerFrames(on);
    else if (name == "DrawNonContainerFramesCheckBox")
      k.SetDebugDrawNonContainerFrames(on);
    else if (name == "DrawContentsLinksCheckBox")
      k.SetDebugDrawContentsLinks(on);
    else if (name == "DrawCaretsCheckBox")
      k.SetDebugDrawCarets(on);
    else if (name == "DrawSpacesCheckBox")
      k.SetDrawSpaces(on);
    else if (name == "DrawEOPsCheckBox")
      k.SetDrawEOPs(on);
    else if (name == "DrawFramesCheckBox")
      k.SetDrawFrames(on);
    else if (name == "PageLayoutModeCheckBox")
      k.SetPageLayoutMode(on);
    else if (name == "BlockKeysCheckBox")
      k.BlockKeys = on;
    else if (name == "BlockUpdateVisualsCheckBox")
      k.BlockUpdateVisuals = on;
    else if (name == "FreezeCursorCheckBox") {
      k.FreezeCursor = on;
      // With a caret present, freezing stops the blink timer while the caret is visible, so it
      // stays on the screen. Unfreezing starts the timer again, also from a visible caret. Without
      // a caret only the flag changes.
      if (k.UCursorPos) {
        k.CaretVisible = true;
        if (on)
          k.CaretTimer.stop();
        else
          k.CaretTimer.start(k.CursorBlinkRate);
        k.UpdateVisuals();
      }
    }
  });
}

void TDebugManager::UpdatePointInfo(const TVPointInfo& Info) {
  TExtendedSetupDialog& d = *Dialog;
  const bool none = Info.Kind == cvPoint_None;
  // The side is shown for cells, texts and lines only, and the index for texts only; for the other
  // kinds the panel shows "<undefined>" rather than the number in the record.
  const bool sided = Info.Kind == cvPoint_Cell || Info.Kind == cvPoint_Text || Info.Kind == cvPoint_Line;
  d.KindEd->setText(PointKindName(Info.Kind));
  d.SideEd->setText(sided ? SideName(Info.Side) : "<undefined>");
  d.IndexEd->setText(Info.Kind == cvPoint_Text ? QString::number(Info.Index) : QString("<undefined>"));
  d.VBlockKindEd->setText(none || !Info.Block ? QString("<nil>") : Text(BlockKindText(Info.Block->Kind)));
  d.VBlockUObjectEd->setText(Text(ObjectText(Info.Block ? Info.Block->UObject : nullptr)));
  d.ReadOnlyEd->setText(Info.ReadOnly ? "<True>" : "<False>");
  d.ConRefEd->setText(Info.ConRef ? "<True>" : "<False>");
  d.LinkEd->setText(Info.Link.empty() ? QString("<Empty>") : Text(Info.Link));
  d.RevisionEd->setText(Info.Revision.empty() ? QString("<Empty>") : Text(Info.Revision));
  // The fields are greyed out when the mouse is over nothing, but their texts are still replaced,
  // so no values of the previous point remain.
  for (QLineEdit* e : {d.KindEd, d.SideEd, d.IndexEd, d.VBlockKindEd, d.VBlockUObjectEd, d.ReadOnlyEd, d.ConRefEd,
                       d.LinkEd, d.RevisionEd})
    e->setEnabled(!none);
  d.VBlockXLbl->setText(Text(platform::FloatToStr(Info.RelX)));
  d.VBlockYLbl->setText(Text(platform::FloatToStr(Info.RelY)));
}

void TDebugManager::UpdateAbsCoords(int X, int Y) {
  double xPos = 0, yPos = 0, w = 0, h = 0;
  Kernel->GetVDocumentViewParam(xPos, yPos, w, h);
  // Pixels are divided by the scale and moved by the view's origin: X = 150 at scale 1.5 with an
  // origin of 20 gives 120. A scale of 0 or less counts as 1, which avoids a division by zero.
  const double scale = Kernel->Scale_PPL > 0 ? Kernel->Scale_PPL : 1.0;
  Dialog->AbsXLbl->setText(Text(platform::FloatToStr(X / scale + xPos)));
  Dialog->AbsYLbl->setText(Text(platform::FloatToStr(Y / scale + yPos)));
}

// ---------------------------------------------------------------------------------------------------------------
// Caret and selection by identifier

void TDebugManager::SetCursorClick() {
  TExtendedSetupDialog& d = *Dialog;
  TPelkKernel& k = *Kernel;
  TUFragment* f = FindByID<TUFragment>(k.UDocument.get(), d.CursorIDEd);
  if (!f) {
    d.CursorClassLbl->clear();
    return;
  }
  // The class name is shown before the read-only test, so an ID can be looked up in a read-only
  // document too.
  d.CursorClassLbl->setText(f->ClassName());
  // A read-only document takes no caret.
  if (k.ReadOnly) return;
  Guarded("TDebugManager.SetCursor", [&] {
    // The selection is dropped before the caret is made, so the engine does not hold both. The
    // toolbar state is then taken from the new caret before the view is updated. A missing or
    // unreadable position counts as 0.
    k.USelection.reset();
    k.UCursorPos = TUEdit::CreateTUCursorPos(k.UDocument.get(), f, ClampIndex(f, Number(d.CursorPosEd).value_or(0)),
                                             cuCursorPos_Text);
    k.SetToolbarAtContext();
    k.UpdateVisuals();
  });
}

void TDebugManager::GetCursorClick() {
  TExtendedSetupDialog& d = *Dialog;
  const TUCursorPos* c = Kernel->UCursorPos.get();
  if (!c || !c->Fragment) {
    d.CursorIDEd->clear();
    d.CursorPosEd->clear();
    d.CursorClassLbl->clear();
    return;
  }
  // Fills the same two edits that SetCursorClick reads, so a caret fetched here can be set again
  // later.
  d.CursorIDEd->setText(Text(c->Fragment->ID));
  d.CursorPosEd->setText(QString::number(c->Index));
  d.CursorClassLbl->setText(c->Fragment->ClassName());
}

void TDebugManager::SetSelectionClick() {
  TExtendedSetupDialog& d = *Dialog;
  TPelkKernel& k = *Kernel;
  if (!k.UDocument) return;
  Guarded("TDebugManager.SetSelection", [&] {
    // Caret and selection are cleared before the lookups, so an ID that is not found leaves the
    // engine with neither.
    k.UCursorPos.reset();
    k.USelection.reset();
    // The selection is put together aside and handed to the engine only when both ends were found,
    // so the engine never holds a half-filled one from here.
    auto s = std::make_unique<TUSelection>();
    s->UDocument = k.UDocument.get();
    bool found = false;
    if (d.CellsRadio->isChecked()) {
      TUCell* a = FindByID<TUCell>(k.UDocument.get(), d.StartIDEd);
      TUCell* b = FindByID<TUCell>(k.UDocument.get(), d.EndIDEd);
      TUTable* table = nullptr;
      int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
      // Both cells of one table, the first above and left of the second.
      found = a && b && CellRange(a, b, table, r0, r1, c0, c1);
      if (found) {
        s->Kind = cuSelection_Cells;
        s->UpperLeftCell = a;
        s->LowerRightCell = b;
      }
    } else if (d.RangeRadio->isChecked()) {
      TUFragment* a = FindByID<TUFragment>(k.UDocument.get(), d.StartIDEd);
      TUFragment* b = FindByID<TUFragment>(k.UDocument.get(), d.EndIDEd);
      found = a && b;
      if (found) {
        s->Kind = cuSelection_Range;
        s->StartFragment = a;
        s->StartIndex = ClampIndex(a, Number(d.StartPosEd).value_or(0));
        s->EndFragment = b;
        s->EndIndex = ClampIndex(b, Number(d.EndPosEd).value_or(0));
      }
    }
    if (found) {
      const bool cells = s->Kind == cuSelection_Cells;
      d.StartClassLbl->setText(cells ? "TUCell" : s->StartFragment->ClassName());
      d.EndClassLbl->setText(cells ? "TUCell" : s->EndFragment->ClassName());
      // The move comes after the class labels are set, because s is empty from here on.
      k.USelection = std::move(s);
      k.SetToolbarAtContext();
    } else {
      d.StartClassLbl->clear();
      d.EndClassLbl->clear();
    }
    k.UpdateVisuals();
  });
}

void TDebugManager::GetSelectionClick() {
  TExtendedSetupDialog& d = *Dialog;
  const TUSelection* s = Kernel->USelection.get();
  // Gives the column first and then the row, both counted from 0: the third cell of the first row
  // reads "2,0". A cell that is not inside a row of a table gives an empty text.
  const auto cellText = [](const TUCell* Cell) {
    const auto* row = dynamic_cast<const TURow*>(Cell->Parent);
    const auto* table = row ? dynamic_cast<const TUTable*>(row->Parent) : nullptr;
    if (!row || !table) return QString();
    return QString("[i,j]: %1,%2").arg(row->Cells.IndexOf(Cell)).arg(table->Rows.IndexOf(row));
  };
  if (s && s->Kind == cuSelection_Range && s->StartFragment && s->EndFragment) {
    d.RangeRadio->setChecked(true);
    d.StartIDEd->setText(Text(s->StartFragment->ID));
    d.StartPosEd->setText(QString::number(s->StartIndex));
    d.StartClassLbl->setText(s->StartFragment->ClassName());
    d.EndIDEd->setText(Text(s->EndFragment->ID));
    d.EndPosEd->setText(QString::number(s->EndIndex));
    d.EndClassLbl->setText(s->EndFragment->ClassName());
  } else if (s && s->Kind == cuSelection_Cells && s->UpperLeftCell && s->LowerRightCell) {
    d.CellsRadio->setChecked(true);
    d.StartIDEd->setText(Text(s->UpperLeftCell->ID));
    d.StartPosEd->clear();
    d.StartClassLbl->setText(cellText(s->UpperLeftCell));
    d.EndIDEd->setText(Text(s->LowerRightCell->ID));
    d.EndPosEd->clear();
    d.EndClassLbl->setText(cellText(s->LowerRightCell));
  } else {
    // With no selection, or one that lacks an end, the fields and the choice of kind are cleared,
    // so the panel does not show an old selection as the current one.
    for (QLineEdit* e : {d.StartIDEd, d.StartPosEd, d.EndIDEd, d.EndPosEd}) e->clear();
    d.StartClassLbl->clear();
    d.EndClassLbl->clear();
    d.ClearKind();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's entry points

void TPelkKernel::SetDeveloperMode(bool Value) {
  DeveloperMode = Value;
  // A change of mode forgets a half-finished click sequence and an armed key mode. Switching off
  // also closes the panel, by way of Hide.
  DebugClickCount = 0;
  DebugKeyMode = false;
  if (!Value && DebugManager) DebugManager->Hide();
}

bool TPelkKernel::ActivateDebugForm(int X, int Y) {
  if (!DeveloperMode || !DebugManager) return false;
  if (!VDocument || !MainPaint) {
    DebugClickCount = 0;
    return false;
  }
  // The panel opens after three clicks in the top left corner followed by three in the top right
  // one. The first three count to 1, 2, 3 and the next three to 4, 5, 6; in a box 200 wide the
  // right corner starts at X = 194. A fourth click on the left, a click on the right too early, or
  // one elsewhere sets the count back to 0.
  if (X <= 6 && Y <= 6)
    DebugClickCount = DebugClickCount < 3 ? DebugClickCount + 1 : 0;
  else if (X > MainPaint->Width - 7 && Y < 7)
    DebugClickCount = DebugClickCount >= 3 && DebugClickCount <= 5 ? DebugClickCount + 1 : 0;
  else
    DebugClickCount = 0;
  if (DebugClickCount < 6) return false;
  // The count starts over, so the next opening takes all six clicks again. Only the click that
  // opens the panel returns true.
  DebugClickCount = 0;
  DebugManager->Show();
  return true;
}

void TPelkKernel::SetDebugDrawContainerFrames(bool Value) {
  // The flag lives in the layout and not in the engine, so without a layout the value is dropped.
  // This setter and the three after it do not redraw.
  if (VDocument) VDocument->DebugDrawContainerFrames = Value;
}
void TPelkKernel::SetDebugDrawNonContainerFrames(bool Value) {
  if (VDocument) VDocument->DebugDrawNonContainerFrames = Value;
}
void TPelkKernel::SetDebugDrawContentsLinks(bool Value) {
  if (VDocument) VDocument->DebugDrawContentsLinks = Value;
}
void TPelkKernel::SetDebugDrawCarets(bool Value) {
  if (VDocument) VDocument->DebugDrawCarets = Value;
}

bool TPelkKernel::DebugKeyDown(platform::TKeyWord& Key, platform::TShiftState Shift) {
  using namespace platform;
  // Cleared at each key press, so the flag speaks only for the latest key.
  KeyHandledByDebug = false;
  if (!DeveloperMode) {
    DebugKeyMode = false;
    return false;
  }
  const bool anyModifier = Shift.Contains(ssShift) || Shift.Contains(ssAlt) || Shift.Contains(ssCtrl);
  if (!DebugKeyMode) {
    // Shift+Alt+Ctrl+Backspace arms the mode, and only the key press after it is looked at as a
    // developer key. The arming key is consumed: Key becomes VK_NONE and the result is true.
    if (Key != VK_BACK || !Shift.Contains(ssShift) || !Shift.Contains(ssAlt) || !Shift.Contains(ssCtrl)) return false;
    DebugKeyMode = true;
    Key = VK_NONE;
    KeyHandledByDebug = true;
    return true;
  }
  // Any key ends the mode; a developer key does its action and nothing else, another goes on as usual.
  DebugKeyMode = false;
  // A key pressed with a modifier ends the mode and is swallowed without any action, so the
  // modifiers must be released before the developer key is pressed.
  if (anyModifier) {
    Key = VK_NONE;
    KeyHandledByDebug = true;
    return true;
  }
  // Page Up exports the document, Page Down opens the panel and Home dumps the layout. Any other
  // key returns false with Key unchanged, so the caller can handle it normally.
  if (Key != VK_PRIOR && Key != VK_NEXT && Key != VK_HOME) return false;
  try {
    if (Key == VK_PRIOR) {
      if (ExecuteSelectFileDialog("Filename to save UDocument", DefaultDebugFileName("Document.sgm")) == IDOK &&
          UDocument)
        ExportTo(SelectedFile, 0, "");
    } else if (Key == VK_NEXT) {
      if (DebugManager) DebugManager->Show();
    } else if (ExecuteSelectFileDialog("Filename to save VDocument", DefaultDebugFileName("Document.plix")) == IDOK &&
               VDocument) {
      VDocument->DumpToFile(SelectedFile);
    }
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.DebugKeyDown");
  }
  // Reached also after a cancelled file dialog or a caught exception: a developer key is consumed
  // whether or not its action succeeded.
  Key = VK_NONE;
  KeyHandledByDebug = true;
  return true;
}

void TPelkKernel::DebugMouseMove(int X, int Y, const TVPointInfo& Info) {
  // Mouse moves are frequent, so nothing is computed or written unless the panel is open.
  if (!DeveloperMode || !DebugManager || !DebugManager->Shown) return;
  // The point's fields follow the mouse only while this box is checked, so they can be held still
  // for reading; the absolute coordinates below are updated either way.
  if (DebugManager->Dialog->UpdateValuesCheckBox->isChecked()) DebugManager->UpdatePointInfo(Info);
  DebugManager->UpdateAbsCoords(X, Y);
}
