/*
 * Turns tree selections, links and history steps into a shown tab of the main window. StartBrowser
 * checks and loads the database, and the first resize of the status bar then creates the viewers
 * and selects the first data module. Links are stored in pendingLink_ and resolved by the timer;
 * SelectNode rebuilds the tabs and the history, and ShowActiveTab opens the issue in the document
 * or the catalogue viewer. One pair of viewers serves all tabs, moved from page to page by
 * PlaceViewers. The flags navigating_, rebuildingTabs_ and tabChangePending_ keep nested events
 * from entering this path twice.
 */
#include "BrowserUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <system_error>

#include "CataloguesViewerFrameUnit.h"
#include "KavrNavigatorFrameUnit.h"
#include "NavigatorCtSearchUnit.h"
#include "NavigatorTextSearchUnit.h"
#include "ObservedExceptions.h"
#include "Platform_Audio.h"
#include "PowerPelkViewerUnit.h"
#include "Platform_Paths.h"
#include "Platform_StoredFiles.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "ScaleCtrl.h"
#include "Vosk_SDK_Browser.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnit = "BrowserUnit";
// Each tab page carries the database index of its issue under this property, or -1 while it has
// none; SetTab writes it and TabNode reads it.
constexpr const char* kTagProperty = "tag";

// Runs a handler of the event loop, handing what it raises to the exception observer.
template <class F>
void Guarded(const char* routine, F&& f) {
  GuardedCall(kUnit, routine, std::forward<F>(f));
}

QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// The cast gives null both for a null node and for a node of another kind, so callers need a
// single test.
std::shared_ptr<IPSection> AsSection(const std::shared_ptr<IPNode>& node) {
  return std::dynamic_pointer_cast<IPSection>(node);
}
std::shared_ptr<IPDocument> AsDocument(const std::shared_ptr<IPNode>& node) {
  return std::dynamic_pointer_cast<IPDocument>(node);
}
bool IsCatalogueItem(const std::shared_ptr<IPNode>& node) {
  const auto d = AsDocument(node);
  return d && d->GetDocumentType() == pdtCatalogItem;
}

QIcon StdIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

QIcon PrinterIcon() {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(50, 50, 50));
  p.setBrush(Qt::white);
  p.drawRect(7, 2, 10, 8);
  p.setBrush(QColor(170, 170, 170));
  p.drawRect(3, 9, 18, 8);
  p.setBrush(Qt::white);
  p.drawRect(7, 14, 10, 8);
  // Painting has to end before the pixmap is handed to the icon, which then takes the finished
  // picture.
  p.end();
  return QIcon(pm);
}

}  // namespace

// The factory is returned by reference, so it can be replaced. StatusBarResize asks it once per
// form, and a replacement therefore has to be set before the first resize of the status bar.
TDocumentViewerFactory& DocumentViewerFactory() {
  static TDocumentViewerFactory factory = [](QWidget* owner) -> std::unique_ptr<TBrowserDocumentViewer> {
    return MakeBrowserDocumentViewer(owner);
  };
  return factory;
}

TCatalogueViewerFactory& CatalogueViewerFactory() {
  static TCatalogueViewerFactory factory = [](QWidget* owner) -> std::unique_ptr<TBrowserCatalogueViewer> {
    return MakeBrowserCatalogueViewer(owner);
  };
  return factory;
}

// ---- the design

TBrowserForm::TBrowserForm(QWidget* owner) : QMainWindow(owner) {
  setWindowTitle(BrowserCaption);
  setFont(platform::MakeQFont("MS Sans Serif", 11, false, false));
  resize(825, 551);

  ToolBarMain = new QToolBar(this);
  ToolBarMain->setMovable(false);
  ToolBarMain->setIconSize(QSize(24, 24));
  addToolBar(ToolBarMain);
  // Only creates the button; its place on the tool bar is decided by the order of the addWidget
  // calls further down.
  const auto button = [this](QStyle::StandardPixmap icon, const char8_t* hint, bool checkable = false) {
    auto* b = new QToolButton(ToolBarMain);
    b->setIcon(StdIcon(icon));
    b->setToolTip(U(hint));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setMinimumSize(40, 30);
    return b;
  };
  BackPopupMenu = new QMenu(this);
  FwdPopupMenu = new QMenu(this);
  ViewParamsPopupMenu = new QMenu(this);
  BackButton = button(QStyle::SP_ArrowBack, u8"Назад");
  BackButton->setMenu(BackPopupMenu);
  BackButton->setPopupMode(QToolButton::MenuButtonPopup);
  ForwardButton = button(QStyle::SP_ArrowForward, u8"Вперед");
  ForwardButton->setMenu(FwdPopupMenu);
  ForwardButton->setPopupMode(QToolButton::MenuButtonPopup);
  ViewParamsButton = button(QStyle::SP_FileDialogDetailedView, u8"Параметры просмотра");
  ViewParamsButton->setMenu(ViewParamsPopupMenu);
  ViewParamsButton->setPopupMode(QToolButton::InstantPopup);
  // Starts checked because the navigator is visible at first; StructButtonClick derives the
  // navigator's visibility from this state.
  StructButton = button(QStyle::SP_FileDialogListView, u8"Структура документации", true);
  StructButton->setChecked(true);
  UpdateVoskButton = button(QStyle::SP_BrowserReload, u8"Обновить документацию");
  PrintButton = button(QStyle::SP_FileIcon, u8"Печать");
  PrintButton->setIcon(PrinterIcon());
  PageBackButton = button(QStyle::SP_MediaSeekBackward, u8"Предыдущая страница");
  PageFwdButton = button(QStyle::SP_MediaSeekForward, u8"Следующая страница");

  Panel1 = new QWidget(ToolBarMain);
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(6, 0, 6, 0);
  panelLayout->addWidget(new QLabel(U(u8"Масштаб:"), Panel1));
  OzmScaleComboBox = new TOzmScaleComboBox(Panel1);
  OzmScaleComboBox->SetMinValue(10);
  OzmScaleComboBox->setMinimumWidth(70);
  panelLayout->addWidget(OzmScaleComboBox);

  AudioButton = button(QStyle::SP_MediaVolume, u8"Управление воспроизведением", true);
  AudioButton->setEnabled(false);
  // The panel sits in a holder of the tool bar, so that it shows and hides by itself (the tool bar manages the
  // visibility of the widgets it holds).
  auto* audioHolder = new QWidget(ToolBarMain);
  auto* holderLayout = new QHBoxLayout(audioHolder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  audioHolder->setMinimumSize(1, 1);
  AudioPanel = new QWidget(audioHolder);
  holderLayout->addWidget(AudioPanel);
  auto* audioLayout = new QHBoxLayout(AudioPanel);
  audioLayout->setContentsMargins(2, 0, 2, 0);
  AudioPlayButton = new QPushButton(U(u8"Проиграть"), AudioPanel);
  AudioPlayButton->setEnabled(false);  // until a sound is ready
  AudioStopButton = new QPushButton(U(u8"Остановить"), AudioPanel);
  AudioPauseButton = new QPushButton(U(u8"Пауза"), AudioPanel);
  AudioPauseButton->setCheckable(true);
  audioLayout->addWidget(AudioPlayButton);
  audioLayout->addWidget(AudioStopButton);
  audioLayout->addWidget(AudioPauseButton);

  ToolBarMain->addWidget(BackButton);
  ToolBarMain->addWidget(ForwardButton);
  ToolBarMain->addSeparator();
  ToolBarMain->addWidget(ViewParamsButton);
  ToolBarMain->addWidget(StructButton);
  ToolBarMain->addSeparator();
  // A tool bar shows and hides its widgets through the action that addWidget returns, so the
  // action is hidden here and not the button. EnableUpdate looks the same action up again.
  ToolBarMain->addWidget(UpdateVoskButton)->setVisible(false);
  updateSeparator_ = ToolBarMain->addSeparator();
  updateSeparator_->setVisible(false);
  ToolBarMain->addWidget(PrintButton);
  ToolBarMain->addSeparator();
  ToolBarMain->addWidget(PageBackButton);
  ToolBarMain->addWidget(PageFwdButton);
  ToolBarMain->addWidget(Panel1);
  ToolBarMain->addWidget(AudioButton);
  ToolBarMain->addWidget(audioHolder);
  AudioPanel->setVisible(false);

  DocNamesN = ViewParamsPopupMenu->addAction(U(u8"Отображать свойства документа"));
  DocNamesN->setCheckable(true);
  DocNamesN->setChecked(true);
  ShowChangesN = ViewParamsPopupMenu->addAction(U(u8"Отображать изменения"));
  ShowChangesN->setCheckable(true);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  KavrNavigatorFrame = new TKavrNavigatorFrame(Splitter1);
  ParentPanel = new QWidget(Splitter1);
  Splitter1->addWidget(KavrNavigatorFrame);
  Splitter1->addWidget(ParentPanel);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({208, 617});
  Splitter1->setChildrenCollapsible(false);
  setCentralWidget(Splitter1);

  auto* parentLayout = new QVBoxLayout(ParentPanel);
  parentLayout->setContentsMargins(0, 0, 0, 0);
  parentLayout->setSpacing(0);
  InfoPanel = new QFrame(ParentPanel);
  InfoPanel->setFixedHeight(82);
  InfoPanel->setFrameShape(QFrame::Box);
  InfoPanel->setAutoFillBackground(true);
  QPalette pal = InfoPanel->palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  InfoPanel->setPalette(pal);
  LogoImage = new QLabel(InfoPanel);
  LogoImage->setGeometry(2, 2, 85, 76);
  LogoImage->setAlignment(Qt::AlignCenter);
  DMNameLabel = new QLabel(InfoPanel);
  DMNameLabel->setFont(platform::MakeQFont("Tahoma", 19, true, false));
  PublicationLabel = new QLabel(InfoPanel);
  PublicationLabel->setFont(platform::MakeQFont("Verdana", 13, true, false));
  DateLabel = new QLabel(U(u8"Дата:"), InfoPanel);
  DateLabel->setFont(platform::MakeQFont("Tahoma", 13, false, false));
  PropLabel = new QLabel(InfoPanel);
  PropLabel->setFont(platform::MakeQFont("Verdana", 11, false, false));
  InfoPanel->installEventFilter(this);
  parentLayout->addWidget(InfoPanel);

  PageControl = new QTabWidget(ParentPanel);
  // This first page lives as long as the form. SelectNode empties and reuses it and deletes only
  // the pages after it, so the viewers always have a page to return to.
  TabSheet = NewTabPage();
  TabSheet->setObjectName("TabSheet");
  PageControl->addTab(TabSheet, "");
  parentLayout->addWidget(PageControl, 1);

  StatusBar = new QStatusBar(this);
  setStatusBar(StatusBar);
  // The filter passes the status bar's resize events to StatusBarResize, whose first call does the
  // rest of the start-up.
  StatusBar->installEventFilter(this);

  // A queued link or tab change waits for the next tick, up to about half a second when the event
  // loop is free.
  LinkTimer.setInterval(500);
  LinkTimer.start();

  connect(&LinkTimer, &QTimer::timeout, this, [this] { Guarded("LinkTimerTimer", [&] { LinkTimerTimer(); }); });
  connect(PageControl, &QTabWidget::currentChanged, this,
          [this](int) { Guarded("PageControlChange", [&] { PageControlChange(); }); });
  connect(BackButton, &QToolButton::clicked, this, [this] { Guarded("BackButtonClick", [&] { BackButtonClick(); }); });
  connect(ForwardButton, &QToolButton::clicked, this,
          [this] { Guarded("ForwardButtonClick", [&] { ForwardButtonClick(); }); });
  connect(PageBackButton, &QToolButton::clicked, this,
          [this] { Guarded("PageBackButtonClick", [&] { PageBackButtonClick(); }); });
  connect(PageFwdButton, &QToolButton::clicked, this,
          [this] { Guarded("PageFwdButtonClick", [&] { PageFwdButtonClick(); }); });
  connect(PrintButton, &QToolButton::clicked, this,
          [this] { Guarded("PrintButtonClick", [&] { PrintButtonClick(); }); });
  connect(StructButton, &QToolButton::clicked, this,
          [this] { Guarded("StructButtonClick", [&] { StructButtonClick(); }); });
  OzmScaleComboBox->OnChanged = [this](TOzmScaleComboBox*) {
    Guarded("OzmScaleComboBoxChanged", [&] { OzmScaleComboBoxChanged(); });
  };
  connect(AudioButton, &QToolButton::clicked, this,
          [this] { Guarded("AudioButtonClick", [&] { AudioButtonClick(); }); });
  connect(AudioPlayButton, &QPushButton::clicked, this,
          [this] { Guarded("AudioPlayButtonClick", [&] { AudioPlayButtonClick(); }); });
  connect(AudioStopButton, &QPushButton::clicked, this,
          [this] { Guarded("AudioStopButtonClick", [&] { AudioStopButtonClick(); }); });
  connect(AudioPauseButton, &QPushButton::clicked, this,
          [this] { Guarded("AudioPauseButtonClick", [&] { AudioPauseButtonClick(); }); });
  // The menu items tick themselves when triggered; the handlers toggle the tick as the design says, so the
  // automatic toggle is undone first.
  connect(DocNamesN, &QAction::triggered, this, [this](bool) {
    DocNamesN->setChecked(!DocNamesN->isChecked());
    Guarded("DocNamesNClick", [&] { DocNamesNClick(); });
  });
  connect(ShowChangesN, &QAction::triggered, this, [this](bool) {
    ShowChangesN->setChecked(!ShowChangesN->isChecked());
    Guarded("ShowChangesNClick", [&] { ShowChangesNClick(); });
  });
  connect(UpdateVoskButton, &QToolButton::clicked, this,
          [this] { Guarded("UpdateVoskButtonClick", [&] { UpdateVoskButtonClick(); }); });
}

TBrowserForm::~TBrowserForm() {
  // The timer and the tree's callback are cut off first, so that neither can start showing a node
  // while the viewers are being destroyed.
  LinkTimer.stop();
  KavrNavigatorFrame->OnSelect = nullptr;
  // The viewers' widgets belong to the tab pages; the viewer objects go first, while their widgets still exist.
  viewer_.reset();
  catalogue_.reset();
  platform::Audio().Close();  // a sound still loading answers no window that is gone
  platform::Processes().EndProcess(0);
}

void TBrowserForm::closeEvent(QCloseEvent* event) {
  event->accept();
  platform::Processes().EndProcess(0);
}

// Only listens: the event goes on to the base class, so the watched widgets still handle their own
// resizing.
bool TBrowserForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == StatusBar) Guarded("StatusBarResize", [&] { StatusBarResize(); });
    if (watched == InfoPanel) Guarded("InfoPanelResize", [&] { InfoPanelResize(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// The page has no parent until addTab gives it to the tab widget. Its grid layout is required,
// because PlaceViewers casts the page's layout to QGridLayout.
QWidget* TBrowserForm::NewTabPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(0, 0, 0, 0);
  page->setProperty(kTagProperty, -1);
  return page;
}

// Puts both viewer widgets into the same grid cell of the page, one over the other, and raises the
// wanted one. Either viewer may still be missing; a null page changes nothing.
void TBrowserForm::PlaceViewers(QWidget* page, bool viewerInFront) {
  if (!page) return;
  auto* grid = static_cast<QGridLayout*>(page->layout());
  for (QWidget* w : {catalogue_ ? catalogue_->Widget() : nullptr, viewer_ ? viewer_->Widget() : nullptr}) {
    if (!w) continue;
    if (w->parentWidget() != page) {
      w->setParent(page);
      grid->addWidget(w, 0, 0);
    }
    // Changing the parent hides a widget in Qt, so it has to be shown again after a move.
    w->show();
  }
  // Remembered so that ShowActiveTab can move the viewers to another tab without changing which
  // one is in front.
  viewerInFront_ = viewerInFront;
  QWidget* front = viewerInFront ? (viewer_ ? viewer_->Widget() : nullptr) : (catalogue_ ? catalogue_->Widget() : nullptr);
  QWidget* back = viewerInFront ? (catalogue_ ? catalogue_->Widget() : nullptr) : (viewer_ ? viewer_->Widget() : nullptr);
  if (back) back->lower();
  if (front) front->raise();
}

void TBrowserForm::SetDatabase(std::shared_ptr<IPDatabase> Database) {
  database_ = std::move(Database);
  // Cached names were resolved in the previous database and may not fit the new one.
  linkNames_.clear();
  // The search windows are made on first use and then reused. The callbacks read database_ when
  // they run, so they follow a later change of database.
  KavrNavigatorFrame->OnTextSearch = [this](const std::shared_ptr<IPSection>& root) {
    if (!textSearchForm_) textSearchForm_ = new TNavigatorTextSearchForm(this);
    return textSearchForm_->Execute(database_, root);
  };
  KavrNavigatorFrame->OnCatalogueSearch = [this](const std::shared_ptr<IPSection>& root) {
    if (!ctSearchForm_) ctSearchForm_ = new TNavigatorCtSearchForm(this);
    return ctSearchForm_->Execute(database_, root);
  };
}

void TBrowserForm::EnableUpdate(std::function<void()> UpdateProcedure) {
  // The action that addWidget made for the button is not stored, so it is found by comparing each
  // action's widget.
  for (QAction* a : ToolBarMain->actions())
    if (ToolBarMain->widgetForAction(a) == UpdateVoskButton) a->setVisible(true);
  updateSeparator_->setVisible(true);
  updateProcedure_ = std::move(UpdateProcedure);
}

// ---- start-up

bool StartBrowser(TBrowserForm& Form, const fs::path& Folder, std::function<void()> UpdateProcedure) {
  const std::string folderText = platform::ExcludeTrailingBackslash(platform::FromFsPath(Folder));
  const auto refuse = [&] {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"В каталоге ") + folderText +
                              platform::Cp1251FromUtf8(u8" не найдено руководство"),
                          platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_ICONERROR);
    platform::Processes().EndProcess(0);
    return false;
  };
  std::error_code ec;
  // The name is looked up without regard to case, so "INDEX.BIN" is accepted too; a folder without
  // such a regular file is refused before anything is loaded.
  const auto index = platform::FindEntryCaseInsensitive(Folder, "index.bin");
  if (!index || !fs::is_regular_file(*index, ec)) return refuse();
  auto database = TPDatabase::Create();
  database->SetAllStructure(false);
  database->Load(Folder, nullptr, "");
  // A damaged database is never shown as a smaller manual.
  if (const auto& damage = database->Reader().Damage()) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"Руководство в каталоге ") + folderText +
                              platform::Cp1251FromUtf8(u8" повреждено: файл ") + damage->File +
                              platform::Cp1251FromUtf8(u8" испорчен или неполон"),
                          platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_ICONERROR);
    platform::Processes().EndProcess(0);
    return false;
  }
  // The form receives the database only after this last check, so a refused folder leaves the form
  // unchanged.
  if (!database->GetRootSection()) return refuse();
  Form.SetDatabase(database);
  Form.EnableUpdate(std::move(UpdateProcedure));
  return true;
}

void TBrowserForm::StatusBarResize() {
  if (!startupPending_) return;
  // Cleared before any work, because the window is resized further down and that resizes the
  // status bar again, which would start all this a second time.
  startupPending_ = false;
  KavrNavigatorFrame->LoadDatabase(database_, false);

  viewer_ = DocumentViewerFactory()(this);
  viewer_->ShowChanges(false);
  viewer_->SetChangesAlign(TBrowserDocumentViewer::caBottom);
  catalogue_ = CatalogueViewerFactory()(this);
  for (TBrowserViewerEvents* events : {static_cast<TBrowserViewerEvents*>(viewer_.get()),
                                       static_cast<TBrowserViewerEvents*>(catalogue_.get())}) {
    events->OnGetLinkName = [this](QObject* sender, const std::string& target) { return GetLinkName(sender, target); };
    // A link is only queued here. Opening it at once would close the viewer from inside its own
    // event.
    events->OnOpenLink = [this](const std::string& target) { QueueLink(target); };
    events->OnPlayAudio = [this](const fs::path& file) { Guarded("PlayAudio", [&] { PlayAudio(file); }); };
    events->OnAudioClosed = [this] { Guarded("ResetAudio", [&] { ResetAudio(); }); };
  }
  catalogue_->LinkResolver = [this](const std::string& target) { return ResolveCatalogueLink(target); };
  PlaceViewers(PageControl->widget(0), true);

  currentDataModule_.reset();
  pictFolder_.clear();
  pictXML_.reset();
  logoFile_.clear();
  LogoImage->clear();
  const fs::path design = database_ ? database_->GetDesignDir() : fs::path();
  std::error_code ec;
  // Without the folder pictFolder_ stays empty; it is handed to the viewer with each document
  // opened.
  if (auto pict = platform::ExistingStoredName(design, "pict"); pict && fs::is_directory(*pict, ec)) pictFolder_ = *pict;
  if (auto pictXml = platform::ExistingStoredName(design, "pict\\pict.xml")) pictXML_ = LoadXMLFromFile(*pictXml);
  if (pictXML_) {
    const std::string logo = pictXML_->GetFAttr("logo");
    // The logo's name comes from the XML and is joined to a path only when IsConfinedName accepts
    // it; otherwise the window has no logo.
    if (!logo.empty() && platform::IsConfinedName(logo)) {
      if (auto file = platform::ExistingStoredName(design, "pict\\" + logo); file && fs::is_regular_file(*file, ec)) {
        // Kept for print requests even when QImage cannot read the file; in that case only the
        // label stays empty.
        logoFile_ = *file;
        QImage image(platform::PathToQString(logoFile_));
        if (!image.isNull())
          LogoImage->setPixmap(
              QPixmap::fromImage(image.scaled(LogoImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      }
    }
  }
  codificationXML_.reset();
  if (auto codific = platform::ExistingStoredName(design, "codific\\codific.xml")) codificationXML_ = LoadXMLFromFile(*codific);

  DMNameLabel->clear();
  PublicationLabel->clear();
  DateLabel->clear();
  PropLabel->clear();
  if (auto designXml = platform::ExistingStoredName(design, "design.xml")) {
    if (auto root = LoadXMLFromFile(*designXml))
      PropLabel->setText(U(u8"Данный документ является собственностью ") + platform::ToQString(root->GetFAttr("orguser")));
  }

  history_ = std::make_unique<TBFEngine>();
  UpdateHistoryMenus();
  // Set only after the viewers and the history exist, since SelectNode uses them. The selection of
  // the first data module below depends on this handler to show it.
  KavrNavigatorFrame->OnSelect = [this](QObject* sender, const std::shared_ptr<IPNode>& node) {
    if (navigating_) {  // a node picked while another is being shown: shown on the next tick
      if (node) QueueLink(node->GetID());
      return;
    }
    Guarded("SelectNode", [&] { SelectNode(sender, node); });
  };

  rebuildingTabs_ = true;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    // A 1920 x 1080 screen gives a window of 1860 x 1020 placed at 30, 30.
    const QRect s = screen->geometry();
    move(30, 30);
    resize(s.width() - 60, s.height() - 60);
  }
  if (database_) SelectFirstDataModule(database_->GetRootSection());
  rebuildingTabs_ = false;
}

// ---- showing a node

std::shared_ptr<IPNode> TBrowserForm::TabNode(int Index) const {
  // Null when there is no such tab or no database; otherwise the node is found from the index
  // stored on the page.
  QWidget* page = PageControl->widget(Index);
  if (!page || !database_) return nullptr;
  return database_->NodeByIndex(page->property(kTagProperty).toInt());
}

void TBrowserForm::SetTab(int index, const std::shared_ptr<IPNode>& issue) {
  QWidget* page = PageControl->widget(index);
  PageControl->setTabText(index, platform::ToQString(GetTabCaption(issue)));
  page->setProperty(kTagProperty, database_ ? database_->NodeIndex(issue) : -1);
}

namespace {
// Marks a navigation under way for as long as it lives.
class TNavigation {
 public:
  // The earlier value is saved and restored, so an inner navigation does not clear the flag of the
  // outer one, and the flag is also restored when an exception leaves the scope.
  explicit TNavigation(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~TNavigation() { flag_ = saved_; }
  TNavigation(const TNavigation&) = delete;
  TNavigation& operator=(const TNavigation&) = delete;

 private:
  bool& flag_;
  bool saved_;
};
}  // namespace

// Clears the window first and then fills it as far as the node allows: a node that leads to no
// data module leaves one empty tab and no current module. A catalogue item is replaced by the data
// module two levels above it.
void TBrowserForm::SelectNode(QObject* Sender, const std::shared_ptr<IPNode>& Node) {
  (void)Sender;
  const TNavigation navigation(navigating_);
  // A tab change still waiting refers to tabs that are about to go.
  tabChangePending_ = false;
  // Removing tabs changes the current index, and PageControlChange must not react to that while
  // the pages are half rebuilt.
  rebuildingTabs_ = true;
  if (viewer_) viewer_->Close();
  currentDataModule_.reset();
  PrintButton->setEnabled(false);
  // Both viewers go back to the first page before the others are deleted; a viewer widget left on
  // a deleted page would be destroyed with it.
  PlaceViewers(PageControl->widget(0), true);
  PageControl->setTabText(0, "");
  PageControl->widget(0)->setProperty(kTagProperty, -1);
  PageControl->setCurrentIndex(0);
  while (PageControl->count() > 1) {
    QWidget* page = PageControl->widget(PageControl->count() - 1);
    // removeTab only takes the page out of the tab widget, so it has to be deleted separately.
    PageControl->removeTab(PageControl->count() - 1);
    delete page;
  }
  rebuildingTabs_ = false;
  DMNameLabel->clear();
  PublicationLabel->clear();
  DateLabel->clear();
  PageBackButton->setEnabled(false);
  PageFwdButton->setEnabled(false);
  catalogueItem_.reset();

  std::shared_ptr<IPNode> node = Node;
  if (IsCatalogueItem(node)) {
    // The item is remembered for ShowActiveTab, which passes its code to the catalogue. The item's
    // parent is the issue and its grandparent the data module that is shown.
    catalogueItem_ = AsDocument(node);
    const auto parent = node->GetParent();
    const auto grandparent = parent ? parent->GetParent() : nullptr;
    if (!grandparent) {
      if (catalogue_) catalogue_->Close();
      return;
    }
    node = grandparent;
  } else if (catalogue_) {
    catalogue_->Close();
  }

  const auto section = AsSection(node);
  if (!section || section->GetSectionType() != pstDataModule) return;
  currentDataModule_ = section;
  PageBackButton->setEnabled(!PrevDataModuleID(section).empty());
  PageFwdButton->setEnabled(!NextDataModuleID(section).empty());
  const int count = section->GetCount();
  // A module without issues stays current, so the page buttons work from it, but it gets no tab
  // and no history entry.
  if (count <= 0) return;
  if (history_) {
    // After a single step back or forward the module is next to the current entry, so Visit only
    // moves the position. A more distant module picked from a menu is inserted as a new entry.
    history_->Visit(section->GetID());
    UpdateHistoryMenus();
  }
  rebuildingTabs_ = true;
  // The issues are shown from last to first: with three children, tabs 0, 1 and 2 hold children 2,
  // 1 and 0, and the last issue is the one opened.
  SetTab(0, section->GetChildren(count - 1));
  for (int i = count - 2; i >= 0; --i) {
    PageControl->addTab(NewTabPage(), "");
    SetTab(PageControl->count() - 1, section->GetChildren(i));
  }
  rebuildingTabs_ = false;
  DMNameLabel->setText(platform::ToQString(section->GetName()));
  PublicationLabel->setText(platform::ToQString(GetPublicationName(section)));
  InfoPanelResize();
  ShowActiveTab();
}

void TBrowserForm::PageControlChange() {
  if (rebuildingTabs_) return;
  if (navigating_) {  // a tab picked while a document is being shown: shown on the next tick
    tabChangePending_ = true;
    return;
  }
  // Marks the navigation so that events arriving while the document opens are postponed and do not
  // re-enter.
  const TNavigation navigation(navigating_);
  ShowActiveTab();
}

void TBrowserForm::ShowActiveTab() {
  tabChangePending_ = false;
  PrintButton->setEnabled(false);
  // The document viewer is closed before it is moved to another page; the catalogue is closed
  // later, in the branches that do not show it.
  if (viewer_ && viewer_->IsOpen()) viewer_->Close();
  QWidget* page = PageControl->currentWidget();
  // The viewers are moved before the issue is known, keeping the one in front there. The branches
  // below change the order when the issue's type asks for the other.
  PlaceViewers(page, viewerInFront_);
  if (!page) {
    PlaceViewers(PageControl->widget(0), true);
    if (catalogue_) catalogue_->Close();
    return;
  }
  const auto issue = AsSection(TabNode(PageControl->currentIndex()));
  // An unresolved or empty issue leaves the tab blank with printing disabled.
  if (!issue || issue->GetCount() == 0) {
    if (catalogue_) catalogue_->Close();
    return;
  }
  const std::string ctype = issue->GetCType();
  // For these two types the issue's first child is the document to open; the catalogue viewer is
  // lowered and closed.
  if (ctype == "#dm" || ctype == "#idoc") {
    PlaceViewers(page, true);
    if (catalogue_) catalogue_->Close();
    const auto document = AsDocument(issue->GetChildren(0));
    if (document && viewer_) {
      try {
        viewer_->Open(document->GetDirectory(), pictXML_.get(), pictFolder_);
      } catch (const EObservedException& e) {
        // Only a damaged document with both details present is reported in the new form. Any other
        // exception goes on unchanged to the caller.
        if (e.Id != "OEViewer_DocumentDamaged" || e.Args.size() < 2) throw;
        // The user is told which data module could not be shown, its file and what is wrong with it.
        const auto dm = issue->GetParent();
        throw EObservedException("OEViewer_DataModuleNotShown", kUnit, "TBrowserForm.PageControlChange",
                                 {dm ? dm->GetName() : issue->GetName(), e.Args[0], e.Args[1]});
      }
      // Reached only when Open has returned without an exception, so printing stays disabled for a
      // document that failed to open.
      PrintButton->setEnabled(true);
    }
  } else if (ctype == "#catalog") {
    PlaceViewers(page, false);
    // StructButtonClick reads the button's state, so the button is unchecked first. The two menu
    // handlers below flip their tick themselves and are called without changing it beforehand.
    if (StructButton->isChecked()) {
      StructButton->setChecked(false);
      StructButtonClick();
    }
    if (DocNamesN->isChecked()) DocNamesNClick();
    if (ShowChangesN->isChecked()) ShowChangesNClick();
    // With an item remembered by SelectNode its code is passed on, otherwise an empty string. The
    // item is then dropped, so a later return to this tab does not pass it again.
    if (catalogue_) catalogue_->OpenCatalogue(database_, issue, catalogueItem_ ? catalogueItem_->GetRSRV1() : "");
    catalogueItem_.reset();
    PrintButton->setEnabled(true);
  }
  if (const auto status = issue->GetDMIDStat())
    DateLabel->setText(U(u8"Дата: ") + platform::ToQString(status->GetIssDate()));
  // The date's text decides how wide the publication's name may be, so the labels are laid out
  // again after it changes.
  InfoPanelResize();
}

// Falls back to the node's name when the issue carries no status; a null node gives an empty
// caption.
std::string TBrowserForm::GetTabCaption(const std::shared_ptr<IPNode>& Issue) const {
  if (!Issue) return {};
  const auto section = AsSection(Issue);
  const auto status = section ? section->GetDMIDStat() : nullptr;
  if (!status) return Issue->GetName();
  const std::string issNo = status->GetIssNo();
  // The first character of the issue number is dropped, so "001" is shown as "01". The empty case
  // is handled apart because substr(1) throws on an empty string.
  return "[" + (issNo.empty() ? std::string() : issNo.substr(1)) + ",  " + LanguageCode(status->GetLanguage()) +
         ",  " + status->GetIssDate() + "]";
}

std::string TBrowserForm::GetPublicationName(const std::shared_ptr<IPNode>& Node) const {
  int guard = 0;
  // Looks upwards from the parent for the nearest publication; the step limit ends the search even
  // if the parents form a loop.
  for (auto p = Node ? Node->GetParent() : nullptr; p && guard < 10000; p = p->GetParent(), ++guard)
    if (AsSection(p) && p->GetCType() == "#publication") return p->GetName();
  return {};
}

// Finds the next or previous data module by walking siblings, going down into sections and
// climbing when the siblings run out. With section S1 holding A and B and S2 holding C, going
// forward from B climbs to S1, steps to S2 and goes down to C; going back from C returns B. The
// result is empty at either end of the tree, for a null node and for the root.
std::string TBrowserForm::DataModuleInTreeOrder(const std::shared_ptr<IPNode>& DM, bool forward) const {
  if (!DM || !database_) return {};
  const auto root = database_->GetRootSection();
  if (!root || root->GetID() == DM->GetID() || !DM->GetParent()) return {};
  const auto descendable = [](TPSectionType t) {
    return t == pstSection || t == pstPublication || t == pstOther;
  };
  std::shared_ptr<IPNode> from = DM;  // the node whose siblings are walked
  // Each round handles one level of siblings, and the limit ends the walk even if the links
  // between nodes form a loop.
  for (int steps = 0; steps < 100000; ++steps) {
    const auto parent = from->GetParent();
    if (!parent) return {};
    const int count = parent->GetCount();
    int position = -1;
    for (int i = 0; i < count; ++i) {
      const auto child = parent->GetChildren(i);
      // Nodes are compared by ID, so the position is found even if the parent returns a different
      // object for the same node.
      if (child && child->GetID() == from->GetID()) {
        position = i;
        break;
      }
    }
    if (position < 0) return {};
    std::shared_ptr<IPNode> restart;
    for (int i = position + (forward ? 1 : -1); i >= 0 && i < count && !restart; i += forward ? 1 : -1) {
      const auto sibling = AsSection(parent->GetChildren(i));
      if (!sibling) continue;
      const TPSectionType type = sibling->GetSectionType();
      if (type == pstDataModule) return sibling->GetID();
      // Sections without children and sections of types that are not entered are stepped over.
      if (!descendable(type) || sibling->GetCount() == 0) continue;
      // Down through the first (next) or last (previous) children to a data module or as deep as it goes.
      std::shared_ptr<IPSection> deepest = sibling;
      for (int depth = 0; depth < 10000; ++depth) {
        const int n = deepest->GetCount();
        const auto child = deepest->GetChildren(forward ? 0 : n - 1);
        const auto childSection = AsSection(child);
        if (childSection && childSection->GetSectionType() == pstDataModule) return childSection->GetID();
        // Going forward into a section that holds an empty section E and then module M, the
        // descent stops at E. The outer loop restarts from E and finds M as its sibling.
        if (!childSection || !descendable(childSection->GetSectionType()) || childSection->GetCount() == 0) {
          // The walk goes on from the node reached, so that its siblings are not passed over.
          restart = child ? child : std::static_pointer_cast<IPNode>(deepest);
          break;
        }
        deepest = childSection;
      }
      // Reached without a restart only when the depth limit was used up; the search then gives up.
      if (!restart) return {};
    }
    if (restart) {
      from = restart;
      continue;
    }
    // Siblings used up: climb.
    if (parent->GetID() == root->GetID()) return {};
    from = parent;
  }
  return {};
}

std::string TBrowserForm::PrevDataModuleID(const std::shared_ptr<IPNode>& DM) const {
  return DataModuleInTreeOrder(DM, false);
}
std::string TBrowserForm::NextDataModuleID(const std::shared_ptr<IPNode>& DM) const {
  return DataModuleInTreeOrder(DM, true);
}

bool TBrowserForm::SelectFirstDataModule(const std::shared_ptr<IPNode>& Node) {
  std::string found;
  VoskWalkTree(Node, [&](const std::shared_ptr<IPNode>& n) {
    // The first data module met is kept: once found is set, any further call of the visitor
    // returns at once.
    if (!found.empty()) return false;
    const auto s = AsSection(n);
    if (s && s->GetSectionType() == pstDataModule) {
      found = n->GetID();
      return false;
    }
    return true;
  });
  if (found.empty()) return false;
  KavrNavigatorFrame->SelectByID(found);
  return true;
}

// ---- links

void TBrowserForm::QueueLink(std::string_view Target) { pendingLink_ = Target; }

// Handles one request per tick, outside the event that queued it. A waiting link goes before a
// waiting tab change, because showing the link's node rebuilds the tabs anyway.
void TBrowserForm::LinkTimerTimer() {
  if (navigating_) return;  // the request waits for the next tick
  if (tabChangePending_ && pendingLink_.empty()) PageControlChange();
  if (pendingLink_.empty()) return;
  const std::string target = std::move(pendingLink_);
  // Emptied before the link is resolved, so a link that fails is not tried again on each tick and
  // one queued meanwhile is not lost.
  pendingLink_.clear();
  const auto node = ResolveLink(target);
  if (!node) return;
  if (IsCatalogueItem(node)) {
    // The tree moves to the item's data module too, without showing it, so that Back and the neighbours start there.
    const auto issue = node->GetParent();
    if (const auto dm = issue ? issue->GetParent() : nullptr) KavrNavigatorFrame->SelectByID(dm->GetID(), false);
    SelectNode(this, node);
    return;
  }
  KavrNavigatorFrame->SelectByID(node->GetID());
  // The tree already stood on the node (a node picked while another was being shown, a module left by a catalogue
  // link): it raised nothing, so the node is shown here.
  const QTreeWidgetItem* current = KavrNavigatorFrame->TreeView->currentItem();
  const auto section = AsSection(node);
  const auto treeNode = KavrNavigatorFrame->NodeOf(current);
  // After a normal selection currentDataModule_ already has this ID, so the module is not shown
  // twice.
  if (section && section->GetSectionType() == pstDataModule && treeNode && treeNode->GetID() == node->GetID() &&
      (!currentDataModule_ || currentDataModule_->GetID() != node->GetID()))
    SelectNode(this, node);
}

// Resolves the part after "LINK:", which is an ID alone or a code, a bar and an ID. The code may
// begin with another link in single quotes followed by an item code. A matching catalogue item is
// tried first, then a search by the code, and last the ID.
std::shared_ptr<IPNode> TBrowserForm::ResolveLinkRest(std::string_view rest, int depth) {
  // The last bar is the separator, because a quoted link may hold bars too: "'LINK:A|7'X5|9"
  // splits into the code "'LINK:A|7'X5" and the ID "9", and the code into the link "LINK:A|7" and
  // the item code "X5".
  const std::size_t bar = rest.rfind('|');
  if (bar == std::string_view::npos) return database_->GetNodeByID(rest);
  const std::string_view code = rest.substr(0, bar);
  const std::string_view id = rest.substr(bar + 1);
  if (code.size() > 1 && code[0] == '\'') {
    const std::size_t quote = code.find('\'', 1);
    // The depth limit stops the recursion through quoted links; beyond it the whole code is only
    // searched for as it stands.
    if (quote != std::string_view::npos && depth < 16) {
      const std::string_view link = code.substr(1, quote - 1);
      const std::string_view itemCode = code.substr(quote + 1);
      std::shared_ptr<IPNode> target;
      if (link.substr(0, 5) == "LINK:")
        target = ResolveLinkRest(link.substr(5), depth + 1);
      else
        target = database_->GetNodeByID(link);  // "IETM:" + ID or a bare ID alike
      if (target && target->GetCount() > 0) {
        // The item is looked for in the target's last child, which for a data module is the issue
        // that SelectNode opens first.
        const auto last = target->GetChildren(target->GetCount() - 1);
        for (int i = 0; last && i < last->GetCount(); ++i) {
          const auto child = last->GetChildren(i);
          if (IsCatalogueItem(child) && child->GetRSRV1() == itemCode) return child;
        }
      }
    }
  }
  // An empty code would match every section without a code: only the identifier is tried then.
  if (const auto root = database_->GetRootSection(); root && !code.empty()) {
    const auto ids = database_->SearchByRSRV1(root, code, "");
    // The first hit wins; if it leads to no node, the ID is still tried.
    if (!ids.empty())
      if (auto node = database_->GetNodeByID(ids.front())) return node;
  }
  return database_->GetNodeByID(id);
}

std::shared_ptr<IPNode> TBrowserForm::ResolveLink(std::string_view Target) {
  if (!database_) return nullptr;
  // The "IETM:" prefix is passed on as part of the ID, while "LINK:" is cut off before the rest is
  // taken apart.
  if (Target.substr(0, 5) == "IETM:") return database_->GetNodeByID(Target);
  if (Target.substr(0, 5) == "LINK:") return ResolveLinkRest(Target.substr(5), 0);
  return database_->GetNodeByID(Target);
}

// Differs from ResolveLink in three ways: the first bar separates code and ID, the ID is tried
// before the code, and a target with neither prefix gives null.
std::shared_ptr<IPNode> TBrowserForm::ResolveCatalogueLink(std::string_view Target) {
  if (!database_) return nullptr;
  if (Target.substr(0, 5) == "IETM:") return database_->GetNodeByID(Target);
  if (Target.substr(0, 5) != "LINK:") return nullptr;
  const std::string_view rest = Target.substr(5);
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return database_->GetNodeByID(rest);
  if (auto node = database_->GetNodeByID(rest.substr(bar + 1))) return node;
  // A bar at position 0 means an empty code, for which no search is made.
  if (const auto root = database_->GetRootSection(); root && bar > 0) {
    const auto ids = database_->SearchByRSRV1(root, rest.substr(0, bar), "");
    if (!ids.empty()) return database_->GetNodeByID(ids.front());
  }
  return nullptr;
}

std::string TBrowserForm::GetLinkName(QObject* Sender, const std::string& Target) {
  (void)Sender;
  if (const auto it = linkNames_.find(Target); it != linkNames_.end()) return it->second;
  std::string name;
  try {
    if (const auto node = ResolveLink(Target)) name = node->GetName();
  } catch (...) {
    // The failure is reported but not cached, so the next request for the same target tries again
    // and the caller just gets an empty name.
    NotifyCaughtException(std::current_exception(), kUnit, "GetLinkName");
    return {};
  }
  // An empty name is stored too, so a target that leads nowhere is not searched for again until
  // SetDatabase clears the cache.
  linkNames_.emplace(Target, name);
  return name;
}

// ---- history

void TBrowserForm::UpdateHistoryMenus() {
  if (!history_) return;
  BackButton->setEnabled(history_->CanBack());
  ForwardButton->setEnabled(history_->CanForward());
  // Clearing a menu deletes its old actions. IDs that no longer lead to a section are left out, so
  // a menu may be shorter than the history's list.
  const auto fill = [this](QMenu* menu, const std::vector<std::string>& ids) {
    menu->clear();
    if (!database_) return;
    for (const std::string& id : ids) {
      const auto node = AsSection(database_->GetNodeByID(id));
      if (!node) continue;
      QAction* item = menu->addAction(platform::ToQString(node->GetName()));
      const int tag = database_->NodeIndex(node);
      item->setData(tag);
      connect(item, &QAction::triggered, this,
              [this, tag] { Guarded("HistoryMenuItemClick", [&] { HistoryMenuItemClick(tag); }); });
    }
  };
  fill(BackPopupMenu, history_->BackList());
  fill(FwdPopupMenu, history_->ForwardList());
}

// The node is queued and not shown at once, because showing it rebuilds these menus and would
// delete the action that is still being triggered.
void TBrowserForm::HistoryMenuItemClick(int Tag) {
  if (!database_) return;
  if (const auto node = database_->NodeByIndex(Tag)) QueueLink(node->GetID());
}

void TBrowserForm::BackButtonClick() {
  // The menu lists the nearest entry first, so triggering its first item is one step back; with an
  // empty menu nothing happens.
  if (!BackPopupMenu->actions().isEmpty()) BackPopupMenu->actions().front()->trigger();
}

void TBrowserForm::ForwardButtonClick() {
  if (!FwdPopupMenu->actions().isEmpty()) FwdPopupMenu->actions().front()->trigger();
}

void TBrowserForm::PageBackButtonClick() {
  // The step starts from the module shown, not from the tree's selection. Without a current module
  // the ID is empty and nothing is queued.
  const std::string id = PrevDataModuleID(currentDataModule_);
  if (!id.empty()) QueueLink(id);
}

void TBrowserForm::PageFwdButtonClick() {
  const std::string id = NextDataModuleID(currentDataModule_);
  if (!id.empty()) QueueLink(id);
}

// ---- printing, view options, audio, update

void TBrowserForm::PrintButtonClick() {
  // When both viewers are open, the document viewer gets the request.
  const bool viewerShows = viewer_ && viewer_->IsOpen();
  const bool catalogueShows = catalogue_ && catalogue_->IsOpen();
  if (!viewerShows && !catalogueShows) return;
  const auto issue = AsSection(TabNode(PageControl->currentIndex()));
  // Only a section of the issue type can be printed; a tab whose node is missing ends here as
  // well.
  if (!issue || issue->GetSectionType() != pstDMVersion) return;
  // The request carries a plain pointer to the codification XML, which the form keeps owning.
  const TBrowserPrintRequest request{issue, logoFile_, codificationXML_.get()};
  if (viewerShows)
    viewer_->PrintPreview(request);
  else
    catalogue_->Print(request);
}

void TBrowserForm::StructButtonClick() {
  KavrNavigatorFrame->setVisible(StructButton->isChecked());
  // Showing the navigator again restores its 208 pixels: a splitter 1000 wide leaves 792 for the
  // pages.
  if (StructButton->isChecked()) Splitter1->setSizes({208, std::max(0, Splitter1->width() - 208)});
}

void TBrowserForm::DocNamesNClick() {
  // Flips the tick itself, so callers must pass the state before the change. The menu connection
  // undoes Qt's own toggle for this reason, and ShowActiveTab calls it only while the item is
  // ticked.
  DocNamesN->setChecked(!DocNamesN->isChecked());
  InfoPanel->setVisible(DocNamesN->isChecked());
}

void TBrowserForm::ShowChangesNClick() {
  ShowChangesN->setChecked(!ShowChangesN->isChecked());
  if (viewer_) viewer_->ShowChanges(ShowChangesN->isChecked());
}

void TBrowserForm::OzmScaleComboBoxChanged() {
  // The box holds percent and the viewer takes a factor, so 150 becomes 1.5.
  if (viewer_) viewer_->SetScale(OzmScaleComboBox->GetScale() / 100.0);
}

void TBrowserForm::InfoPanelResize() {
  const int w = InfoPanel->width();
  const int left = 95;
  // 100 pixels from the right edge; a date wider than that (the face standing in for Tahoma is wider) moves left
  // so that it is not cut off.
  const int dateWidth = DateLabel->fontMetrics().horizontalAdvance(DateLabel->text()) + 4;
  // In a panel 700 wide, a date needing 84 pixels starts at 600, while one needing 130 starts at
  // 570 and leaves the publication's name 471 pixels.
  const int dateLeft = w - std::max(100, dateWidth);
  DateLabel->setGeometry(dateLeft, 34, std::max(98, dateWidth), 18);
  DMNameLabel->setGeometry(left, 4, std::max(0, w - left - 4), 26);
  // The publication's name ends where the date begins, so a long name never runs under it.
  PublicationLabel->setGeometry(left, 34, std::max(0, dateLeft - left - 4), 18);
  PropLabel->setGeometry(left, 58, std::max(0, w - left - 4), 16);
}

void TBrowserForm::PlayAudio(const fs::path& FileName) {
  // The previous sound is closed and the buttons are disabled before the new file is opened, so
  // they never act on the old one.
  ResetAudio();
  // The sound loads in the background; the buttons enable and it plays once it is ready. A reset before then
  // (another sound, the document closed) drops the answer in the service.
  platform::Audio().Open(FileName, [this](bool playable) {
    Guarded("PlayAudio", [&] {
      if (!playable) {
        // A file that cannot be played is closed again and the buttons stay disabled, as
        // ResetAudio left them.
        platform::Audio().Close();
        return;
      }
      AudioButton->setEnabled(true);
      AudioPlayButton->setEnabled(true);
      platform::Audio().Play();
    });
  });
}

// Runs before a new sound and when a viewer reports its audio closed. The panel is hidden
// explicitly, because setChecked does not emit clicked and so AudioButtonClick is not called.
void TBrowserForm::ResetAudio() {
  AudioPlayButton->setEnabled(false);
  AudioButton->setChecked(false);
  AudioPauseButton->setChecked(false);
  AudioPanel->setVisible(false);
  platform::Audio().Close();
  AudioButton->setEnabled(false);
}

void TBrowserForm::AudioButtonClick() {
  AudioPanel->setVisible(AudioButton->isChecked());
}

void TBrowserForm::AudioPlayButtonClick() {
  // Releasing the pause button in code emits no clicked signal, so this does not send a further
  // Pause to the service.
  AudioPauseButton->setChecked(false);
  platform::Audio().Play();
}

void TBrowserForm::AudioStopButtonClick() {
  platform::Audio().Stop();
  AudioPauseButton->setChecked(false);
}

// Pressing and releasing the checkable button both end up in this same call.
void TBrowserForm::AudioPauseButtonClick() { platform::Audio().Pause(); }

void TBrowserForm::UpdateVoskButtonClick() {
  // The procedure may be empty, in which case the button does nothing.
  if (updateProcedure_) updateProcedure_();
}
