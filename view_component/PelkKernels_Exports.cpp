// Host controls (`TParamTable`, `TPelkControl`) and the engine's handlers for embedded objects: creating, releasing,
// re-opening, sizing, scaling, printing and exporting their controls, and the context menus' requests on blocks.
#include "PelkKernels_Exports.h"

#include <QFocusEvent>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "ACISMODELLib_TLB.h"
#include "CortonaVRMLClientLibrary_TLB.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "VideoPanels.h"

// ---------------------------------------------------------------------------------------------------------------
// TParamTable

int TParamTable::Add(TParamRecordKind Kind, const std::string& Name, const std::string& DefaultValue) {
  // Kind and name together identify a record, so one name can stand once as a parameter and once
  // as a file. A duplicate pair gives -1 and leaves the table unchanged; otherwise the new index
  // comes back, so the third record gets 2.
  if (IndexOf(Kind, Name) >= 0) return -1;
  auto record = std::make_unique<TParamRecord>();
  record->Kind = Kind;
  record->Name = Name;
  record->DefaultValue = DefaultValue;
  records_.push_back(std::move(record));
  return GetCount() - 1;
}

// Deleting a pair that is not in the table does nothing. An erased record shifts those behind it
// down by one, so indices obtained earlier from Add or IndexOf may no longer match.
void TParamTable::Delete(TParamRecordKind Kind, const std::string& Name) {
  const int index = IndexOf(Kind, Name);
  if (index >= 0) records_.erase(records_.begin() + index);
}

int TParamTable::IndexOf(TParamRecordKind Kind, const std::string& Name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (records_[static_cast<std::size_t>(i)]->Kind == Kind && records_[static_cast<std::size_t>(i)]->Name == Name)
      return i;
  return -1;
}

// The indexed accessors accept an index that Valid rejects: getters answer prUndefined or an empty
// string, setters do nothing. SetUControl skips prUndefined records.
TParamRecordKind TParamTable::GetKind(int Index) const {
  return Valid(Index) ? records_[static_cast<std::size_t>(Index)]->Kind : prUndefined;
}
void TParamTable::SetKind(int Index, TParamRecordKind Value) {
  if (Valid(Index)) records_[static_cast<std::size_t>(Index)]->Kind = Value;
}
std::string TParamTable::GetName(int Index) const {
  return Valid(Index) ? records_[static_cast<std::size_t>(Index)]->Name : std::string();
}
void TParamTable::SetName(int Index, const std::string& Value) {
  if (Valid(Index)) records_[static_cast<std::size_t>(Index)]->Name = Value;
}
std::string TParamTable::GetDefaultValue(int Index) const {
  return Valid(Index) ? records_[static_cast<std::size_t>(Index)]->DefaultValue : std::string();
}
void TParamTable::SetDefaultValue(int Index, const std::string& Value) {
  if (Valid(Index)) records_[static_cast<std::size_t>(Index)]->DefaultValue = Value;
}

// ---------------------------------------------------------------------------------------------------------------
// TPelkControl

TPelkControl::TPelkControl(QWidget* AOwner, bool ABuffered)
    : QWidget(AOwner), ParamTable(std::make_unique<TParamTable>()), Buffered(ABuffered) {
  // An unbuffered control keeps both images null, which is why the painting methods test Buffered
  // before touching them. The opaque attribute tells Qt not to erase the background before
  // paintEvent.
  if (Buffered) {
    Bitmap1 = std::make_unique<QImage>();
    Bitmap2 = std::make_unique<QImage>();
    DrawBitmap = Bitmap1.get();
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Accepts focus by tabbing as well as by clicking; focusInEvent, and through it OnEnter, depends
  // on this.
  setFocusPolicy(Qt::StrongFocus);
}

TPelkControl::~TPelkControl() = default;

// Attaches a block and brings its parameters and files up to the table. An "Unassigned" block is
// cleared and filled from scratch; one that already has a type keeps its stored values and
// receives just the missing entries. Null detaches the current block.
void TPelkControl::SetUControl(TUControl* Control) {
  UControl = Control;
  if (!Control) return;
  // Has to be read before Type is overwritten at the end of this method.
  const bool fresh = Control->Type == "Unassigned";
  std::set<std::string> params, categories;
  if (fresh) {
    TUEdit::UControlClear(Control, cuControlList_All);
  } else {
    for (const TUControlParam* param : Control->Params) params.insert(param->Name);
    for (const TUFile* file : Control->Files) categories.insert(file->Category);
  }
  for (int i = 0; i < ParamTable->GetCount(); ++i) {
    const std::string name = ParamTable->GetName(i);
    switch (ParamTable->GetKind(i)) {
      case prParam:
        // If the block already stores "Color" and the table holds "Color" and "Width", "Width"
        // alone is inserted with its default and the stored "Color" stays as it is.
        if (fresh || !params.count(name)) {
          TUEdit::UControlInsertParam(Control, name, ParamTable->GetDefaultValue(i));
          params.insert(name);
        }
        break;
      case prFile:
        // For a file record the name is a category, and the file itself comes from the host. An
        // empty answer inserts nothing, so the category stays missing and the host is asked again
        // at the next attach.
        if ((fresh || !categories.count(name)) && OnGetParamFile) {
          std::string file;
          OnGetParamFile(this, name, file);
          if (!file.empty()) {
            TUEdit::UControlInsertFile(Control, file, name, false);
            categories.insert(name);
          }
        }
        break;
      case prUndefined:
        break;
    }
  }
  // Set last: once the type is no longer "Unassigned", a later attach takes the merging path above
  // instead of clearing the block's contents.
  Control->Type = GetControlType();
}

// CalculateNewSize may alter the requested size, and the caller receives the accepted values
// through the same references. LogicalWidth and LogicalHeight hold unscaled units; DoProcessResize
// multiplies by Scale_PPL to get pixels.
void TPelkControl::DoResize(double& Width, double& Height) {
  CalculateNewSize(Width, Height);
  if (Width != LogicalWidth || Height != LogicalHeight) {
    LogicalWidth = Width;
    LogicalHeight = Height;
  }
}

void TPelkControl::Repaint() {
  if (Buffered) QWidget::repaint();
}

// Swaps the roles of the two images and paints at once. With FrontIndex 0, drawing moves to
// Bitmap1 and the index becomes 1; the next call moves drawing to Bitmap2 and returns the index to
// 0. DrawBitmap is picked from the old index, so reversing the two assignments would pick the
// other image.
void TPelkControl::UpdateView() {
  if (!Buffered) return;
  DrawBitmap = FrontIndex == 0 ? Bitmap1.get() : Bitmap2.get();
  FrontIndex = FrontIndex == 0 ? 1 : 0;
  Repaint();
}

void TPelkControl::paintEvent(QPaintEvent*) {
  if (!Buffered) return;
  const QImage* front = FrontBitmap();
  // The images are null until a resize gives them a size, and again when the width or height is
  // zero; nothing is painted then.
  if (!front || front->isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, *front);
}

// Resizing discards what was drawn in both images. The QImage objects are assigned in place, so
// DrawBitmap still points at a live image afterwards.
void TPelkControl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!Buffered) return;
  const int w = std::max(0, width()), h = std::max(0, height());
  for (QImage* buffer : {Bitmap1.get(), Bitmap2.get()}) {
    *buffer = QImage(w, h, QImage::Format_RGB32);
    if (!buffer->isNull()) buffer->fill(Qt::white);
  }
  // Called after both images have their new size, so the view is rebuilt for the current
  // dimensions.
  BuildView();
}

void TPelkControl::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  if (OnEnter) OnEnter(this);
}

// ---------------------------------------------------------------------------------------------------------------
// The process-wide export hook: one dispatcher while any engine lives; the engine whose registry holds the block's
// control writes it.

namespace {

const char* const kHandlersUnit = "PelkKernel_Handlers";

std::vector<TPelkKernel*>& LiveEngines() {
  // Never destroyed: an engine that lives in a static of its own may be destroyed after this list would be.
  static auto* engines = new std::vector<TPelkKernel*>;
  return *engines;
}

void DispatchExportUControl(TUControl* Control, const std::string& Style, int Indent,
                            TExternalResourceTable& Resources, std::string& Html) {
  // A copy of the list is walked, so an engine registering or unregistering during the export
  // cannot invalidate the iterators.
  const std::vector<TPelkKernel*> engines = LiveEngines();
  // The most recently registered engine is asked first and the first one that accepts ends the
  // search. If none does, Html stays as it was.
  for (auto it = engines.rbegin(); it != engines.rend(); ++it)
    if ((*it)->DoExportUControl(Control, Style, Indent, Resources, Html)) return;
}

// The walk starts at the object itself and climbs through its parents, so an absolute block counts
// at any depth of nesting.
bool InsideAbsolute(const TUObject* Obj) {
  for (const TUObject* o = Obj; o; o = o->Parent)
    if (dynamic_cast<const TUAbsolute*>(o)) return true;
  return false;
}

}  // namespace

// The first engine installs the dispatcher; later ones assign the same function again. Each call
// adds an entry to the list, in order of registration.
void RegisterExportEngine(TPelkKernel* Engine) {
  LiveEngines().push_back(Engine);
  OnExportUControl = DispatchExportUControl;
}

// Removes all entries of this engine and ignores one that is not listed. The hook is cleared only
// when the list is empty, since the remaining engines still need it.
void UnregisterExportEngine(TPelkKernel* Engine) {
  std::vector<TPelkKernel*>& engines = LiveEngines();
  engines.erase(std::remove(engines.begin(), engines.end(), Engine), engines.end());
  if (engines.empty()) OnExportUControl = nullptr;
}

bool TPelkKernel::DoExportUControl(TUControl* Control, const std::string& Style, int Indent,
                                   TExternalResourceTable& Resources, std::string& Html) {
  // False means that this engine does not hold the block's control, and lets the dispatcher try
  // the next one. Html is untouched on those paths.
  if (!OleRegistry || !Control) return false;
  auto* control = dynamic_cast<TPelkControl*>(OleRegistry->WinControlOf(Control));
  if (!control) return false;
  struct THold {
    TPelkKernel* Engine;
    TExternalResourceTable* Previous;
    ~THold() { Engine->ExportResources = Previous; }
  } hold{this, ExportResources};
  // While GetHTML runs, the control may ask for file names, and DoGetTempFilename reads this table
  // to answer. The hold above puts the previous table back even if GetHTML throws, so a nested
  // export returns to the outer table instead of to null.
  ExportResources = &Resources;
  Html += control->GetHTML(Style, Indent);
  return true;
}

// During an export the file is added to the resource table and the table's name for it is
// returned. Outside an export the name comes back unchanged.
void TPelkKernel::DoGetTempFilename(TPelkSender, const std::string& AFileName, std::string& Result) {
  if (ExportResources)
    Result = ExportResources->AddExternalResource(AFileName, rtCustomFile, platform::IsAbsoluteName(AFileName));
  else
    Result = AFileName;
}

void TPelkKernel::DoControlFileChanged(TPelkSender, const std::string& AFileName) { SetFileUsed(AFileName); }

void TPelkKernel::DoControlEnter(TPelkSender) { RemoveFocus(); }

// ---------------------------------------------------------------------------------------------------------------
// The control registry's hooks

void TPelkKernel::DoWinControlCreate(QObject*, TUBlock* Block, bool AReadOnly, QWidget* Parent, QWidget*& Control,
                                     bool& ParentSet) {
  // The path stays empty for a block that is not media or has no file, and the media branches
  // below still pass it on. A block of no known kind leaves Control as the caller set it.
  auto* media = dynamic_cast<TUMediaBlock*>(Block);
  const std::string full = media && media->File ? FullFilename(media->File.get()) : std::string();
  if (dynamic_cast<TUACIS*>(Block)) {
    // Placed by the registry like any control its host leaves unplaced.
    auto* model = new TAcisModel();
    // Handed out before the load, so a failed load still gives the caller its control.
    Control = model;
    try {
      model->SetDocumentName(full);
    } catch (const EViewer3DError&) {
      // A missing model leaves the control empty; changing the file later reports it.
    }
  } else if (dynamic_cast<TUVRML*>(Block)) {
    auto* vrml = new TCortona(Parent);
    vrml->hide();
    Control = vrml;
    try {
      vrml->SetScene(full);
    } catch (const EViewer3DError&) {
    }
    // Tells the caller that the control was already created under Parent.
    ParentSet = true;
  } else if (auto* video = dynamic_cast<TUVideo*>(Block)) {
    auto* panel = new TVideoPanel(Parent);
    Control = panel;
    panel->SetStoredHandle();
    panel->SetOnActivateVideo([this](QObject* Sender, const std::string& Name) { PopupActivateVideo(Sender, Name); });
    panel->hide();
    panel->SetFileName(full);
    // The order matters: the file name is set first, then the panel is opened, and playback starts
    // after that if the block asks for it.
    panel->Open();
    if (video->AutoStart) {
      try {
        panel->Play();
      } catch (const platform::EMediaError&) {
        // A player that cannot start leaves the panel stopped.
      }
    }
    ParentSet = true;
  } else if (auto* ucontrol = dynamic_cast<TUControl*>(Block)) {
    // The host makes these controls. Without a hook, or when the hook returns no widget, Control
    // is left untouched.
    if (!OnCreateControlHook) return;
    QWidget* made = nullptr;
    OnCreateControlHook(this, ucontrol, AReadOnly, made);
    if (!made) return;
    Control = made;
    made->setParent(Parent);
    made->hide();
    if (auto* pelk = dynamic_cast<TPelkControl*>(made)) {
      // May call OnGetParamFile, which is not connected here, so the host has to set it before
      // returning the control if file records are to be filled.
      pelk->SetUControl(ucontrol);
      pelk->OnEnter = [this](TPelkControl* Sender) { DoControlEnter(Sender); };
      pelk->OnFileChanged = [this](TPelkControl* Sender, const std::string& Name) {
        DoControlFileChanged(Sender, Name);
      };
      pelk->OnGetTempFilename = [this](TPelkControl* Sender, const std::string& Name, std::string& Result) {
        DoGetTempFilename(Sender, Name, Result);
      };
      // Starts the control at the engine's current scale; later changes arrive through
      // DoWinControlSetDrawScale.
      pelk->SetDrawScale(Scale_PPL);
    }
  }
}

// Stops the media without deleting the widget: a video panel is closed and a scene emptied. Other
// controls need nothing here.
void TPelkKernel::DoWinControlRelease(QObject*, TUBlock*, QWidget* Control) {
  if (auto* panel = dynamic_cast<TVideoPanel*>(Control))
    panel->Close();
  else if (auto* vrml = dynamic_cast<TCortona*>(Control))
    vrml->SetScene("");
}

// Loads the block's current file into its existing control; a panel is closed before it gets the
// new name. A viewer's load error is rethrown with the full path, whereas creation swallows it.
void TPelkKernel::DoWinControlChanged(QObject*, TUBlock* Block, QWidget* Control) {
  auto* media = dynamic_cast<TUMediaBlock*>(Block);
  if (!media || !media->File) return;
  const std::string full = FullFilename(media->File.get());
  try {
    if (auto* panel = dynamic_cast<TVideoPanel*>(Control)) {
      panel->Close();
      panel->SetFileName(full);
      panel->Open();
    } else if (auto* vrml = dynamic_cast<TCortona*>(Control)) {
      vrml->SetScene(full);
    } else if (auto* model = dynamic_cast<TAcisModel*>(Control)) {
      model->SetDocumentName(full);
    }
  } catch (const EViewer3DError&) {
    throw EObservedException("OEGeneral_FileOpenError", kHandlersUnit, "DoWinControlChanged", {full});
  }
}

// Natural size of the content. For a video this is the picture alone; DoCalculateNewBlockSize
// accounts for the toolbar. Controls without a size of their own get 200 by 200.
void TPelkKernel::DoWinControlGetAutoSize(QObject*, TUBlock* Block, QWidget* Control, double& Width,
                                          double& Height) {
  if (auto* panel = dynamic_cast<TVideoPanel*>(Control); panel && dynamic_cast<TUVideo*>(Block)) {
    Width = panel->VideoWidth;
    Height = panel->VideoHeight;
  } else if (auto* pelk = dynamic_cast<TPelkControl*>(Control); pelk && dynamic_cast<TUControl*>(Block)) {
    Width = pelk->GetNaturalWidth();
    Height = pelk->GetNaturalHeight();
  } else {
    Width = 200.0;
    Height = 200.0;
  }
}

void TPelkKernel::DoWinControlSetDrawScale(QObject*, TUBlock*, QWidget* Control, double Scale) {
  if (auto* pelk = dynamic_cast<TPelkControl*>(Control)) pelk->SetDrawScale(Scale);
}

void TPelkKernel::DoWinControlRefresh(QObject*, TUBlock* Block, QWidget* Control) {
  if (auto* pelk = dynamic_cast<TPelkControl*>(Control); pelk && pelk->Buffered && dynamic_cast<TUControl*>(Block))
    pelk->Repaint();
}

void TPelkKernel::DoOleDrawToCanvas(TUBlock* Block, QWidget* Control, platform::TCanvas* Canvas, int X, int Y,
                                    int Width, int Height, double Scale, bool& Drawn) {
  // Stays false unless a host control reports that it drew itself, so the caller can tell that
  // nothing reached the canvas.
  Drawn = false;
  if (auto* pelk = dynamic_cast<TPelkControl*>(Control); pelk && dynamic_cast<TUControl*>(Block))
    Drawn = pelk->DrawToCanvas(Canvas, X, Y, Width, Height, Scale);
}

// ---------------------------------------------------------------------------------------------------------------
// The builder's size hooks

void TPelkKernel::DoCalculateNewBlockSize(TUBlock* Block, QWidget* Control, double& Width, double& Height,
                                          bool HeightDerived) {
  auto* panel = dynamic_cast<TVideoPanel*>(Control);
  if (!panel || !dynamic_cast<TUVideo*>(Block)) return;
  // The toolbar takes height that is not part of the picture. With a 400 by 300 size and a toolbar
  // of 30, a derived height grows to 330; a given height leaves 270 for the picture, so the width
  // becomes 400 * 270 / 300 = 360, which keeps the 4:3 ratio. A zero height is skipped to avoid
  // dividing by it.
  const double toolbar = panel->GetToolbarHeight();
  if (HeightDerived)
    Height += toolbar;
  else if (Height > 0)
    Width = Width * (Height - toolbar) / Height;
}

void TPelkKernel::DoProcessResize(TUBlock* Block, QWidget* Control, double, double& Width, double& Height) {
  if (!Control) return;
  // A host control adjusts the size first; it is then given the size it accepted (nothing else sizes it).
  if (auto* pelk = dynamic_cast<TPelkControl*>(Control); pelk && dynamic_cast<TUControl*>(Block))
    pelk->DoResize(Width, Height);
  // Adding 0.5 before Floor rounds to the nearest pixel: 101 units at scale 1.5 give 151.5 and
  // become 152.
  Control->resize(Floor(Width * Scale_PPL + 0.5), Floor(Height * Scale_PPL + 0.5));
}

void TPelkKernel::DoGetLogicalSize(TUBlock* Block, QWidget* Control, double& Width, double& Height) {
  if (auto* pelk = dynamic_cast<TPelkControl*>(Control); pelk && dynamic_cast<TUControl*>(Block)) {
    Width = pelk->LogicalWidth;
    Height = pelk->LogicalHeight;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Context-menu requests on blocks

void TPelkKernel::PopupSaveAs(TPelkSender, TUBlock* Block) {
  auto* media = dynamic_cast<TUMediaBlock*>(Block);
  if (!media || !media->File || !UDocument) return;
  const std::string full = FullFilename(media->File.get());
  // Pairs each block kind with the address of its event, so no handler is copied. A kind whose
  // event is not set falls through and nothing happens.
  const std::pair<bool, const TPelkFileSaveAsEvent*> kinds[] = {
      {dynamic_cast<TUImage*>(Block) != nullptr, &OnImageSaveAs},
      {dynamic_cast<TUAttach*>(Block) != nullptr, &OnAttachSaveAs},
      {dynamic_cast<TUACIS*>(Block) != nullptr, &OnACISSaveAs},
      {dynamic_cast<TUVRML*>(Block) != nullptr, &OnVRMLSaveAs},
      {dynamic_cast<TUVideo*>(Block) != nullptr, &OnVideoSaveAs}};
  for (const auto& [matches, event] : kinds)
    if (matches && *event) {
      (*event)(this, full);
      return;
    }
}

void TPelkKernel::PopupChangeFile(TPelkSender, TUBlock* Block) {
  auto* media = dynamic_cast<TUMediaBlock*>(Block);
  if (!media || !media->File || !UDocument) return;
  const TPelkFileChangeEvent* event = nullptr;
  if (dynamic_cast<TUImage*>(Block))
    event = &OnImageChange;
  else if (dynamic_cast<TUAttach*>(Block))
    event = &OnAttachChange;
  else if (dynamic_cast<TUACIS*>(Block))
    event = &OnACISChange;
  else if (dynamic_cast<TUVRML*>(Block))
    event = &OnVRMLChange;
  else if (dynamic_cast<TUVideo*>(Block))
    event = &OnVideoChange;
  if (event && *event) {
    const std::string full = FullFilename(media->File.get());
    std::string newName;
    (*event)(this, full, newName);
    // An empty name means the host chose nothing, and the same name means no change; both go
    // straight to the rebuild below.
    if (!newName.empty() && newName != full) {
      // A file in the document's folder is named by its bare name; one from elsewhere is copied in first.
      std::string stored;
      const std::filesystem::path source = platform::ToFsPath(newName);
      const std::filesystem::path folder = platform::ToFsPath(UDocument->Folder);
      // With an error code these calls return false instead of throwing, so a file or folder that
      // cannot be examined takes the copying branch. The folders are compared as file system
      // entries, not as text, so different spellings of one folder still match.
      std::error_code ec;
      if (!UDocument->Folder.empty() && std::filesystem::is_regular_file(source, ec) &&
          std::filesystem::equivalent(source.parent_path(), folder, ec))
        stored = platform::ExtractFileName(newName);
      else
        stored = RenamedCopyAttachedFile(newName, UDocument->Folder);
      // An empty result leaves the block on its old file.
      if (!stored.empty()) {
        // The name is changed before the registry is told, so a reload resolves to the new file.
        // It is relative to the document's folder, hence AbsPath is cleared. Images go to the
        // bitmap registry and viewers to the control registry; attachments use neither.
        media->File->Name = stored;
        media->File->AbsPath = false;
        if (auto* image = dynamic_cast<TUImage*>(Block)) {
          if (BitmapRegistry) BitmapRegistry->Change(image);
        } else if (!dynamic_cast<TUAttach*>(Block)) {
          if (OleRegistry) OleRegistry->Change(Block);
        }
        SetFileUsed(stored);
      }
    }
  }
  GlobalBuild();
  UpdateVisuals();
}

void TPelkKernel::PopupMakeLink(TPelkSender, std::string& Link) {
  if (!OnWishToMakeLink) return;
  // The host writes into a separate string that starts as the old link, so a handler that leaves
  // it alone keeps the link.
  std::string newLink = Link;
  OnWishToMakeLink(this, Link, newLink);
  Link = newLink;
}

void TPelkKernel::PopupActivateVideo(QObject*, const std::string& AFileName) {
  bool processed = false;
  // Remembered before the host runs. If its handler causes OpenSerial to change, or leaves no
  // document, the shell fallback is skipped.
  const unsigned serial = OpenSerial;
  if (OnWishToOpenVideo) OnWishToOpenVideo(this, AFileName, processed);
  if (!processed && serial == OpenSerial && UDocument)
    ShellOpenBlockFile(*UDocument, AFileName, platform::IsAbsoluteName(AFileName), AFileName);
}

// Makes one block the whole selection and drops the caret. If the redraw fails, the selection is
// dropped too, the exception stops here and Selected stays false. Without Update, redrawing is
// left to the caller.
void TPelkKernel::DoSelectUBlock(TUBlock* Block, bool& Selected, bool Update) {
  Selected = false;
  if (!Block || !UDocument) return;
  UCursorPos.reset();
  USelection = std::make_unique<TUSelection>();
  USelection->UDocument = UDocument.get();
  USelection->Kind = cuSelection_Block;
  USelection->StartFragment = Block;
  USelection->EndFragment = Block;
  USelection->StartIndex = USelection->EndIndex = 0;
  USelection->Block = Block;
  if (Update) {
    try {
      UpdateVisuals();
    } catch (...) {
      USelection.reset();
      return;
    }
  }
  Selected = true;
}

void TPelkKernel::PopupChanged(TPelkSender, TUCell* Cell1, TUCell* Cell2) {
  // The menu's caret and selection are the engine's own when it opened; anything else counts as missing.
  const TUCursorPos* menuCaret = ResourceForm && ResourceForm->UCursorPos == UCursorPos.get() ? UCursorPos.get()
                                                                                                : nullptr;
  if (!menuCaret || !menuCaret->Fragment || InsideAbsolute(menuCaret->Fragment)) UCursorPos.reset();
  const TUSelection* menuSelection =
      ResourceForm && ResourceForm->USelection == USelection.get() ? USelection.get() : nullptr;
  if (!menuSelection || menuSelection->Kind == cuSelection_None) USelection.reset();
  // After the cells menu, the selection is rebuilt as the range between the two given cells; if
  // either is missing there is no selection.
  if (LastPopupWasCellsMenu) {
    if (Cell1 && Cell2 && UDocument) {
      USelection = std::make_unique<TUSelection>();
      USelection->UDocument = UDocument.get();
      USelection->Kind = cuSelection_Cells;
      USelection->UpperLeftCell = Cell1;
      USelection->LowerRightCell = Cell2;
    } else {
      USelection.reset();
    }
  }
  // The form holds plain pointers to the engine's caret and selection, which may just have been
  // freed, so they are cleared before the toolbar and layout are updated.
  if (ResourceForm) {
    ResourceForm->UCursorPos = nullptr;
    ResourceForm->USelection = nullptr;
  }
  SetToolbarAtContext();
  GlobalBuild();
  UpdateVisuals();
}

// ---------------------------------------------------------------------------------------------------------------
// Printing the selection

void TPelkKernel::PopupPrint(TPelkSender) {
  // Prints by building a temporary document from the selection, swapping it in for the shown one
  // and calling Print. The guard object's destructor swaps everything back.
  if (!USelection || USelection->Kind == cuSelection_None || !UDocument || !UEdit || !PlixBuilder || !VDocument)
    return;
  // Everything below is put back on every path, the shown document laid out again and the copy freed.
  struct TRestore {
    TPelkKernel& K;
    bool OldBlockKeys, OldBlockUpdates, OldPageLayout;
    TUPtr<TUDocument> Shown;
    std::unique_ptr<TUSelection> Selection;
    TUPtr<TUDocument> Copy;
    ~TRestore() {
      // Shown is set only once the documents have been swapped. After an earlier failure just the
      // copy, the flags and the visuals need attention.
      if (Shown) {
        Copy = std::move(K.UDocument);
        K.UDocument = std::move(Shown);
        K.USelection = std::move(Selection);
        // Pointed back at the shown document before the copy is freed below, so the builder is not
        // left with a dangling pointer.
        K.PlixBuilder->UDocument = K.UDocument.get();
        // An exception leaving a destructor would end the program, so failures here are reported
        // instead.
        try {
          K.GlobalBuild();
          K.SetPageLayoutMode(OldPageLayout);
        } catch (...) {
          NotifyCaughtException(std::current_exception(), "PelkKernels", "TPelkKernel.PopupPrint");
        }
      }
      Copy.reset();
      // Restored after the layout mode, because switching the mode changes the blocking, and
      // before the final UpdateVisuals, which redraws under the old settings.
      K.BlockKeys = OldBlockKeys;
      K.BlockUpdateVisuals = OldBlockUpdates;
      try {
        K.UpdateVisuals();
      } catch (...) {
        NotifyCaughtException(std::current_exception(), "PelkKernels", "TPelkKernel.PopupPrint");
      }
    }
  } restore{*this, BlockKeys, BlockUpdateVisuals, PageLayoutMode, nullptr, nullptr, nullptr};
  BlockKeys = true;
  BlockUpdateVisuals = true;

  TUPtr<TUDocument> copy = TUDocument::CreateDefault();
  // Sharing the folder lets relative file names in the copied blocks resolve as they do in the
  // original.
  copy->Folder = UDocument->Folder;
  TUPtr<TUParagraph> para = TUParagraph::CreateDefault();
  para->ID = copy->NewID();
  TUParagraph* first = copy->AddTo(copy->Parts, std::move(para));
  TUPtr<TUChars> eop = TUEdit::CreateDefaultEOP(copy->NewID(), 1.0, DefaultFontName);
  // The paragraph takes ownership and returns a plain pointer, which then marks where the
  // selection is pasted. If there is no segment, the document keeps just this empty paragraph.
  TUChars* end = first->AddTo(first->Fragments, std::move(eop));
  TUPtr<TUSegment> segment = UEdit->CopySelection(USelection.get());
  TUEdit edit;
  edit.UDocument = copy.get();
  // The copied pictures are read by the shown document's registry (same folder).
  edit.OnInsertUObject = [this](TUEdit*, TUObject* Obj) {
    if (auto* image = dynamic_cast<TUImage*>(Obj); image && BitmapRegistry) BitmapRegistry->Add(image);
  };
  std::unique_ptr<TUCursorPos> at = TUEdit::CreateTUCursorPos(copy.get(), end, 0, cuCursorPos_Text);
  if (segment) edit.PasteSelection(at.get(), segment.get());
  // The guard owns the copy from here on, so it is freed even if the mode switch below throws.
  restore.Copy = std::move(copy);

  SetPageLayoutMode(false);
  BlockKeys = true;  // switching the mode unblocks
  BlockUpdateVisuals = true;
  // Cleared before the swap, so the copy does not start with breaks left from the shown document.
  HBreaks.clear();
  VBreaks.clear();
  // The selection refers to objects in the shown document, so both are put aside together and come
  // back together.
  restore.Selection = std::move(USelection);
  restore.Shown = std::move(UDocument);
  UDocument = std::move(restore.Copy);
  PlixBuilder->UDocument = UDocument.get();
  Print();
}
