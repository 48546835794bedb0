/*
 * Holds one open document together with the objects built around it: editing object, registries of
 * pictures and embedded controls, visual document and layout builder. The constructor prepares
 * what outlives a document (default styles, icons, timers); Open then builds the rest in order of
 * dependency, and CloseLocal takes it down again, also when Open fails halfway. Saving and the
 * change test share a serialised snapshot, which also sets the flag of the document's own entry in
 * the used-files list. The toolbar methods report a state to the host and carry settled values
 * into the default paragraph and run.
 */
#include "PelkKernels.h"
#include "PelkKernels_Exports.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "ObservedExceptions.h"
#include "PelkKernels_CommonUtils.h"
#include "PelkKernels_Debug.h"
#include "Platform_Paths.h"
#include "Platform_Text.h"

namespace {

const char* const kUnit = "PelkKernels";

// Makes the name absolute, so a later change of the current directory does not redirect a save.
// Normalising is purely lexical ("/d/x/../a.sgm" becomes "/d/a.sgm") and the file need not exist;
// on an error the name comes back as given.
std::string ExpandFileName(const std::string& Name) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(platform::ToFsPath(Name), ec);
  return ec ? Name : platform::FromFsPath(full.lexically_normal());
}

// The upper-case file name part of a stored name or path.
std::string UsedFileKey(const std::string& Name) { return platform::UpperCase(platform::ExtractFileName(Name)); }

// Nil for nil and for objects of other classes, so callers must test the result.
TUFile* FileOfObject(TUObject* Obj) { return dynamic_cast<TUFile*>(Obj); }

// StoreUDocument and CompareUDocumentChanged must both take the kind from here, because their
// bytes are compared directly. A mode of 0 is turned away by both before they get this far.
TKelmFormatKind SnapshotKind(int CompareDocChange) {
  return CompareDocChange == 1 ? cuKelmFormat_ZSG : cuKelmFormat_Kelm;
}

}  // namespace

// One shared object for the whole process, made on the first call. The static keeps ownership, so
// callers must not free the pointer.
TUObject* TPelkKernel::NoActiveCellMarker() {
  static TUPtr<TUObject> marker = [] {
    TUPtr<TUObject> m = TUObject::CreateDefault();
    m->ID = "---";
    return m;
  }();
  return marker.get();
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and destruction

TPelkKernel::TPelkKernel() {
  // Colours, then the remaining defaults (the member initialisers hold the others).
  BgColor = TColorToTUColor(platform::clWindow);
  GlassColor = TColorToTUColor(platform::clHighlight);
  PageBreakColor = TColorToTUColor(platform::clBlue);
  FieldBgColor = CreateTUColor(0, 0, 0);
  // Derived from GlassColor, so it has to follow that assignment.
  LightGlassColor = LightColor(GlassColor);
  RevisionColorActive = TColorToTUColor(platform::clBlue);
  RevisionColorNonActive = CreateTUColor(0, 0, 0);
  BorderColor = CreateTUColor(0, 0, 0);
  // A temporary TUInOut supplies the default path; Open later hands the kernel's value to the
  // TUInOut of each document.
  ClipboardPath = TUInOut().ClipboardPath;

  SpecialFontList = CommaTextToList("Symbol, Wingdings");
  AudioExtList = CommaTextToList("WAV, MP3");

  // Template values for paragraphs and runs. The DoChange methods below overwrite single fields as
  // the toolbar state settles.
  DefaultUParagraph = TUParagraph::CreateDefault();
  DefaultUParagraph->Margin[cuSide_Left] = LeftMargin;
  DefaultUParagraph->Margin[cuSide_Right] = RightMargin;
  DefaultUParagraph->Indent = TextIndent;
  DefaultUChars = TUChars::CreateDefault();
  DefaultUChars->Font = DefaultFontName;
  DefaultUChars->Size = DefaultFontSize;

  ResourceForm = std::make_unique<TResourceForm>();
  // Copies pixel by pixel into a bitmap of a known format, whatever format the resource picture
  // has. The attachment icons use ARGB32 to keep their transparency; the other two pictures have
  // no need of it.
  auto copy32 = [](const QImage& Picture, QImage::Format Format) {
    QImage bitmap(Picture.size(), Format);
    bitmap.fill(Format == QImage::Format_ARGB32 ? Qt::transparent : Qt::white);
    for (int y = 0; y < Picture.height(); ++y)
      for (int x = 0; x < Picture.width(); ++x) bitmap.setPixel(x, y, Picture.pixel(x, y));
    return bitmap;
  };
  DefaultBitmap = copy32(ResourceForm->DefaultBitmapImg, QImage::Format_RGB32);
  AnchorBitmap = copy32(ResourceForm->AnchorBitmapImg, QImage::Format_RGB32);
  for (const TResourceForm::TIconItem& item : ResourceForm->IconsLst) {
    const QImage& icon = ResourceForm->IconsImgs[static_cast<std::size_t>(item.ImageIndex)];
    AttachIcons.push_back({item.Caption, copy32(icon, QImage::Format_ARGB32)});
  }
  // A separate loop on purpose: AttachIconList stores the address of each bitmap, and a push_back
  // into AttachIcons could still move the elements. Anything that adds icons later has to rebuild
  // this list.
  for (const TAttachIcon& icon : AttachIcons) AttachIconList.emplace_back(icon.Key, &icon.Bitmap);
  ResourceForm->MinSize = MinSize;
  // 5. The resource form's command hooks; 6. the developer panel.
  ConnectResourceForm();
  DebugManager = std::make_unique<TDebugManager>(this);

  // The timers are only set up here. Open starts the caret timer, and only for an editable
  // document.
  CaretTimer.setSingleShot(false);
  CaretTimer.setInterval(CursorBlinkRate);
  QObject::connect(&CaretTimer, &QTimer::timeout, [this] { CursorTimer(); });
  KeyHandledByDebug = false;
  DebugKeyMode = false;

  ScrollTimer.setSingleShot(false);
  ScrollTimer.setInterval(MouseScrollRate);
  QObject::connect(&ScrollTimer, &QTimer::timeout, [this] { ScrollTimerTick(); });
  HintTimer.setSingleShot(false);
  HintTimer.setInterval(400);
  QObject::connect(&HintTimer, &QTimer::timeout, [this] { HintTimerTick(); });

  ClearMouseTargets();
  // Registration comes last, when the kernel is fully set up; the destructor undoes it first.
  RegisterExportEngine(this);
}

// Unregisters before the teardown begins, the reverse of the constructor. The timers are stopped
// here as well, because CloseLocal returns early when no document is open.
TPelkKernel::~TPelkKernel() {
  UnregisterExportEngine(this);
  CloseLocal();
  CaretTimer.stop();
  ScrollTimer.stop();
  HintTimer.stop();
}

void TPelkKernel::ClearMouseTargets() {
  LastTargets[0].clear();
  LastTargets[1].clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Opening and closing

void TPelkKernel::OpenLocal(const std::string& AFileName, const std::string& Path, bool AReadOnly,
                            const std::string& TargetID) {
  // Closing first means that a failed load leaves the kernel without a document. FileName is set
  // after the close, which would clear it, and before Open, which needs it for the used-files
  // list.
  CloseLocal();
  TUPtr<TUDocument> doc = TUInOut::LoadUDocumentFromFile(AFileName);
  FileName = ExpandFileName(AFileName);
  Open(std::move(doc), Path, AReadOnly, TargetID);
}

void TPelkKernel::OpenUDocument(const TUDocument* Doc, const std::string& Path, bool AReadOnly,
                                const std::string& TargetID) {
  // The kernel works on a clone, so the caller keeps Doc and does not see later edits. No file
  // name is set on this path, and SaveLocal does nothing while FileName is empty.
  CloseLocal();
  if (Doc) Open(CloneUObject(Doc), Path, AReadOnly, TargetID);
}

void TPelkKernel::Open(TUPtr<TUDocument> Doc, const std::string& Path, bool AReadOnly, const std::string& TargetID) {
  // 1. A shown document is closed first; nil only closes.
  if (UDocument || !Doc) {
    CloseLocal();
    if (!Doc) return;
  }
  // 2. The surfaces (the document handed in dies with Doc when the error leaves).
  const char* missing = !MainPaint      ? "MainPaint = nil"
                        : !MainPanel     ? "MainPanel = nil"
                        : !HorzScrollBar ? "HorzScrollBar = nil"
                        : !VertScrollBar ? "VertScrollBar = nil"
                                         : nullptr;
  // Checked before the document is installed. FileName has to be cleared here because OpenLocal
  // has already set it, and CloseLocal would return early without a document.
  if (missing) {
    FileName.clear();
    throw EObservedException("OEGeneral_InternalError", kUnit, "TPelkKernel.OpenLocal", {missing});
  }
  // 3.
  LastVertScrollBarWidth = -1;
  HighlightedCell = nullptr;
  ActiveCell = nullptr;
  UDocument = std::move(Doc);
  ReadOnly = AReadOnly;
  // Stays set until the open is complete; the catch block also lifts it, so a failed open does not
  // leave the keys blocked.
  BlockKeys = true;
  try {
    // 4. The snapshot is taken once the document is complete (below).
    UDocument->DocumentPath = Path;
    // 5.
    UInOut = std::make_unique<TUInOut>();
    UInOut->PixelsPerInch = PixelsPerInch;
    UInOut->ClipboardPath = ClipboardPath;
    // 6.
    UEdit = std::make_unique<TUEdit>();
    UEdit->UDocument = UDocument.get();
    // Objects inserted during editing take the same way into the registries as those found at
    // opening in step 11.
    UEdit->OnInsertUObject = [this](TUEdit* Edit, TUObject* Obj) { OnInsertHandler(Edit, Obj); };
    // Without a host handler the new revision is stored as it comes, as the editing object does with none.
    UEdit->OnAppendRevision = [this](const std::string& NewRevision, std::string& RevisionString) {
      if (OnAppendRevision)
        OnAppendRevision(NewRevision, RevisionString);
      else
        RevisionString = NewRevision;
    };
    // 7.
    ConnectResourceFormToDocument();
    // 8.
    std::vector<TUObject*> children = UDocument->Children();
    // Uses the descendants as loaded, before the content-reference tables are added in step 9.
    BuildUsedFilesList(children);
    // 9. Content-reference tables, then the descendants again.
    if (DBOnline && OnRequestPara) {
      // Loading the tables can change the descendants, so the list of pointers is read again for
      // the steps below.
      LoadConRefTables(children, false);
      children = UDocument->Children();
    }
    // 10.
    BitmapRegistry = std::make_unique<TBitmapRegistry>(UDocument.get(), MaxBitmapMem, DefaultBitmap);
    // Both registries must exist before step 11: OnInsertHandler silently passes over an object
    // while the registry for it is missing.
    OleRegistry = std::make_unique<TOleRegistry>(UDocument.get(), MainPanel->ControlParent());
    OleRegistry->ReadOnly = ReadOnly;
    OleRegistry->SetDrawScale(Scale_PPL);
    OleRegistry->OnWinControlCreate = [this](QObject* Sender, TUBlock* Block, bool RO, QWidget* Parent,
                                             QWidget*& Control, bool& ParentSet) {
      DoWinControlCreate(Sender, Block, RO, Parent, Control, ParentSet);
    };
    OleRegistry->OnWinControlRelease = [this](QObject* Sender, TUBlock* Block, QWidget* Control) {
      DoWinControlRelease(Sender, Block, Control);
    };
    OleRegistry->OnWinControlChanged = [this](QObject* Sender, TUBlock* Block, QWidget* Control) {
      DoWinControlChanged(Sender, Block, Control);
    };
    OleRegistry->OnWinControlGetAutoSize = [this](QObject* Sender, TUBlock* Block, QWidget* Control, double& W,
                                                  double& H) { DoWinControlGetAutoSize(Sender, Block, Control, W, H); };
    OleRegistry->OnWinControlSetDrawScale = [this](QObject* Sender, TUBlock* Block, QWidget* Control, double S) {
      DoWinControlSetDrawScale(Sender, Block, Control, S);
    };
    OleRegistry->OnWinControlRefresh = [this](QObject* Sender, TUBlock* Block, QWidget* Control) {
      DoWinControlRefresh(Sender, Block, Control);
    };
    // 11. The auto-start attachments are activated once the open is over (PostAutoStart).
    std::vector<TUAttach*> autoStart;
    // One pass does three jobs: runs without a font get the default one, pictures and embedded
    // objects are registered, and auto-start attachments are collected, the last in read-only mode
    // only.
    for (TUObject* obj : children) {
      if (auto* chars = dynamic_cast<TUChars*>(obj); chars && chars->Font.empty()) chars->Font = DefaultFontName;
      OnInsertHandler(UEdit.get(), obj);
      if (auto* attach = dynamic_cast<TUAttach*>(obj); ReadOnly && attach && attach->AutoStart)
        autoStart.push_back(attach);
    }
    // 12.
    if (ReadOnly) {
      DisableToolbarForReadOnly();
    } else {
      // Only an editable document gets a cursor; in read-only mode UCursorPos stays nil.
      UCursorPos = TUEdit::CreateTUCursorPos(UDocument.get(), nullptr, 0, cuCursorPos_Text);
      // The caret needs a fragment to stand in, so an empty document gets one paragraph with the
      // kernel's default indent and margins.
      if (UDocument->Parts.empty()) {
        TUPtr<TUParagraph> para = TUParagraph::CreateDefault();
        para->ID = UDocument->NewID();
        para->Indent = TextIndent;
        para->Margin[cuSide_Left] = LeftMargin;
        para->Margin[cuSide_Right] = RightMargin;
        UDocument->AddTo(UDocument->Parts, std::move(para));
      }
      auto* first = dynamic_cast<TUParagraph*>(UDocument->Parts.First());
      // An editable document has to begin with a paragraph. The error runs through the catch block
      // below, which closes everything again.
      if (!first)
        throw EObservedException("OEGeneral_InternalError", kUnit, "TPelkKernel.OpenLocal",
                                 {"first part is no paragraph"});
      // A paragraph without fragments, such as the one just added, gets an end-of-paragraph run.
      // It was not there during the pass of step 11 and is therefore announced separately.
      if (first->Fragments.empty()) {
        TUPtr<TUChars> eop = TUEdit::CreateDefaultEOP(UDocument->NewID(), DefaultFontSize, DefaultFontName);
        TUChars* added = first->AddTo(first->Fragments, std::move(eop));
        OnInsertHandler(UEdit.get(), added);
      }
      UCursorPos->Fragment = first->Fragments.First();
      UCursorPos->Index = 0;
      // Comes after the cursor has been placed, since the toolbar follows the context at the
      // cursor.
      SetToolbarAtContext();
    }
    // 4. The change-test snapshot of the document as it is shown.
    StoreUDocument();
    // 13.
    MainPanel->Enabled = true;
    MainPanel->OnCanResize = [this](TPelkSender Sender, int& W, int& H, bool& Resize) {
      PanelCanResize(Sender, W, H, Resize);
    };
    MainPanel->OnResize = [this](TPelkSender Sender) { PanelResize(Sender); };
    MainPanel->Changed();
    MainPaint->OnPaint = [this](TPelkSender Sender) { PaintPaint(Sender); };
    MainPaint->Changed();
    DragAccept = -1;
    // 14.
    VDocument = std::make_unique<TVDocument>();
    // Plain settings are copied once here, so changing a kernel field later does not reach the
    // open view by itself. The registries and the anchor picture are passed as pointers and remain
    // the kernel's.
    VDocument->BgColor = BgColor;
    VDocument->FieldBgColor = FieldBgColor;
    VDocument->CaptureWidth = CaptureWidth;
    VDocument->DrawFrames = DrawFrames;
    VDocument->DrawSpaces = DrawSpaces;
    VDocument->DrawEOPs = DrawEOPs;
    VDocument->DrawAnchors = DrawAnchors;
    VDocument->AnchorPicture = &AnchorBitmap;
    VDocument->SpaceChar = SpaceChar;
    VDocument->EOPChar = EOPChar;
    VDocument->NbspChar = NbspChar;
    VDocument->FontCharSet = FontCharSet;
    VDocument->OleRegistry = OleRegistry.get();
    VDocument->BitmapRegistry = BitmapRegistry.get();
    VDocument->Scale_PPL = Scale_PPL;
    VDocument->RevisionDrawActive = RevisionDrawActive;
    VDocument->RevisionDrawNonActive = RevisionDrawNonActive;
    VDocument->RevisionActive = RevisionActive;
    VDocument->RevisionColorActive = RevisionColorActive;
    VDocument->RevisionColorNonActive = RevisionColorNonActive;
    VDocument->RevisionLineOffset = RevisionLineOffset;
    VDocument->RevisionLineWidth = RevisionLineWidth;
    VDocument->ResizeView(MainPaint->Width, MainPaint->Height);
    VDocument->AttachFontSize = AttachFontSize;
    VDocument->AttachFontName = AttachFontName;
    VDocument->DrawSourceBackground = DrawSourceBackground;
    VDocument->OnOleDrawToCanvas = [this](TUBlock* Block, QWidget* Control, platform::TCanvas* Canvas, int X, int Y,
                                          int W, int H, double S, bool& Drawn) {
      DoOleDrawToCanvas(Block, Control, Canvas, X, Y, W, H, S, Drawn);
    };
    // 15.
    PlixBuilder = std::make_unique<TPlixBuilder>();
    // The builder borrows the objects of steps 10 and 14, so it can only be wired after them and
    // before GlobalBuild.
    PlixBuilder->VDocument = VDocument.get();
    PlixBuilder->UDocument = UDocument.get();
    PlixBuilder->BitmapRegistry = BitmapRegistry.get();
    PlixBuilder->OleRegistry = OleRegistry.get();
    PlixBuilder->AttachIcons = &AttachIconList;
    PlixBuilder->MainTopMargin = MainTopMargin;
    PlixBuilder->MainBottomMargin = MainBottomMargin;
    PlixBuilder->MainLeftMargin = MainLeftMargin;
    PlixBuilder->MainRightMargin = MainRightMargin;
    PlixBuilder->MinSize = MinSize;
    PlixBuilder->AttachFontName = AttachFontName;
    PlixBuilder->AttachFontSize = AttachFontSize;
    PlixBuilder->DrawAttachName = DrawAttachName;
    // Without a host handler the list stays as the builder passed it.
    PlixBuilder->OnParseRevisionString = [this](const std::string& Text, std::vector<std::string>& List) {
      if (OnParseRevisionString) OnParseRevisionString(Text, List);
    };
    PlixBuilder->OnDestroyEx = [this](TUObject* Obj) { DoDestroyEx(Obj); };
    PlixBuilder->OnCalculateNewBlockSize = [this](TPlixBuilder*, TUBlock* Block, QWidget* Control, double& W,
                                                  double& H, bool HeightDerived) {
      DoCalculateNewBlockSize(Block, Control, W, H, HeightDerived);
    };
    PlixBuilder->OnProcessResize = [this](TPlixBuilder*, TUBlock* Block, QWidget* Control, double S, double& W,
                                          double& H) { DoProcessResize(Block, Control, S, W, H); };
    PlixBuilder->OnGetLogicalSize = [this](TPlixBuilder*, TUBlock* Block, QWidget* Control, double& W, double& H) {
      DoGetLogicalSize(Block, Control, W, H);
    };
    // 16. The first build reports nothing: OnCommonBuild is set at the end.
    GlobalBuild();
    // 17. Scroll origin.
    VDocument->XPos = 0;
    VDocument->YPos = 0;
    // A target counts only in read-only mode. An ID that is not found leaves the view at the top
    // without a selection.
    if (ReadOnly && !TargetID.empty()) {
      TUObject* target = nullptr;
      for (TUObject* obj : children)
        if (obj->ID == TargetID) {
          target = obj;
          break;
        }
      // Scrolls to the block that contains the first fragment and selects up to the start of the
      // last fragment, as EndIndex is 0. CloseLocal can turn this selection back into the same
      // paragraph ID.
      if (auto* para = dynamic_cast<TUParagraph*>(target); para && !para->Fragments.empty()) {
        if (TVBlock* block = FirstVBlock(para->Fragments.First()); block && block->Parent)
          VDocument->YPos = FindVBlockY(block->Parent);
        USelection = std::make_unique<TUSelection>();
        USelection->UDocument = UDocument.get();
        USelection->Kind = cuSelection_Range;
        USelection->StartFragment = para->Fragments.First();
        USelection->StartIndex = 0;
        USelection->EndFragment = para->Fragments.Last();
        USelection->EndIndex = 0;
      } else if (auto* cell = dynamic_cast<TUCell*>(target)) {
        // A cell target becomes a cell selection whose two corners are the same cell.
        if (TVBlock* block = FirstVBlock(cell)) VDocument->YPos = FindVBlockY(block);
        USelection = std::make_unique<TUSelection>();
        USelection->UDocument = UDocument.get();
        USelection->Kind = cuSelection_Cells;
        USelection->UpperLeftCell = cell;
        USelection->LowerRightCell = cell;
      }
    }
    const double targetY = VDocument->YPos;
    // 18.
    MouseState = 0;
    LastMouseX = -1;
    LastMouseY = -1;
    AttachScrollBarHandlers(HorzScrollBar, true);
    AttachScrollBarHandlers(VertScrollBar, true);
    // 19.
    if (ReadOnly) {
      CaretVisible = false;
    } else {
      CaretVisible = true;
      // With FreezeCursor the caret is shown but does not blink, because the timer is never
      // started here.
      if (!FreezeCursor) CaretTimer.start(CursorBlinkRate);
    }
    HasFocus = true;
    RememberedX = 0.0;
    UpdateRememberedX = true;
    // 20. The bars are fitted first; the target's position is then put on the vertical bar (fitting reads the
    // bar's old position, which would otherwise lose it).
    UpdateVisuals();
    if (VDocument) {
      // Converts document units to whole pixels, rounding halves up: scale 1.5 and position 101
      // give 151.5, and Floor(152.0) is 152.
      VertScrollBar->SetPosition(Floor(VDocument->Scale_PPL * targetY + 0.5));
      VertScrollBar->Changed();
      HorzScrollBar->SetPosition(0);
      HorzScrollBar->Changed();
    }
    // 21.
    BlockKeys = false;
    ScrollTimer.stop();
    PlixBuilder->OnCommonBuild = [this](TPlixBuilder*, TUModificationKind Kind) { DoCommonBuild(Kind); };
    ClearMouseTargets();
    Highlights = std::make_unique<std::vector<std::unique_ptr<TUHighlight>>>();
    HintSource.clear();
    HintSourceType.clear();
    // Has to come before PostAutoStart, which captures the number as the mark of this open.
    ++OpenSerial;
    if (!autoStart.empty()) PostAutoStart(std::move(autoStart));
  } catch (...) {
    // Whatever step failed, the kernel returns to the closed state and the caller still gets the
    // error. CloseLocal therefore has to cope with objects that were not made yet.
    BlockKeys = false;
    CloseLocal();
    throw;
  }
}

void TPelkKernel::PostAutoStart(std::vector<TUAttach*> Attaches) {
  // The caret timer dies with the kernel, so a kernel freed before the call drops it too.
  QTimer::singleShot(0, &CaretTimer, [this, serial = OpenSerial, attaches = std::move(Attaches)] {
    for (TUAttach* attach : attaches) {
      // Tested before each attachment, because activating one may close or replace the document
      // and free the remaining ones. Example: posted with serial 5, the first activation closes
      // the document, CloseLocal makes it 6, and the second pointer is not touched.
      if (serial != OpenSerial || !UDocument) return;
      GuardedCall(kUnit, "TPelkKernel.PopupActivateAttach", [&] { PopupActivateAttach(this, attach); });
    }
  });
}

// Takes the open document down and returns the ID of the selected paragraph or cell, which can
// serve as TargetID for a later open; "" without a document or a selection. The order matters:
// read the selection, detach the surfaces, then free the objects.
std::string TPelkKernel::CloseLocal() {
  // 1.
  HintDisable();
  if (!UDocument) return {};
  // Makes a pending auto-start call drop its attachments, which are about to be freed.
  ++OpenSerial;
  // 2.
  CaretTimer.stop();
  ScrollTimer.stop();
  std::string result;
  // Read while the document still lives: the selection only points into it. For a range the result
  // is the ID of the parent of its first fragment.
  if (USelection && USelection->Kind == cuSelection_Range && USelection->StartFragment &&
      USelection->StartFragment->Parent)
    result = USelection->StartFragment->Parent->ID;
  else if (USelection && USelection->Kind == cuSelection_Cells && USelection->UpperLeftCell)
    result = USelection->UpperLeftCell->ID;
  // 3.
  if (OleRegistry)
    for (const QPointer<QWidget>& control : OleRegistry->Controls)
      if (control) control->hide();
  // 4. Both bars also go back to position 0: the next document never opens where this one was scrolled.
  if (MainPanel) {
    // The handlers are removed before the document is freed, so a late resize or paint cannot
    // reach objects that are gone.
    MainPanel->Enabled = false;
    MainPanel->OnCanResize = nullptr;
    MainPanel->OnResize = nullptr;
    MainPanel->Color = platform::clBtnFace;
    MainPanel->Changed();
  }
  if (MainPaint) {
    MainPaint->OnPaint = nullptr;
    MainPaint->Color = platform::clBtnFace;
    MainPaint->Changed();
  }
  for (TPelkScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
    if (!bar) continue;
    bar->Enabled = false;
    // Both handlers are cleared before SetPosition, so moving the bar back to its start does not
    // scroll the closing document.
    bar->OnChange = nullptr;
    bar->OnScroll = nullptr;
    bar->SetPosition(bar->Min());
    bar->Changed();
  }
  // 5.
  SetHighlightedCell(nullptr);
  ActiveCell = nullptr;
  // 6.
  if (OnResizeHook) {
    // The bars are hidden and shrunk only if the host has a resize hook, which is then called to
    // lay out its surfaces anew.
    for (TPelkScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
      if (!bar) continue;
      bar->Visible = false;
      bar->Size = 0;
      bar->Changed();
    }
    OnResizeHook();
  }
  // 7.
  if (MainPaint) MainPaint->Refresh();
  FileName.clear();
  ClearHighlights(cuClear_Rebuild);
  // 8. The document goes first: while its objects die their release hooks still find the registries.
  Highlights.reset();
  UDocument.reset();
  UEdit.reset();
  UInOut.reset();
  UCursorPos.reset();
  USelection.reset();
  BitmapRegistry.reset();
  OleRegistry.reset();
  PlixBuilder.reset();
  VDocument.reset();
  DocumentSnapshot.reset();
  // The resource form lives as long as the kernel and holds plain pointers to the freed objects,
  // so each is set to nil.
  ResourceForm->UEdit = nullptr;
  ResourceForm->UInOut = nullptr;
  ResourceForm->UCursorPos = nullptr;
  ResourceForm->USelection = nullptr;
  ResourceForm->Target = nullptr;
  ResourceForm->Cell1 = ResourceForm->Cell2 = nullptr;
  // 9.
  UsedFiles.clear();
  PageLayoutMode = false;
  HBreaks.clear();
  VBreaks.clear();
  return result;
}

// At most one cell is watched. The release hook is taken off the old cell and put on the new one,
// so the pointer is cleared if the cell dies while highlighted. Calling it again with the same
// cell changes nothing.
void TPelkKernel::SetHighlightedCell(TUObject* Cell) {
  if (HighlightedCell == Cell) return;
  if (HighlightedCell) HighlightedCell->OnRelease = nullptr;
  HighlightedCell = Cell;
  if (Cell) Cell->OnRelease = [this](TUObject* Obj) { DoDestroyHighlightedCell(Obj); };
}

// The comparison keeps the release of some other object from clearing a newer highlight.
void TPelkKernel::DoDestroyHighlightedCell(TUObject* Obj) {
  if (HighlightedCell == Obj) HighlightedCell = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Saving and exporting

void TPelkKernel::SaveLocal(int Format, bool ResetModified) {
  // Quietly does nothing without a document, in read-only mode, or for a document that did not
  // come from a file.
  if (!UDocument || ReadOnly || FileName.empty()) return;
  if (Format == -1) Format = DefaultFormat;
  const char* ext = nullptr;
  TKelmFormatKind kind = cuKelmFormat_SGM;
  switch (Format) {
    case 0: ext = ".sgm", kind = cuKelmFormat_SGM; break;
    case 1: ext = ".zsg", kind = cuKelmFormat_ZSG; break;
    case 2: ext = ".kelm", kind = cuKelmFormat_Kelm; break;
    // An unknown format returns before anything is written.
    default: return;
  }
  // The format decides the extension. Example: "a.sgm" saved with format 2 writes "a.kelm",
  // removes "a.sgm", and FileName becomes "a.kelm".
  const std::string target = platform::ChangeFileExt(FileName, ext);
  TUInOut::SaveUDocumentToFile(*UDocument, target, kind);
  // The snapshot follows the file only once it is written.
  StoreUDocument();
  // The old file goes only after the new one is written: if saving throws, the old file, the
  // snapshot and FileName are still as they were. The error_code forms keep a failed removal from
  // throwing.
  if (target != FileName) {
    const std::filesystem::path oldPath = platform::ToFsPath(FileName), newPath = platform::ToFsPath(target);
    std::error_code ec;
    // An old name that reaches the very file just written (a link, the same file in another spelling) stays.
    if (!std::filesystem::equivalent(oldPath, newPath, ec)) std::filesystem::remove(oldPath, ec);
    FileName = target;
  }
  if (ResetModified) ResetFileModifiedFlag();
}

// Writes a copy elsewhere: FileName, the snapshot and the used-files flags stay as they are, and
// read-only documents can be exported too. It knows two formats more than SaveLocal, and Title is
// passed on for HTML only.
void TPelkKernel::ExportTo(const std::string& AFileName, int Format, const std::string& Title) {
  if (!UDocument) return;
  if (Format == -1) Format = DefaultFormat;
  TUFormatKind kind;
  switch (Format) {
    case 0: kind = cuFormat_SGM; break;
    case 1: kind = cuFormat_ZSG; break;
    case 2: kind = cuFormat_Kelm; break;
    case 3: kind = cuFormat_HTM; break;
    case 4: kind = cuFormat_TXT; break;
    default: return;
  }
  UInOut->ExportUDocumentToFile(*UDocument, AFileName, kind, kind == cuFormat_HTM ? Title : std::string());
}

// The caller owns the copy and can change it without touching the shown document.
TUPtr<TUDocument> TPelkKernel::UDocumentClone() const { return CloneUObject(UDocument.get()); }

// ---------------------------------------------------------------------------------------------------------------
// Change test and used files

void TPelkKernel::SetCompareDocChange(int Value) {
  // Ignored while a document is open: the snapshot was written in the kind of the old mode, and
  // bytes of two different kinds would never compare as equal.
  if (!UDocument) CompareDocChange = Value;
}

void TPelkKernel::StoreUDocument() {
  if (!UDocument || CompareDocChange == 0 || ReadOnly) return;
  // Written to a separate stream and moved in at the end, so a failed save keeps the previous
  // snapshot. Open calls this after adding default fonts and the first paragraph, so these
  // additions do not count as changes.
  auto snapshot = std::make_unique<platform::TMemoryStream>();
  UDocument->SaveToStream(*snapshot, SnapshotKind(CompareDocChange));
  DocumentSnapshot = std::move(snapshot);
}

bool TPelkKernel::CompareUDocumentChanged() {
  if (!UDocument || ReadOnly) return false;
  // Without a mode or a snapshot there is nothing to compare with, and the document counts as
  // changed.
  if (CompareDocChange == 0 || !DocumentSnapshot) return true;
  // Serialises the whole document on each call, which costs time with large ones. Since bytes are
  // compared, an edit that is taken back exactly counts as no change.
  platform::TMemoryStream now;
  UDocument->SaveToStream(now, SnapshotKind(CompareDocChange));
  return now.Bytes() != DocumentSnapshot->Bytes();
}

// Starts the list afresh with flags 0. The document's own file comes first, and names are compared
// by their upper-case key, so "a.png" and "A.PNG" make one entry. Files inside content references
// are left out.
void TPelkKernel::BuildUsedFilesList(const std::vector<TUObject*>& Children) {
  UsedFiles.clear();
  if (!FileName.empty()) UsedFiles.push_back({UsedFileKey(FileName), 0});
  for (TUObject* obj : Children) {
    TUFile* file = FileOfObject(obj);
    if (!file || file->Name.empty() || TUEdit::IsConRefChild(file)) continue;
    const std::string key = UsedFileKey(file->Name);
    if (std::none_of(UsedFiles.begin(), UsedFiles.end(), [&](const TUsedFile& f) { return f.Name == key; }))
      UsedFiles.push_back({key, 0});
  }
}

const std::vector<TUsedFile>& TPelkKernel::UsedFilesList() {
  if (!UDocument) return UsedFiles;
  for (TUObject* obj : UDocument->Children()) {
    TUFile* file = FileOfObject(obj);
    if (!file || file->Name.empty() || TUEdit::IsConRefChild(file)) continue;
    const std::string key = UsedFileKey(file->Name);
    auto it = std::find_if(UsedFiles.begin(), UsedFiles.end(), [&](const TUsedFile& f) { return f.Name == key; });
    if (it == UsedFiles.end())
      UsedFiles.push_back({key, UsedFilesChanged | UsedFilesSeen});
    else
      it->Flags |= UsedFilesSeen;
  }
  // Goes backwards so that erasing an entry does not shift the ones still to be visited. The seen
  // mark is removed again, ready for the next call.
  for (int i = static_cast<int>(UsedFiles.size()) - 1; i >= 0; --i) {
    TUsedFile& entry = UsedFiles[static_cast<std::size_t>(i)];
    if (entry.Flags & UsedFilesSeen)
      entry.Flags &= ~UsedFilesSeen;
    else
      UsedFiles.erase(UsedFiles.begin() + i);
  }
  // The sweep drops the document's own entry unless some object names the same file, so it is
  // added again here. Its flag comes from the change test, not from the old entry.
  if (!FileName.empty()) {
    const std::string own = UsedFileKey(FileName);
    const int flags = CompareUDocumentChanged() ? UsedFilesChanged : 0;
    auto it = std::find_if(UsedFiles.begin(), UsedFiles.end(), [&](const TUsedFile& f) { return f.Name == own; });
    if (it == UsedFiles.end())
      UsedFiles.push_back({own, flags});
    else
      it->Flags = flags;
  }
  return UsedFiles;
}

// Entries stay in the list; only their flags are cleared.
void TPelkKernel::ResetFileModifiedFlag() {
  for (TUsedFile& entry : UsedFiles) entry.Flags = 0;
}

// Marks a file as changed, adding it if needed. An entry for a file that no object refers to lasts
// only until the next UsedFilesList sweep.
void TPelkKernel::SetFileUsed(const std::string& AFileName) {
  if (AFileName.empty()) return;
  const std::string key = UsedFileKey(AFileName);
  auto it = std::find_if(UsedFiles.begin(), UsedFiles.end(), [&](const TUsedFile& f) { return f.Name == key; });
  if (it == UsedFiles.end())
    UsedFiles.push_back({key, UsedFilesChanged});
  else
    it->Flags = UsedFilesChanged;
}

// The sender is dropped: the host gets nil in its place.
void TPelkKernel::DoNeedToBackup(TPelkSender, const std::string& ActionType) {
  if (OnNeedToBackup) OnNeedToBackup(nullptr, ActionType);
}

// Sorts a new object into the registry that serves it; other objects need none. The static_cast
// relies on the five tested classes deriving from TUBlock, which a class added to the condition
// must do as well.
void TPelkKernel::OnInsertHandler(TUEdit*, TUObject* UObject) {
  if (auto* image = dynamic_cast<TUImage*>(UObject)) {
    if (BitmapRegistry) BitmapRegistry->Add(image);
  } else if (dynamic_cast<TUACIS*>(UObject) || dynamic_cast<TUVRML*>(UObject) || dynamic_cast<TUVideo*>(UObject) ||
             dynamic_cast<TUEquation*>(UObject) || dynamic_cast<TUControl*>(UObject)) {
    if (OleRegistry) OleRegistry->Add(static_cast<TUBlock*>(UObject));
  }
}

void TPelkKernel::DoCommonBuild(TUModificationKind Kind) {
  // A build (a key while the button is held) may free what a mouse drag holds on to: the drag ends.
  if (MouseState == pkMouse_SelRange || MouseState == pkMouse_SelCells || MouseState == pkMouse_DragAbs ||
      MouseState == pkMouse_DragCols) {
    // The drag state is reset as a whole, because the matrix, block, area, column and table belong
    // to the interrupted drag.
    MouseState = pkMouse_None;
    SelCellsMatrix.clear();
    DragAbsBlock = DragAbsArea = nullptr;
    DragCol = nullptr;
    DragColTable = nullptr;
  }
  // The host hears of the change before the highlights are cleared. It gets the kind as a number,
  // not as the enumeration.
  if (OnDocumentChanged) OnDocumentChanged(ModificationKindToInt(Kind));
  ClearHighlights(cuClear_Rebuild);
}

// Revision intervals point at their paragraph, so those of a dying paragraph are removed before
// anything can follow the pointer. The loop tests i before lowering it, which suits an unsigned
// index: for three entries it visits 2, 1, 0 and stops.
void TPelkKernel::DoDestroyEx(TUObject* Obj) {
  if (!dynamic_cast<TUParagraph*>(Obj) || !VDocument || !VDocument->RevisionIntervals) return;
  std::vector<PVRevisionInterval>& list = *VDocument->RevisionIntervals;
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i] && list[i]->Paragraph == Obj) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---------------------------------------------------------------------------------------------------------------
// Toolbar state

void TPelkKernel::DoChangeFontStyle() {
  // The pattern of the methods below: the host is told in any case, then the default takes the
  // value only if it is enabled and defined. An undefined value, as with a mixed selection, thus
  // leaves the default alone. As t is a reference, a change the host makes to Toolbar in its
  // handler counts too.
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeFontStyle) OnChangeFontStyle(this, t.FontStyleEnabled, t.FontStyleDefined, t.FontStyle);
  if (t.FontStyleEnabled && t.FontStyleDefined) DefaultUChars->Style = t.FontStyle;
}
void TPelkKernel::DoChangeParaStyle() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeParaStyle) OnChangeParaStyle(this, t.ParaStyleEnabled, t.ParaStyleDefined, t.ParaStyle);
  if (t.ParaStyleEnabled && t.ParaStyleDefined) DefaultUParagraph->Style = t.ParaStyle;
}
void TPelkKernel::DoChangeRevision() {
  // The revision is kept with the paragraph defaults, not with the run defaults.
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeRevision) OnChangeRevision(this, t.RevisionEnabled, t.RevisionDefined, t.Revision);
  if (t.RevisionEnabled && t.RevisionDefined) DefaultUParagraph->Revision = t.Revision;
}
void TPelkKernel::DoChangeCreateTable() {
  // Reports only whether the command is available; there is no value to carry into a default.
  if (OnChangeCreateTable) OnChangeCreateTable(this, Toolbar.CreateTableEnabled);
}
void TPelkKernel::DoChangeHAlign() {
  // The host receives an index, while the default keeps the enumeration value.
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeHAlign) OnChangeHAlign(this, t.HAlignEnabled, t.HAlignDefined, TUHAlignTypeToIndex(t.HAlign));
  if (t.HAlignEnabled && t.HAlignDefined) DefaultUParagraph->HAlign = t.HAlign;
}
void TPelkKernel::DoChangeVAlign() {
  // Vertical alignment belongs to runs, so it goes to DefaultUChars, whereas the horizontal one
  // goes to the paragraph.
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeVAlign) OnChangeVAlign(this, t.VAlignEnabled, t.VAlignDefined, TUVAlignTypeToIndex(t.VAlign));
  if (t.VAlignEnabled && t.VAlignDefined) DefaultUChars->VAlign = t.VAlign;
}
void TPelkKernel::DoChangeLink() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeLink) OnChangeLink(this, t.LinkEnabled, t.LinkDefined, t.Link);
  if (t.LinkEnabled && t.LinkDefined) DefaultUChars->Link = t.Link;
}
void TPelkKernel::DoChangeBold() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeBold) OnChangeBold(this, t.BoldEnabled, t.BoldDefined, t.Bold);
  if (t.BoldEnabled && t.BoldDefined) DefaultUChars->Bold = t.Bold;
}
void TPelkKernel::DoChangeItalic() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeItalic) OnChangeItalic(this, t.ItalicEnabled, t.ItalicDefined, t.Italic);
  if (t.ItalicEnabled && t.ItalicDefined) DefaultUChars->Italic = t.Italic;
}
void TPelkKernel::DoChangeUnderline() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeUnderline) OnChangeUnderline(this, t.UnderlineEnabled, t.UnderlineDefined, t.Underline);
  if (t.UnderlineEnabled && t.UnderlineDefined) DefaultUChars->Underline = t.Underline;
}
void TPelkKernel::DoChangeFontName() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeFontName) OnChangeFontName(this, t.FontNameEnabled, t.FontNameDefined, t.FontName);
  if (t.FontNameEnabled && t.FontNameDefined) DefaultUChars->Font = t.FontName;
}
void TPelkKernel::DoChangeFontSize() {
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeFontSize) OnChangeFontSize(this, t.FontSizeEnabled, t.FontSizeDefined, t.FontSize);
  if (t.FontSizeEnabled && t.FontSizeDefined) DefaultUChars->Size = t.FontSize;
}
void TPelkKernel::DoChangeFontColor() {
  // The host gets the colour as three separate components; the default takes it whole.
  const TPelkToolbarState& t = Toolbar;
  if (OnChangeFontColor)
    OnChangeFontColor(this, t.FontColorEnabled, t.FontColorDefined, t.FontColor.R, t.FontColor.G, t.FontColor.B);
  if (t.FontColorEnabled && t.FontColorDefined) DefaultUChars->Color = t.FontColor;
}

// Clears the flags first and notifies afterwards, so a host handler that looks at the toolbar
// never sees a half-disabled state. With both flags false the calls below leave the default
// paragraph and run untouched.
void TPelkKernel::DisableToolbarForReadOnly() {
  TPelkToolbarState& t = Toolbar;
  t.FontStyleDefined = t.ParaStyleDefined = t.RevisionDefined = t.HAlignDefined = t.VAlignDefined = false;
  t.BoldDefined = t.ItalicDefined = t.UnderlineDefined = t.FontNameDefined = t.FontSizeDefined = false;
  t.FontColorDefined = false;
  t.FontStyleEnabled = t.ParaStyleEnabled = t.RevisionEnabled = t.HAlignEnabled = t.VAlignEnabled = false;
  t.BoldEnabled = t.ItalicEnabled = t.UnderlineEnabled = t.FontNameEnabled = t.FontSizeEnabled = false;
  t.FontColorEnabled = false;
  DoChangeParaStyle();
  DoChangeHAlign();
  DoChangeFontStyle();
  DoChangeVAlign();
  DoChangeBold();
  DoChangeItalic();
  DoChangeUnderline();
  DoChangeFontName();
  DoChangeFontSize();
  DoChangeFontColor();
  DoChangeRevision();
}
