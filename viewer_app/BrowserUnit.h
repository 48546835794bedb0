// The main window of the viewer: the navigator on the left, the information panel with the publication's logo and
// the names of the shown data module, one tab per issue of the selected data module with the data-module viewer or
// the catalogue frame on the active tab, a tool bar with history, printing, page turning, zoom, audio and update
// buttons, and a 500 ms timer that carries out every navigation request (only the latest one).
//
// The window talks to the data-module viewer and to the catalogue frame only through TBrowserDocumentViewer and
// TBrowserCatalogueViewer; the factories below make them (the data-module viewer of PowerPelkViewerUnit, the
// catalogue frame of CataloguesViewerFrameUnit). StartBrowser is the program's start: it opens the database of a folder or ends the process with the
// error message.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "BFEngineUnit.h"
#include "Vosk_SDK_Interface.h"
#include "XMLUnit.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TKavrNavigatorFrame;
class TNavigatorCtSearchForm;
class TNavigatorTextSearchForm;
class TOzmScaleComboBox;

// What the main window hands over for a print: the issue of the active tab, the logo and the codification.
struct TBrowserPrintRequest {
  std::shared_ptr<IPSection> Issue;
  std::filesystem::path LogoFile;
  const TXMLElement* CodificationXML = nullptr;
};

// The events both viewers raise towards the main window.
struct TBrowserViewerEvents {
  // The name of a link's target for its tooltip; empty when none.
  std::function<std::string(QObject* Sender, const std::string& Target)> OnGetLinkName;
  std::function<void(const std::string& Target)> OnOpenLink;
  std::function<void(const std::filesystem::path& FileName)> OnPlayAudio;
  std::function<void()> OnAudioClosed;
};

// The data-module viewer as the main window uses it.
class TBrowserDocumentViewer : public TBrowserViewerEvents {
 public:
  enum TChangesAlign { caTop, caBottom, caLeft, caRight };
  virtual ~TBrowserDocumentViewer() = default;
  // The control placed on the active tab; owned by the viewer object.
  virtual QWidget* Widget() = 0;
  // Shows an issue folder (only one holding "index.sgm").
  virtual void Open(const std::filesystem::path& Folder, const TXMLElement* PictXML,
                    const std::filesystem::path& PictFolder) = 0;
  // Closes the document shown, if any, raising OnAudioClosed then.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void ShowChanges(bool Visible) = 0;
  virtual void SetChangesAlign(TChangesAlign Align) = 0;
  virtual void SetScale(double Scale) = 0;
  virtual void PrintPreview(const TBrowserPrintRequest& Request) = 0;
};

// The catalogue frame as the main window uses it.
class TBrowserCatalogueViewer : public TBrowserViewerEvents {
 public:
  virtual ~TBrowserCatalogueViewer() = default;
  virtual QWidget* Widget() = 0;
  // How the frame resolves its links.
  std::function<std::shared_ptr<IPNode>(const std::string& Target)> LinkResolver;
  // Opens a catalogue issue, selecting the item whose RSRV1 is ItemCode when not empty.
  virtual void OpenCatalogue(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Issue,
                             const std::string& ItemCode) = 0;
  virtual void Close() = 0;
  // Whether it shows something.
  virtual bool IsOpen() const = 0;
  virtual void Print(const TBrowserPrintRequest& Request) = 0;
};

using TDocumentViewerFactory = std::function<std::unique_ptr<TBrowserDocumentViewer>(QWidget* Owner)>;
using TCatalogueViewerFactory = std::function<std::unique_ptr<TBrowserCatalogueViewer>(QWidget* Owner)>;
// The viewers the main window makes at start-up; set before the window starts up.
TDocumentViewerFactory& DocumentViewerFactory();
TCatalogueViewerFactory& CatalogueViewerFactory();

class TBrowserForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TBrowserForm(QWidget* owner = nullptr);
  // Ends the process (exit code 0) through the process service.
  ~TBrowserForm() override;

  // The database the window shows; it keeps the only owning reference.
  void SetDatabase(std::shared_ptr<IPDatabase> Database);
  const std::shared_ptr<IPDatabase>& Database() const { return database_; }
  // Makes the update button visible and stores the update procedure.
  void EnableUpdate(std::function<void()> UpdateProcedure);

  // The deferred start-up; runs once, on the first resize of the status bar.
  void StatusBarResize();
  bool StartupPending() const { return startupPending_; }

  void QueueLink(std::string_view Target);
  const std::string& PendingLink() const { return pendingLink_; }
  std::shared_ptr<IPNode> ResolveLink(std::string_view Target);
  std::shared_ptr<IPNode> ResolveCatalogueLink(std::string_view Target);
  // The name of the node ResolveLink finds; empty when none. Each target is resolved once per database.
  std::string GetLinkName(QObject* Sender, const std::string& Target);
  void SelectNode(QObject* Sender, const std::shared_ptr<IPNode>& Node);
  std::string GetTabCaption(const std::shared_ptr<IPNode>& Issue) const;
  std::string GetPublicationName(const std::shared_ptr<IPNode>& Node) const;
  std::string PrevDataModuleID(const std::shared_ptr<IPNode>& DM) const;
  std::string NextDataModuleID(const std::shared_ptr<IPNode>& DM) const;
  bool SelectFirstDataModule(const std::shared_ptr<IPNode>& Node);
  void UpdateHistoryMenus();
  void HistoryMenuItemClick(int Tag);
  void PlayAudio(const std::filesystem::path& FileName);
  void ResetAudio();

  // Handlers.
  void PageControlChange();
  void LinkTimerTimer();
  void BackButtonClick();
  void ForwardButtonClick();
  void PageBackButtonClick();
  void PageFwdButtonClick();
  void PrintButtonClick();
  void StructButtonClick();
  void OzmScaleComboBoxChanged();
  void AudioButtonClick();
  void AudioPlayButtonClick();
  void AudioStopButtonClick();
  void AudioPauseButtonClick();
  void DocNamesNClick();
  void ShowChangesNClick();
  void InfoPanelResize();
  void UpdateVoskButtonClick();

  // State read by tests and the viewers.
  const std::shared_ptr<IPSection>& CurrentDataModule() const { return currentDataModule_; }
  const TBFEngine* History() const { return history_.get(); }
  TBrowserDocumentViewer* Viewer() const { return viewer_.get(); }
  TBrowserCatalogueViewer* CatalogueFrame() const { return catalogue_.get(); }
  const std::filesystem::path& PictFolder() const { return pictFolder_; }
  const std::filesystem::path& LogoFile() const { return logoFile_; }
  const TXMLElement* PictXML() const { return pictXML_.get(); }
  const TXMLElement* CodificationXML() const { return codificationXML_.get(); }
  // The node of a tab (its tag as a cache position); nil when none.
  std::shared_ptr<IPNode> TabNode(int Index) const;

  // The design.
  QToolBar* ToolBarMain;
  QToolButton* BackButton;
  QToolButton* ForwardButton;
  QToolButton* ViewParamsButton;
  QToolButton* StructButton;
  QToolButton* UpdateVoskButton;
  QToolButton* PrintButton;
  QToolButton* PageBackButton;
  QToolButton* PageFwdButton;
  QWidget* Panel1;
  TOzmScaleComboBox* OzmScaleComboBox;
  QToolButton* AudioButton;
  QWidget* AudioPanel;
  QPushButton* AudioPlayButton;
  QPushButton* AudioStopButton;
  QPushButton* AudioPauseButton;
  QMenu* BackPopupMenu;
  QMenu* FwdPopupMenu;
  QMenu* ViewParamsPopupMenu;
  QAction* DocNamesN;
  QAction* ShowChangesN;
  QSplitter* Splitter1;
  TKavrNavigatorFrame* KavrNavigatorFrame;
  QWidget* ParentPanel;
  QFrame* InfoPanel;
  QLabel* LogoImage;
  QLabel* DMNameLabel;
  QLabel* PublicationLabel;
  QLabel* DateLabel;
  QLabel* PropLabel;
  QTabWidget* PageControl;
  QWidget* TabSheet;
  QStatusBar* StatusBar;
  QTimer LinkTimer;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* NewTabPage();
  // Puts the viewer and the catalogue frame on a tab page, the one or the other in front.
  void PlaceViewers(QWidget* page, bool viewerInFront);
  void SetTab(int index, const std::shared_ptr<IPNode>& issue);
  std::string DataModuleInTreeOrder(const std::shared_ptr<IPNode>& DM, bool forward) const;
  std::shared_ptr<IPNode> ResolveLinkRest(std::string_view rest, int depth);

  bool startupPending_ = true;
  std::unique_ptr<TBrowserDocumentViewer> viewer_;
  std::unique_ptr<TBrowserCatalogueViewer> catalogue_;
  std::filesystem::path pictFolder_;
  std::filesystem::path logoFile_;
  std::unique_ptr<TXMLElement> pictXML_;
  std::unique_ptr<TXMLElement> codificationXML_;
  bool rebuildingTabs_ = false;
  // Set while a node or a tab is being shown: the link timer, the tree and the tabs then leave their request for the
  // timer's next tick instead of reopening what is still being opened.
  bool navigating_ = false;
  bool tabChangePending_ = false;
  void ShowActiveTab();
  std::string pendingLink_;
  std::unique_ptr<TBFEngine> history_;
  std::shared_ptr<IPSection> currentDataModule_;
  std::shared_ptr<IPDocument> catalogueItem_;
  std::shared_ptr<IPDatabase> database_;
  std::function<void()> updateProcedure_;
  QAction* updateSeparator_ = nullptr;
  bool viewerInFront_ = true;
  std::map<std::string, std::string> linkNames_;  // GetLinkName's answers for the current database
  // The navigator's search dialogs, made on first use and kept (children of the window).
  TNavigatorTextSearchForm* textSearchForm_ = nullptr;
  TNavigatorCtSearchForm* ctSearchForm_ = nullptr;
};

// The program's start on a database folder: without "index.bin" there (or without a root section in it) the
// message "В каталоге <folder> не найдено руководство" (caption "Ошибка", error icon) and the end of the process
// (exit code 0) through the process service, answering false; otherwise the database is loaded with AllStructure
// off, given to the window, the update button shown with the update procedure stored, and the answer is true.
bool StartBrowser(TBrowserForm& Form, const std::filesystem::path& Folder, std::function<void()> UpdateProcedure);

// The window's title and caption.
inline constexpr const char* BrowserCaption = "Halvo Browser 2.4";
