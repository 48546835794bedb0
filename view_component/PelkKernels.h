// The view engine `TPelkKernel`: the one document a view shows, with its editing and file objects, caret or
// selection, the layout engine's registries, the laid-out document and its builder; opening and closing in a fixed
// order, saving and exporting, the change test and the used-files list; the frame with its overlays (highlights,
// caret, selection, active-cell shadow, cell highlight, page breaks, revision bars), scrolling, zoom, resizing,
// the caret and auto-scroll timers, focus and the view settings; the editing commands (PelkKernels_Edit.cpp) and the
// formatting commands with the toolbar state and list markers (PelkKernels_Format.cpp); page-layout mode, the page
// count and printing (PelkKernels_Print.cpp).
//
// The engine talks only to the surfaces of PelkKernels_Classes.h, which the component hands it; it owns the shown
// document and everything made for it, and frees them in the order `CloseLocal` gives.
#pragma once

#include <QImage>
#include <QTimer>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"
#include "Kelm_SDK_Kelm.h"
#include "PelkKernels_Classes.h"
#include "PelkPopups.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_Classes.h"
#include "Plix_SDK_OleRegistry.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PlixBuilder.h"
#include "HintDialog.h"
#include "Platform_Keys.h"
#include "Platform_Streams.h"

class TPelkKernel;
class TExternalResourceTable;
class TDebugManager;

// Event types of the component (parameters in order).
using TPelkWishToOpenParaEvent = std::function<void(TPelkSender Sender, const std::string& ParaID)>;
using TPelkWishToMakeLinkEvent =
    std::function<void(TPelkSender Sender, const std::string& OldLink, std::string& NewLink)>;
using TPelkWishToOpenFileEvent =
    std::function<void(TPelkSender Sender, const std::string& Filename, bool& Processed)>;
using TPelkRequestParaEvent =
    std::function<void(TPelkSender Sender, const std::string& ParaID, std::string& Filename)>;
using TPelkFileSaveAsEvent = std::function<void(TPelkSender Sender, const std::string& Filename)>;
using TPelkFileChangeEvent =
    std::function<void(TPelkSender Sender, const std::string& OldFilename, std::string& NewFilename)>;
using TPelkDragArrivedEvent = std::function<void(TPelkSender Sender, void* Source, int& Accept)>;
using TPelkDragDroppedEvent = std::function<void(TPelkSender Sender, void* Source, std::string& ID, bool ConRef)>;
using TPelkTargetMouseEvent =
    std::function<void(TPelkSender Sender, std::uint8_t TargetCode, const std::string& TargetValue)>;
using TPelkRequestTextSubstEvent = std::function<void(TPelkSender Sender, int LeftTopX, int LeftTopY,
                                                      int RightBottomX, int RightBottomY, std::string& Text,
                                                      std::string& Link)>;
using TPelkProcessKeyDownEvent = std::function<void(TPelkSender Sender, platform::TKeyWord Key,
                                                    platform::TShiftState Shift, bool& KeyProcessed)>;
using TPelkNeedToBackupEvent = std::function<void(TPelkSender Sender, const std::string& ActionType)>;
using TPelkCreateControl =
    std::function<void(TPelkSender Sender, TUControl* UControl, bool ReadOnly, QWidget*& Control)>;
using TPelkUpdateFieldEvent = std::function<void(const std::string& Source, const std::string& SourceType,
                                                 TUPtr<TUSegment>& USegment, std::string& Filename,
                                                 std::string& ItemID)>;
using TPelkSetListMarkerEvent = std::function<void(TURow* URow, std::string& MarkerText, bool& MarkerSet)>;
using TPelkScrollEvent = std::function<void()>;
using TPelkDocumentChangedEvent = std::function<void(int ModificationKind)>;
using TPelkResizeEvent = std::function<void(TPelkSender Sender)>;
using TPelkGetFieldHintEvent = std::function<void(const std::string& Source, const std::string& SourceType, int X,
                                                  int Y, std::string& HintText)>;
using TPelkChangeStyleEvent =
    std::function<void(TPelkSender Sender, bool Enabled, bool Defined, const std::string& Value)>;
using TPelkChangeLinkEvent = TPelkChangeStyleEvent;
using TPelkChangeFontNameEvent = TPelkChangeStyleEvent;
using TPelkChangeRevisionEvent = TPelkChangeStyleEvent;
using TPelkChangeHAlignEvent = std::function<void(TPelkSender Sender, bool Enabled, bool Defined, int Value)>;
using TPelkChangeVAlignEvent = TPelkChangeHAlignEvent;
using TPelkChangeFontAttrEvent = std::function<void(TPelkSender Sender, bool Enabled, bool Defined, bool Value)>;
using TPelkChangeFontSizeEvent = std::function<void(TPelkSender Sender, bool Enabled, bool Defined, double Value)>;
using TPelkChangeFontColorEvent = std::function<void(TPelkSender Sender, bool Enabled, bool Defined,
                                                     std::uint8_t R, std::uint8_t G, std::uint8_t B)>;
using TPelkChangeCreateTableEvent = std::function<void(TPelkSender Sender, bool Enabled)>;
using TPelkAppendRevisionEvent = std::function<void(const std::string& NewRevision, std::string& RevisionString)>;
using TPelkParseRevisionStringEvent =
    std::function<void(const std::string& RevisionString, std::vector<std::string>& RevisionList)>;

// The used-files flag of a new or changed file, and the mark of a file seen in the current pass.
constexpr int UsedFilesChanged = 1;
constexpr int UsedFilesSeen = 1 << 15;

// One entry of the used-files list: the upper-case file name part and its flag word.
struct TUsedFile {
  std::string Name;
  int Flags = 0;
};

// One attachment icon: the upper-case extension (three blanks: any other) and its 32-bit picture.
struct TAttachIcon {
  std::string Key;
  QImage Bitmap;
};

class TPelkKernel {
 public:
  TPelkKernel();
  ~TPelkKernel();
  TPelkKernel(const TPelkKernel&) = delete;
  TPelkKernel& operator=(const TPelkKernel&) = delete;

  // ---- Controls and resources (the surfaces are the component's) --------------------------------------------------
  TPelkPanel* MainPanel = nullptr;
  TPelkPaintBox* MainPaint = nullptr;
  TPelkScrollBar* VertScrollBar = nullptr;
  TPelkScrollBar* HorzScrollBar = nullptr;
  QImage DefaultBitmap;
  QImage AnchorBitmap;
  std::vector<TAttachIcon> AttachIcons;
  TAttachIconList AttachIconList;  // the same icons as the builder reads them (pointers into AttachIcons)
  std::unique_ptr<TResourceForm> ResourceForm;
  int HorzScrollBarSize = 0, VertScrollBarSize = 0;
  int LastVertScrollBarWidth = -1;

  // ---- The shown document (owned; all nil while nothing is shown) -------------------------------------------------
  TUPtr<TUDocument> UDocument;
  std::string FileName;
  std::unique_ptr<TUEdit> UEdit;
  std::unique_ptr<TUInOut> UInOut;
  std::unique_ptr<TUCursorPos> UCursorPos;
  std::unique_ptr<TUSelection> USelection;
  bool ReadOnly = false;
  std::unique_ptr<TBitmapRegistry> BitmapRegistry;
  std::unique_ptr<TOleRegistry> OleRegistry;
  std::unique_ptr<TVDocument> VDocument;
  std::unique_ptr<TPlixBuilder> PlixBuilder;

  // ---- Templates and bookkeeping ----------------------------------------------------------------------------------
  TUPtr<TUChars> DefaultUChars;
  TUPtr<TUParagraph> DefaultUParagraph;
  std::vector<TUsedFile> UsedFiles;
  std::unique_ptr<platform::TMemoryStream> DocumentSnapshot;
  TUObject* HighlightedCell = nullptr;
  std::unique_ptr<std::vector<std::unique_ptr<TUHighlight>>> Highlights;
  bool PageLayoutMode = false;
  TPageBreaks HBreaks, VBreaks;

  // ---- Page settings ------------------------------------------------------------------------------------------------
  bool PageSkipBlank = true;
  int PageBreaksMode = 2;
  double PageWidthMM = 210.0, PageHeightMM = 297.0;
  double PageTopMarginMM = 20.0, PageBottomMarginMM = 20.0, PageLeftMarginMM = 20.0, PageRightMarginMM = 20.0;
  bool PageFlipOddMargins = false;
  double PageScale = 1.0;
  bool PageSyncHiddenChars = false;
  int PageStartNumber = 1;
  bool PageUseTemplates = false;
  TUDocument* EvenUDocument = nullptr;  // not owned
  TUChars* EvenPageNumberUChars = nullptr;
  TURow* EvenMaxHeightURow = nullptr;
  double EvenScale = 1.0;
  double EvenLeftMarginMM = 10.0, EvenRightMarginMM = 10.0, EvenTopMarginMM = 10.0, EvenBottomMarginMM = 10.0;
  TUDocument* OddUDocument = nullptr;  // not owned
  TUChars* OddPageNumberUChars = nullptr;
  TURow* OddMaxHeightURow = nullptr;
  double OddScale = 1.0;
  double OddLeftMarginMM = 10.0, OddRightMarginMM = 10.0, OddTopMarginMM = 10.0, OddBottomMarginMM = 10.0;

  // ---- Interaction state ------------------------------------------------------------------------------------------
  int DragAccept = -1;  // the drag-over answer; -1 not asked yet
  int MouseState = 0;   // 0: none
  std::string LastTargets[2];
  int CaretPxX = 0, CaretPxY = 0, CaretPxHeight = 0;
  int CaretSlant = INT_MAX;
  bool CaretDrawn = false;
  double CaretX = 0, CaretMidY = 0;
  bool CaretVisible = false;
  QTimer CaretTimer;
  bool HasFocus = false;
  double SelStartX = 0, SelStartY = 0, SelEndX = 0, SelEndY = 0;
  double RememberedX = 0;
  bool UpdateRememberedX = true;
  bool ReadOnlySelection = false;
  int LastMouseX = -1, LastMouseY = -1;

  // ---- Settings (setters below say what a change does) ------------------------------------------------------------
  TUColor BgColor, GlassColor, FieldBgColor, LightGlassColor, PageBreakColor;
  int PageBreakPitch = 4;
  int CaptureWidth = 3;
  double MinSize = 10.0;
  int MouseMoveThreshold = 2;
  bool DrawFrames = false, DrawSpaces = false, DrawEOPs = false, DrawAnchors = false;
  char SpaceChar = static_cast<char>(183), EOPChar = static_cast<char>(182), NbspChar = static_cast<char>(176);
  double Scale_PPL = 1.0;
  double PixelsPerInch = 96.0;
  std::string ClipboardPath;  // the per-user clipboard folder
  bool DBOnline = false;
  double MainTopMargin = 20.0, MainBottomMargin = 20.0, MainLeftMargin = 20.0, MainRightMargin = 20.0;
  double LeftMargin = 30.0, RightMargin = 30.0;
  double TextIndent = 0.0;
  std::int64_t MaxBitmapMem = 10000000;
  std::string DefaultFontName = "Times New Roman";
  double DefaultFontSize = 16.0;
  std::vector<std::string> SpecialFontList;
  std::uint8_t FontCharSet = 204;
  double AttachFontSize = 12.0;
  std::string AttachFontName = "Arial";
  bool DrawAttachName = false;
  platform::TColor LinkTextColor = platform::clHighlight;
  bool LinkUnderline = true;
  int CursorBlinkRate = 500;
  int DefaultFormat = 0;
  bool TextSubstBreakLinks = false;
  bool TextSubstExpandSel = true;
  int CompareDocChange = 2;
  std::vector<std::string> AudioExtList;
  bool UseCellHighlight = true;
  std::string HintedObjectList;
  int ColsCount = 1, RowsCount = 1;
  double ColsWidth = 100.0, RowsHeight = 20.0;
  TUBorderType BorderType = cuBorder_Solid;
  double BorderWidth = 1.0;
  TUColor BorderColor;

  TPelkToolbarState Toolbar;

  bool BlockKeys = false;
  bool BlockUpdateVisuals = false;
  bool FreezeCursor = false;
  bool KeyHandledByDebug = false, DebugKeyMode = false;
  bool RevisionDrawActive = true, RevisionDrawNonActive = true;
  std::string RevisionActive;
  TUColor RevisionColorActive, RevisionColorNonActive;
  double RevisionLineOffset = 0.0, RevisionLineWidth = 3.0;
  QTimer ScrollTimer;
  int MouseScrollRate = 200;
  int AutoScrollX = 0, AutoScrollY = 0;
  int LastCursor = INT_MAX;
  std::uint8_t KeyMapping = 0;  // the component sets 1
  TUObject* ActiveCell = nullptr;
  std::uint8_t ActiveCellMode = 3;
  QTimer HintTimer;
  std::string HintSource, HintSourceType;
  int HintX = 0, HintY = 0;
  bool DrawSourceBackground = false;  // the component sets True

  // The marker that ActiveCell holds for "no cell active" ("---").
  static TUObject* NoActiveCellMarker();

  // ---- Events -----------------------------------------------------------------------------------------------------
  TPelkWishToOpenParaEvent OnWishToOpenPara;
  TPelkWishToMakeLinkEvent OnWishToMakeLink;
  TPelkWishToOpenFileEvent OnWishToOpenImage, OnWishToOpenVideo, OnWishToOpenAttach;
  TPelkRequestParaEvent OnRequestPara;
  TPelkFileSaveAsEvent OnImageSaveAs;
  TPelkFileChangeEvent OnImageChange;
  TPelkFileSaveAsEvent OnAttachSaveAs;
  TPelkFileChangeEvent OnAttachChange;
  TPelkFileSaveAsEvent OnACISSaveAs;
  TPelkFileChangeEvent OnACISChange;
  TPelkFileSaveAsEvent OnVRMLSaveAs;
  TPelkFileChangeEvent OnVRMLChange;
  TPelkFileSaveAsEvent OnVideoSaveAs;
  TPelkFileChangeEvent OnVideoChange;
  TPelkDragArrivedEvent OnDragArrived;
  TPelkDragDroppedEvent OnDragDropped;
  TPelkChangeStyleEvent OnChangeFontStyle;
  TPelkChangeVAlignEvent OnChangeVAlign;
  TPelkChangeLinkEvent OnChangeLink;
  TPelkChangeFontAttrEvent OnChangeBold, OnChangeItalic, OnChangeUnderline;
  TPelkChangeFontNameEvent OnChangeFontName;
  TPelkChangeFontSizeEvent OnChangeFontSize;
  TPelkChangeFontColorEvent OnChangeFontColor;
  TPelkChangeCreateTableEvent OnChangeCreateTable;
  TPelkChangeStyleEvent OnChangeParaStyle;
  TPelkChangeHAlignEvent OnChangeHAlign;
  TPelkChangeRevisionEvent OnChangeRevision;
  TPelkNotifyEvent OnChangeToolbar;
  TPelkAppendRevisionEvent OnAppendRevision;
  TPelkParseRevisionStringEvent OnParseRevisionString;
  std::function<void()> OnRequestFocus;
  TPelkTargetMouseEvent OnTargetMouseOver, OnTargetMouseOut;
  TPelkRequestTextSubstEvent OnRequestTextSubst;
  TPelkProcessKeyDownEvent OnProcessKeyDownHook;
  TPelkNeedToBackupEvent OnNeedToBackup;
  TPelkCreateControl OnCreateControlHook;
  std::function<void()> OnResizeHook;
  TPelkUpdateFieldEvent OnUpdateField;
  TPelkSetListMarkerEvent OnSetListMarker;
  TPelkScrollEvent OnScroll;
  TPelkDocumentChangedEvent OnDocumentChanged;
  TPelkGetFieldHintEvent OnGetFieldHint;

  // ---- Opening, closing, saving -------------------------------------------------------------------------------------
  // Closes, loads the file (the kernel owns the loaded document), stores its full name and opens it. A failed load
  // leaves the kernel empty and raises.
  void OpenLocal(const std::string& FileName, const std::string& Path, bool ReadOnly, const std::string& TargetID);
  // Closes; opens a clone of Doc when it is given (the caller keeps Doc).
  void OpenUDocument(const TUDocument* Doc, const std::string& Path, bool ReadOnly, const std::string& TargetID);
  // Takes Doc. With a document shown, closes it first and then opens Doc; a nil Doc only closes. Raises (after
  // closing, Doc freed) when a surface is missing or any step fails.
  void Open(TUPtr<TUDocument> Doc, const std::string& Path, bool ReadOnly, const std::string& TargetID);
  // Tears the document down; the ID of the paragraph holding the start of a range selection, or of the upper-left
  // cell of a cell selection, else ''.
  std::string CloseLocal();
  // Saves to the document's own file: Format -1 DefaultFormat, 0 ".sgm", 1 ".zsg", 2 ".kelm".
  void SaveLocal(int Format, bool ResetModified);
  // Writes the document in another form: 0 markup, 1 compressed, 2 binary, 3 HTML with Title, 4 plain text.
  void ExportTo(const std::string& FileName, int Format, const std::string& Title);
  // A new clone of the shown document (the caller owns it); nil when nothing is shown.
  TUPtr<TUDocument> UDocumentClone() const;

  // ---- Change test and used files ---------------------------------------------------------------------------------
  const std::vector<TUsedFile>& UsedFilesList();
  void BuildUsedFilesList(const std::vector<TUObject*>& Children);
  void ResetFileModifiedFlag();
  void SetFileUsed(const std::string& FileName);
  // Takes effect only while nothing is shown.
  void SetCompareDocChange(int Value);
  void StoreUDocument();
  bool CompareUDocumentChanged();

  // The cell under the mouse; a cell set gets a release hook that clears the field, clearing the field clears it.
  void SetHighlightedCell(TUObject* Cell);
  void DoDestroyHighlightedCell(TUObject* Obj);

  void DoNeedToBackup(TPelkSender Sender, const std::string& ActionType);
  // Registers a new object: images with the bitmap registry, ACIS, VRML, video, equation and control blocks with the
  // control registry; anything else is ignored.
  void OnInsertHandler(TUEdit* Edit, TUObject* UObject);

  // End of a build: OnDocumentChanged (1 insert, 2 delete, 0 global), then every highlight cleared.
  void DoCommonBuild(TUModificationKind Kind);
  // A paragraph dies: its revision-interval records of the laid-out document go with it.
  void DoDestroyEx(TUObject* Obj);

  // ---- Toolbar state ----------------------------------------------------------------------------------------------
  // Each fires its event (Sender the kernel) and, when the item is enabled and defined, writes the value into the
  // template run or paragraph.
  void DoChangeFontStyle();
  void DoChangeParaStyle();
  void DoChangeRevision();
  void DoChangeCreateTable();
  void DoChangeHAlign();
  void DoChangeVAlign();
  void DoChangeLink();
  void DoChangeBold();
  void DoChangeItalic();
  void DoChangeUnderline();
  void DoChangeFontName();
  void DoChangeFontSize();
  void DoChangeFontColor();
  // Read-only: every defined and enabled flag but those of the link and of table creation cleared, and the eleven
  // events fired.
  void DisableToolbarForReadOnly();

  // ---- Editing commands (PelkKernels_Edit.cpp) ---------------------------------------------------------------------
  // Every edit runs one frame: its guard, the backup event for destructive commands, a modification for the
  // builder, the document operation, the caret or selection settled, the toolbar state, the build and the redraw. A
  // command whose operation raises still drops caret and selection, lays the document out whole and redraws before
  // the exception leaves (or is reported), so the layout never keeps a freed object.

  // A change at Obj (nil: at the selection, else the caret) is forbidden: a read-only document, a protected cell, a
  // content-reference table, or a place outside the active cell's fence; or a field (FieldOnly then True, when the
  // field is the only reason).
  bool GetReadOnlyContext();
  bool GetReadOnlyContext(bool& FieldOnly);
  bool GetReadOnlyContext(TUObject* Obj, bool& FieldOnly);

  // Clones Segment and inserts the clone (the caller keeps Segment); failures go to the exception observer.
  void InsertUSegment(const TUSegment* Segment);
  // Imports the file into a segment and inserts it; failures go to the exception observer.
  void InsertDocument(const std::string& FileName, bool NoFileCopy);
  // One new block naming the file part of FileName (without its folder).
  void InsertImage(const std::string& FileName);
  void InsertFile(const std::string& FileName);
  void InsertACIS(const std::string& FileName);
  void InsertVRML(const std::string& FileName);
  void InsertVideo(const std::string& FileName);
  // An equation whose file is "Equation_" + its ID, with "+" appended while the document's folder holds that name.
  void InsertEquation();
  void InsertControl(const std::string& ControlType);
  void EditCopy();
  void EditCut();
  void EditClear();
  void EditPaste();
  void EditPasteUnformatted();
  void EditSelAll();
  void EditSelCellContent();
  // A table without dialog: Auto width, sub-aligned, Cols absolute columns of ColsWidth and Rows rows of RowsHeight;
  // every cell side gets GetUBorderType(BorderType), BorderWidth (the default when not above 0) and BorderColor.
  // Nothing for fewer than one column or row.
  // The create-table dialog from the table defaults, with their border (UseDefaults) or a solid black one of width
  // 1.0; the dialog pastes the table at the caret. True when a table went in.
  bool CreateTable(bool UseDefaults);
  void CreateTableDefault();
  void CreateTableDefault(platform::TColor BorderColor, std::uint8_t BorderType, double BorderWidth);
  void CreateTableDefault(int Cols, int Rows, double ColsWidth, double RowsHeight, platform::TColor BorderColor,
                          std::uint8_t BorderType, double BorderWidth);
  // Stores the table defaults: the border type only when not 0 (1 none, 2 solid, 3 double, any other solid), the
  // border width only when above 0.
  void SetTableDefaults(int Cols, int Rows, double ColsWidth, double RowsHeight, platform::TColor BorderColor,
                        std::uint8_t BorderType, double BorderWidth);
  // 0 the default border type, 1 none, 2 solid, 3 double, any other solid.
  TUBorderType GetUBorderType(std::uint8_t Value) const;
  void UpdateFields(bool All);
  void RequestTextSubst();
  // The active cell's ID, "---" for the fence without cell, '' for none.
  std::string GetActiveCell() const;
  void SetActiveCell(const std::string& Value);

  // Helpers of the commands.
  void InsertSegment(TUPtr<TUSegment> Segment, bool Global);
  void PrepareToPaste();
  void PutCursorToCell(TUCell* Cell);
  // Fills the content-reference tables without columns among Objects, pass after pass; Objects then lists the
  // document's descendants afresh. A reference that fails to load loses its table (or its holder) and is reported.
  void LoadConRefTables(std::vector<TUObject*>& Objects, bool CopyVAlign);
  void SelectField(TUFragment* Fragment, bool Repaint);
  bool UpdateField(TUFragment* Fragment, TUSegment* Segment, int& FirstIndex, int& LastIndex, int& Delta);
  void UpdateParaFields(TUParagraph* Paragraph, int From, int To);
  void UpdateAreaPartsFields(const TUList<TUAreaPart>& Parts, int FirstPara, int LastFragment, int LastPara,
                             int FirstFragment);
  // The position of the last Ch in S, -1 when none.
  static int LastPos(char Ch, const std::string& S);

  // ---- Formatting commands, toolbar state, lists (PelkKernels_Format.cpp) -------------------------------------------
  // Recomputes every toolbar item at the caret or over the selection and announces all thirteen, after
  // OnChangeToolbar.
  void SetToolbarAtContext();
  void SetVAlign(int Index);
  void SetLink(const std::string& Link);
  void SetBold(bool Value);
  void SetItalic(bool Value);
  void SetUnderline(bool Value);
  void SetFontName(const std::string& Name);
  // Relative: added to the item and to each run's own size (never below 1.0).
  void SetFontSize(double Size, bool Relative);
  void SetFontColor(std::uint8_t R, std::uint8_t G, std::uint8_t B);
  // Flags: 1 rebuild and redraw, 2 a range widens to whole paragraphs, 4 every fragment of the style StyleName.
  void SetFontStyle(const TByteSet& Attrs, const std::string& StyleName, int VAlign, const std::string& Link,
                    const std::string& FontName, double Size, std::uint8_t R, std::uint8_t G, std::uint8_t B,
                    bool Bold, bool Italic, bool Underline, std::uint8_t Flags);
  void SetParaHAlign(int Index);
  void SetParaIndent(double Indent, bool Relative);
  // Side 2 left, 3 right, 4 top, 5 bottom; any other Side does nothing.
  void SetParaMargin(double Value, int Side, bool Relative);
  void SetParaLinesSpacing(double Value);
  void SetParaRevision(const std::string& Revision);
  // Every paragraph of the document, nested ones included.
  void SetParaRevisionHax(const std::string& Revision);
  // Flags: 1 rebuild and redraw, 4 every paragraph of the style StyleName.
  void SetParaStyle(const TByteSet& Attrs, const std::string& StyleName, int HAlign, double Indent, double MarginLeft,
                    double MarginRight, double MarginTop, double MarginBottom, double LinesSpacing, bool Clear,
                    const std::string& Revision, std::uint8_t Flags);
  void RebuildList(int StartIndex);
  void SetListType(int Index);
  void SetMarkerPostfix(const std::string& Postfix);
  // The list rows the caret or selection covers (not owned).
  std::vector<TURow*> GetCoveredListRows();
  void SetListMarker(TURow* Row);
  void SetListMarker(TURow* Row, const std::string& MarkerSource, const std::string& MarkerPostfix,
                     const TUParagraph* Paragraph, const TUChars* Chars);
  static TUParagraph* ListSampleUParagraph(TURow* Row);
  static TUChars* ListSampleUChars(TURow* Row);
  // The file's Name when AbsPath, else the document's Folder + "\" + Name.
  std::string FullFilename(const TUFile* File) const;

  // ---- View ---------------------------------------------------------------------------------------------------------
  void UpdateVisuals();
  void RenderAll(bool UpdateView, bool Paint);
  void PaintPaint(TPelkSender Sender);
  void RenderCursor();
  void RenderSelection();
  void RenderSelection(const TUSelection* Selection, TUColor Color);
  void RenderHighlights();
  void RenderNonActiveCellShadow();
  void RenderCellHighlight();
  void RenderPageBreaks();
  void ClearHighlights(TUHighlightClearEvent Event);
  void ScrollTo(const std::string& ID);
  void ScrollTo(TUObject* UObject);
  // A caret (made when there is none) at index 0 of the paragraph's first fragment, then ScrollTo.
  void SetCursorTo(const std::string& ID);
  void GetUParagraphPos(TUParagraph* Paragraph, double& X, double& Y);
  void GetVDocumentViewParam(double& XPos, double& YPos, double& Width, double& Height);
  static int ModificationKindToInt(TUModificationKind Kind);
  // The block's Y plus that of each ancestor up to and including the main block.
  double FindVBlockY(const TVBlock* Block) const;

  void HorzScrollBarChange(TPelkSender Sender);
  void VertScrollBarChange(TPelkSender Sender);
  void HorzScrollBarScroll(TPelkSender Sender, TScrollCode Code, int& ScrollPos);
  void VertScrollBarScroll(TPelkSender Sender, TScrollCode Code, int& ScrollPos);
  void PanelCanResize(TPelkSender Sender, int& NewWidth, int& NewHeight, bool& Resize);
  void PanelResize(TPelkSender Sender);
  void CursorTimer();
  void ScrollTimerTick();
  void RemoveFocus();
  void RestoreFocus();

  // ---- View settings ------------------------------------------------------------------------------------------------
  void SetBgColor(TUColor Value);
  void SetGlassColor(TUColor Value);
  void SetFieldBgColor(TUColor Value);
  void SetPageBreakColor(TUColor Value);
  void SetPageBreakPitch(int Value);
  void SetCaptureWidth(int Value);
  void SetMinSize(double Value);
  void SetDrawFrames(bool Value);
  void SetDrawSpaces(bool Value);
  void SetDrawEOPs(bool Value);
  void SetDrawAnchors(bool Value);
  void SetSpaceChar(char Value);
  void SetEOPChar(char Value);
  void SetNbspChar(char Value);
  // Zoom; a value that is not finite or not above 0 is refused.
  void SetScale_PPL(double Value);
  void SetPixelsPerInch(double Value);
  void SetClipboardPath(const std::string& Value);
  void SetDBOnline(bool Value);
  void SetMainTopMargin(double Value);
  void SetMainBottomMargin(double Value);
  void SetMainLeftMargin(double Value);
  void SetMainRightMargin(double Value);
  void SetLeftMargin(double Value);
  void SetRightMargin(double Value);
  void SetTextIndent(double Value);
  void SetMaxBitmapMem(std::int64_t Value);
  void SetDefaultFontName(const std::string& Value);
  void SetDefaultFontSize(double Value);
  void SetAttachFontSize(double Value);
  void SetAttachFontName(const std::string& Value);
  void SetDrawAttachName(bool Value);
  void SetFontCharSet(std::uint8_t Value);
  // The list is rebuilt from the upper-cased comma text; read back as comma text.
  void SetSpecialFontList(const std::string& CommaText);
  std::string GetSpecialFontList() const;
  void SetAudioExtList(const std::string& CommaText);
  std::string GetAudioExtList() const;
  void SetCursorBlinkRate(int Value);
  void SetMouseScrollRate(int Value);
  void SetRevisionActive(const std::string& Value);
  void SetRevisionDrawActive(bool Value);
  void SetRevisionDrawNonActive(bool Value);
  void SetRevisionColorActive(TUColor Value);
  void SetRevisionColorNonActive(TUColor Value);
  void SetRevisionLineOffset(double Value);
  void SetRevisionLineWidth(double Value);
  void SetDrawSourceBackground(bool Value);
  void SetActiveCellMode(std::uint8_t Value);


  // ---- Page layout, page count, printing, page setup (PelkKernels_Print.cpp) ----------------------------------------
  // Lengths of the page settings are millimetres; a millimetre is 480 / (127 x scale) document units.
  void SetPageLayoutMode(bool Value);
  void UpdatePageLayout();
  void SetPageWidthMM(double Value);
  void SetPageHeightMM(double Value);
  void SetPageBreaksMode(int Value);
  void SetPageTopMarginMM(double Value);
  void SetPageBottomMarginMM(double Value);
  void SetPageLeftMarginMM(double Value);
  void SetPageRightMarginMM(double Value);
  void SetPageScale(double Value);
  // The pages of the document at the page settings; 0 when nothing is shown or the margins leave no text area.
  int PageCount();
  // Pages FromPage to ToPage (0-based, clamped) onto the job the caller began on the printer in force, Copies times
  // (Collate: the range in turn, else each page in turn). False when a failure was reported (the caller aborts);
  // layout, drawing flags and breaks are put back in every case.
  bool PrintDocument(int FromPage, int ToPage, int Copies, bool Collate);
  // The print command: the print dialog, then one job (aborted when a page fails).
  void Print();
  // The page setup dialog applied to the page settings.
  void PageSetup();
  // In page-layout mode with more than one page across: the scale that fits the document on one page across.
  void AdjustScale();
  // The builder's after-build hook while page-layout mode is on: the breaks follow the build.
  void DoPrintBuild(TUModificationKind Kind);
  void GetPageXY(int Page, int& Column, int& Row) const;
  bool PageIsBlank(int Column, int Row) const;
  void RenderPageToCanvas(int Column, int Row, double LeftMM, double TopMM, double Scale);
  void RenderTemplateToCanvas(int PageNumber, TUDocument* Template, TUChars* PageNumberChars, TURow* MaxHeightRow,
                              double Scale, double LeftMM, double RightMM, double TopMM, double BottomMM);

  // ---- Mouse on a read-only view, hover targets, field hint, activating files ---------------------------------------
  // The state machine has all seven states; a read-only view without text selection uses none, DragLinks and
  // DragDocument.
  TUSelectionMode SelectionMode = pkUSelection_LeftToRight;
  // Anchor of a range selection by mouse: the character boundary where the button went down, and whether it lies
  // in a read-only context (the selection is then made without a caret).
  TUFragment* SelAnchorFragment = nullptr;
  int SelAnchorIndex = 0;
  bool AnchorReadOnly = false;
  // The last drop: its source and paint-box point.
  void* DropSource = nullptr;
  int DropX = 0, DropY = 0;
  // Drops from other controls. A drag entering or leaving is asked anew (DragAccept -1); a drag that carries no
  // source (from another process) is refused.
  bool PaintDragOver(void* Source);
  void PaintDragDrop(void* Source, int X, int Y);
  // The object a link dragged out of the view carries: the link pressed.
  std::unique_ptr<TPelkDragLink> PaintStartDrag() const;
  void PopupInsertValue(TPelkSender Sender);
  void PopupInsertConRef(TPelkSender Sender);
  // Which end of the selection the last key moved: 0 none, 1 the start, 2 the end.
  std::uint8_t MoveEnd = 0;
  std::string DragLinkText;
  int DragLinkX = 0, DragLinkY = 0;
  bool SpaceDrag = false;
  int DragDocX = 0, DragDocY = 0, DragDocHorzPos = 0, DragDocVertPos = 0;
  std::unique_ptr<THintForm> HintForm;

  void PaintMouseDown(TPelkSender Sender, TMouseButton Button, platform::TShiftState Shift, int X, int Y);
  void PaintMouseMove(TPelkSender Sender, platform::TShiftState Shift, int X, int Y);
  void PaintMouseUp(TPelkSender Sender, TMouseButton Button, platform::TShiftState Shift, int X, int Y);
  void DoLeftClick(int X, int Y, platform::TShiftState Shift, const TVPointInfo& Info);
  void ExpandSelRangeToPoint(const TVPointInfo& Info);
  void ExpandSelRangeToField();
  void ExpandSelCellsToPoint(int X, int Y, const TVPointInfo& Info);
  // The anchor cell of a cell selection by mouse and its table's cell matrix, taken at the press.
  TUCell* SelCellsAnchor = nullptr;
  TUCellMatrix SelCellsMatrix;
  // How a pressed column border changes the table: none in a read-only context, else by KeyMapping and the keys.
  TDragColMode GetDragColMode(platform::TShiftState Shift, bool ReadOnlyContext) const;
  // The pixel limits of the dragged border (MinSize kept on both sides; DragColRight INT_MAX: no right limit); a drag
  // under way moves its start with the left limit, so a scroll keeps its distance.
  void CalculateDragColRange();
  // The column whose right border is dragged, its table and the drag's pixels.
  TUCol* DragCol = nullptr;
  TUTable* DragColTable = nullptr;
  int DragColLeft = 0, DragColRight = INT_MAX, DragColStartX = INT_MAX, DragColX = 0;
  TDragColMode DragColMode = dmNone;
  int DragColGrip = 0;  // the press's distance from the border's pixel
  // The block moved inside its cell: its laid-out container, the cell's (the area), and the grip inside the block.
  TVContainer* DragAbsBlock = nullptr;
  TVContainer* DragAbsArea = nullptr;
  int DragAbsOffsetX = 0, DragAbsOffsetY = 0;
  // The Status flags of the cell under the point (0 without Status or off cells); the border flags of the point's
  // side, OR-ed with the opposite side of the neighbour there.
  int GetCellFlags(const TVPointInfo& Info) const;
  int GetCellBorderFlags(const TVPointInfo& Info) const;
  int GetCellBorderFlags(const TVPointInfo& Info, TUSideType Side) const;
  // A press that grips an absolutely placed block (its laid-out container); each move places it in its cell.
  void StartDragAbs(TVContainer* Block, int X, int Y);
  void MoveDragAbs(int X, int Y);
  // The cursor and cell highlight over an editable view while no button state is active.
  void HoverEditable(platform::TShiftState Shift, const TVPointInfo& Info);
  // Sets the cursor by number when it differs from the last one set.
  void DoCursorChange(int Cursor);
  // Code 0 a link, 1 a revision: entering fires OnTargetMouseOver, leaving OnTargetMouseOut with the value left.
  void UpdateMouseMoveTarget(std::uint8_t TargetCode, const std::string& Value);
  void SetReadOnlySelection(bool Value);
  void EndDragDocument();
  void HintEnable(int X, int Y, const std::string& Text);
  void HintDisable();
  void HintTimerTick();
  // The link is handed to OnWishToOpenPara.
  void PopupGotoLink(TPelkSender Sender, const std::string& Link);
  // The block's full file name goes to OnWishToOpenAttach / OnWishToOpenImage; when no handler takes it, the shell
  // opens it, but only a file inside the document's folder that is neither a program nor a script.
  void PopupActivateAttach(TPelkSender Sender, TUAttach* Attach);
  // Counts the opens and closes, so that work queued for one document is dropped once another is shown.
  unsigned OpenSerial = 0;
  // Activates the auto-start attachments an open collected, after the open has finished (a handler may show a box or
  // open a sound); nothing when another document was opened or the view closed meanwhile.
  void PostAutoStart(std::vector<TUAttach*> Attaches);
  void PopupActivateImage(TPelkSender Sender, TUImage* Image);

  // ---- Embedded objects and host controls (PelkKernels_Exports.cpp) --------------------------------------------------
  // The resource table of the HTML export of one of this engine's controls, while it runs (not owned).
  TExternalResourceTable* ExportResources = nullptr;
  // The last context menu was the cells menu (the menus set it, PopupChanged reads it).
  bool LastPopupWasCellsMenu = false;

  // The control registry's hooks.
  void DoWinControlCreate(QObject* Sender, TUBlock* Block, bool ReadOnly, QWidget* Parent, QWidget*& Control,
                          bool& ParentSet);
  void DoWinControlRelease(QObject* Sender, TUBlock* Block, QWidget* Control);
  // "OEGeneral_FileOpenError" (full name) when a 3-D control refuses the block's new file.
  void DoWinControlChanged(QObject* Sender, TUBlock* Block, QWidget* Control);
  void DoWinControlGetAutoSize(QObject* Sender, TUBlock* Block, QWidget* Control, double& Width, double& Height);
  void DoWinControlSetDrawScale(QObject* Sender, TUBlock* Block, QWidget* Control, double Scale);
  void DoWinControlRefresh(QObject* Sender, TUBlock* Block, QWidget* Control);
  // The laid-out document's printing hook: a host control draws itself.
  void DoOleDrawToCanvas(TUBlock* Block, QWidget* Control, platform::TCanvas* Canvas, int X, int Y, int Width,
                         int Height, double Scale, bool& Drawn);
  // The builder's size hooks.
  void DoCalculateNewBlockSize(TUBlock* Block, QWidget* Control, double& Width, double& Height, bool HeightDerived);
  void DoProcessResize(TUBlock* Block, QWidget* Control, double Scale, double& Width, double& Height);
  void DoGetLogicalSize(TUBlock* Block, QWidget* Control, double& Width, double& Height);
  // The HTML export of a control block this engine shows; true when this engine has the block's control.
  bool DoExportUControl(TUControl* Control, const std::string& Style, int Indent, TExternalResourceTable& Resources,
                        std::string& Html);
  // Hooks of the host controls this engine makes.
  void DoGetTempFilename(TPelkSender Sender, const std::string& FileName, std::string& Result);
  void DoControlFileChanged(TPelkSender Sender, const std::string& FileName);
  void DoControlEnter(TPelkSender Sender);

  // Context-menu requests on blocks.
  void PopupSaveAs(TPelkSender Sender, TUBlock* Block);
  // A new file from outside the document's folder is copied in under a free name, which the block then keeps.
  void PopupChangeFile(TPelkSender Sender, TUBlock* Block);
  void PopupMakeLink(TPelkSender Sender, std::string& Link);
  void PopupActivateVideo(QObject* Sender, const std::string& FileName);
  void DoSelectUBlock(TUBlock* Block, bool& Selected, bool Update);
  void PopupChanged(TPelkSender Sender, TUCell* Cell1, TUCell* Cell2);
  // Prints the selection alone (the print command on a document holding a copy of it); the shown document, its
  // selection, the builder and page-layout mode are put back however printing ends.
  void PopupPrint(TPelkSender Sender);

  // ---- Keys (a reader's keys on a read-only view) -------------------------------------------------------------------
  void KeyDown(platform::TKeyWord& Key, platform::TShiftState Shift);
  void KeyUp(platform::TKeyWord& Key, platform::TShiftState Shift);
  void ProcessCursorMoveKey(platform::TKeyWord& Key, platform::TShiftState Shift, bool Locked);
  // A typed character, already in CP1251; set to 0 when the view took it.
  void KeyPress(char& Key);
  void KeyAlphaNum(char Ch);
  void KeyDelete();
  void KeyBackspace();
  void KeyEnter();
  // The caret or selection lies where nothing may be edited (a field alone does not lock).
  bool Locked();
  // Count blanks typed at the caret with the toolbar's attributes, then one global build; false without a caret.
  bool InsertBlanks(int Count);
  // The user's yes to deleting Block by key, announced to the backup as "Delete" with the block's kind.
  bool BlockDeleteConfirmed(TUFragment* Block);
  void InsertBlankPara();
  // Ctrl+Enter in the last cell of a row: a new row below it, a list row numbered on.
  void InsertNewListRow();
  // The caret into the next (previous) cell, into a table from beside it, or out of a table's last (first) cell.
  void ActionNext();
  void ActionPrior();
  // Scrolls the caret, or the selection's end the keys last moved, into the view with a margin.
  void BringCursorToClient();

  // ---- Context menus (PelkKernels_Popups.cpp) ------------------------------------------------------------------------
  // The resource form's command hooks (made once) and those that need the shown document (at every open).
  void ConnectResourceForm();
  void ConnectResourceFormToDocument();
  // The right button: the menu for what lies under the point (Info as PopupPointInfo gives it).
  void DoPopupClick(int X, int Y, platform::TShiftState Shift, const TVPointInfo& Info);
  // With a cell selection, the hit test one level below the selected table's laid-out block; else Info.
  TVPointInfo PopupPointInfo(int X, int Y, const TVPointInfo& Info);
  // Drop answer 3: the insert menu at the drop point, shown once the drop's event has ended.
  void PostInsertPopup(int X, int Y);
  // The characters menu at the caret (Apps, Shift+F10); failures go to the exception observer.
  void KeyApps();
  // Table commands: the cells or table menu's item run directly on the given target. A target in a locked place
  // is refused.
  void TableUniteCells(TUCell* UpperLeft, TUCell* LowerRight);
  void TableBreakCells(TUCell* UpperLeft, TUCell* LowerRight);
  void TableDeleteRows(TUCell* UpperLeft, TUCell* LowerRight);
  void TableDeleteCols(TUCell* UpperLeft, TUCell* LowerRight);
  void TableInsertRow(TUTable* Table, int Index);
  void TableInsertCol(TUTable* Table, int Index);
  void TableDeleteTable(TUTable* Table);

  // ---- Developer panel (PelkKernels_Debug.cpp) -----------------------------------------------------------------------
  // The panel and the developer keys work only while this is on (off by default).
  bool DeveloperMode = false;
  std::unique_ptr<TDebugManager> DebugManager;
  // Corner clicks counted towards opening the panel.
  int DebugClickCount = 0;
  void SetDeveloperMode(bool Value);
  // Called first by every left click; true when the click was taken (it opened the panel).
  bool ActivateDebugForm(int X, int Y);
  void SetDebugDrawContainerFrames(bool Value);
  void SetDebugDrawNonContainerFrames(bool Value);
  void SetDebugDrawContentsLinks(bool Value);
  void SetDebugDrawCarets(bool Value);
  // The developer key step, ahead of everything else of a key: true when the key was taken (Key is then 0).
  bool DebugKeyDown(platform::TKeyWord& Key, platform::TShiftState Shift);
  // A mouse move: the panel's point info and absolute coordinates.
  void DebugMouseMove(int X, int Y, const TVPointInfo& Info);

 private:
  void RunPopup(bool CellsMenu, const std::function<void()>& Show);
  void PrepareResourceForm(bool Locked);
  void ScreenPoint(int X, int Y, int& SX, int& SY) const;
  bool TableCommandAllowed(TUObject* Target);
  void RunCellsCommand(TUCell* UpperLeft, TUCell* LowerRight, TResourceForm::THandler Handler);
  void RunTableCommand(TUTable* Table, int Index, bool Row, TResourceForm::THandler Handler);

  // ---- The edit frame ----
  bool HasCaret() const;
  bool HasSelection() const;
  // Guards: A a change allowed; B a selection whose change is allowed or refused only for a field; F a caret or
  // selection whose change is allowed or refused only for a field.
  bool GuardA();
  bool GuardB();
  bool GuardF();
  // The modification of an edit at the caret (insert) or over a range (delete); global otherwise.
  TUModification EditModification(bool RangeAsDelete);
  // Steps 5 to 7 of the frame: caret or selection settled, toolbar state, build, redraw.
  void FinishEdit(TUModification Modification);
  // After a failed operation: caret and selection dropped, toolbar state, a global build, a redraw.
  void AbandonEdit();
  // Builds after a change of runs in the paragraphs from First through Last only, when that gives what a global
  // build gives (paragraphs of the document holding nothing but runs); a global build otherwise.
  void RebuildParagraphs(TUParagraph* First, TUParagraph* Last);
  void InsertFileBlock(TUPtr<TUMediaBlock> Block, const std::string& FileName);
  void InsertSegment(TUPtr<TUSegment> Segment, bool Global, const std::function<void()>& AfterPaste);
  TUPtr<TUSegment> NewSegment() const;
  // Clears a selection as a paste does and pastes the segment at the caret; a global build follows.
  void PasteAsGlobal(TUPtr<TUSegment> Segment);
  TUSelection* NewRange(TUFragment* Start, int StartIndex, TUFragment* End, int EndIndex);
  void DropCaretAndSelectionIn(const TUObject* Area);
  void CutOrClear(bool Cut);
  int LoadConRefTable(TUTable* Table, bool CopyVAlign, std::vector<std::string>& Chain,
                      std::unordered_set<TUTable*>& Tried);
  void RemoveConRefTable(TUTable* Table, std::unordered_set<TUTable*>& Tried);
  TUPtr<TUSegment> FieldSegmentFromFile(const std::string& FileName, const std::string& ItemID);
  // The three paragraph items over a rectangle of cells.
  void ToolbarParaItemsOverCells(const TUSelection& Selection);
  // Character command: the item's value set, defined and announced; over a selection the runs take it.
  void ApplyCharsAttr(TUAttr Member, double Size = 0, bool SizeRelative = false);

  // The view exists with its main block.
  bool HasView() const;
  // ActionNext (Forward) and ActionPrior.
  void MoveAmongCells(bool Forward);
  // BuildVDocument of the whole document (nothing without a builder).
  void GlobalBuild();
  // A margin of the main block changed: the builder's copy, then with a document shown a build and a redraw.
  void MainMarginChanged();
  // One scroll bar fitted to the content; false when the component lays itself out again and the call must end.
  bool FitScrollBar(TPelkScrollBar* Bar, int ViewSize, int ContentSize, int NaturalSize, double& Pos, bool Centre);
  void AttachScrollBarHandlers(TPelkScrollBar* Bar, bool Attach);
  void ScrollBarChanged(TPelkScrollBar* Bar);
  static void CheckScrollBarPos(TPelkScrollBar* Bar, int& ScrollPos);
  void RedrawIfShown();
  void DrawGlass(int X, int Y, int W, int H, TUColor Color, int SlantLeft = 0, int SlantRight = 0);
  bool CellPixelBox(TUObject* Cell, int& X, int& Y, int& W, int& H) const;
  void ClearMouseTargets();

  // Page layout helpers: the text area of a paper size, the breaks for it, their count; the hook page-layout mode
  // found on entering it; the paper of the job PrintDocument prints on.
  double PageTextWidth(double PaperWidthMM) const;
  double PageTextHeight(double PaperHeightMM) const;
  void MakeLayoutBreaks(double Width, double Height);
  int CountBreakPages() const;
  // The pages (row x columns + column) some top-level block reaches, in page order.
  std::vector<int> NonBlankPages() const;
  void RelayAtPageWidth();
  TPlixCommonBuildEvent SavedCommonBuild;
  double PrintPaperWidthMM = 0, PrintPaperHeightMM = 0;

  // Bars that appeared within the current fitting pass stay shown until it ends.
  bool fitting_ = false;
  bool horzShownInPass_ = false, vertShownInPass_ = false;
};
