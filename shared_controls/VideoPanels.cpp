/*
 * Hosts a platform video player in a frame with a button toolbar. Buttons go through ButtonClick
 * and menu items call the playback methods directly; both end at Player, and an empty FileName_
 * turns playback off. LayoutChildren is the one place that positions the children, and it finishes
 * by passing the picture area's size to the player. Painting does more than draw: it compares
 * Handle_ with StoredHandle and replaces the player when they differ. SetFileName must come before
 * Open, which sizes the panel to the video.
 */
#include "VideoPanels.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "VideoPanelResourceForms.h"

namespace {

constexpr const char* kUnit = "VideoPanels";

void Fill(QWidget* w, platform::TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, platform::ToQColor(color));
  w->setPalette(pal);
  // The palette colour is painted only when the widget fills its own background.
  w->setAutoFillBackground(true);
}

}  // namespace

TVideoPanel::TVideoPanel(QWidget* owner) : QFrame(owner), BackgroundColor_(platform::clWindow) {
  setFrameStyle(QFrame::NoFrame);
  Fill(this, BackgroundColor_);
  // Created first because the toolbar picture, the button icons and the toolbar height used below
  // come from it.
  ResourceForm = std::make_unique<TVideoPanelResourceForm>();
  ResourceForm->OnActivate = [this](QObject* Sender) { PopupActivateVideo(Sender); };

  // The picture area and the toolbar (clWindow like the panel) let the panel's paint show through, so a repaint of
  // the panel always runs its paintEvent.
  FramePanel = new QWidget(this);
  // Presses on the picture go to this child, so the panel watches them through eventFilter.
  FramePanel->installEventFilter(this);
  Toolbar = new QWidget(this);
  ToolbarImage = new QLabel(Toolbar);
  ToolbarImage->setScaledContents(true);
  ToolbarImage->setAlignment(Qt::AlignCenter);
  ToolbarImage->setPixmap(QPixmap::fromImage(ResourceForm->ToolbarPicture()));

  // The buttons in the toolbar's order, each with its form button's glyph and its tag.
  const struct {
    // A reference to the panel's own pointer, so that the loop below fills the member itself.
    QToolButton*& Button;
    QToolButton* Design;
    int Tag;
  } buttons[] = {{RewindButton, ResourceForm->RewindBtn, 4},
                 {PlayButton, ResourceForm->PlayBtn, 1},
                 {PauseButton, ResourceForm->PauseBtn, 2},
                 {StopButton, ResourceForm->StopBtn, 3},
                 {ActivateButton, ResourceForm->ActivateBtn, 5}};
  for (const auto& b : buttons) {
    b.Button = new QToolButton(Toolbar);
    b.Button->setAutoRaise(true);
    b.Button->setFocusPolicy(Qt::NoFocus);
    b.Button->setIcon(b.Design->icon());
    b.Button->setIconSize(b.Design->iconSize());
    b.Button->setMinimumSize(0, 0);
    // A copy made for each button, so the handler keeps its own tag after the loop ends.
    const int tag = b.Tag;
    connect(b.Button, &QToolButton::clicked, this, [this, tag] { ButtonClick(tag); });
  }

  // The player must exist before LayoutChildren runs, which passes it the display size.
  Player = platform::Video().CreatePlayer();
  Player->AutoRewind = true;
  Player->SetDisplay(FramePanel);
  Player->OnNotify = [this] { MediaPlayerOnNotify(); };

  resize(150, 150);
  // Qt holds back the resize event of a widget not yet shown, so the layout is done directly.
  LayoutChildren();
}

TVideoPanel::~TVideoPanel() {
  // An exception leaving a destructor would end the program, so a failing Close is swallowed.
  try {
    Player->Close();
  } catch (...) {
  }
  // The player goes while FramePanel, its display, still exists; the child widgets are deleted
  // later by the base class.
  Player.reset();
  ResourceForm.reset();
}

void TVideoPanel::SetFileName(const std::string& Name) {
  FileName_ = Name;
  // Only names the file for the player; nothing is loaded until Open.
  Player->FileName = platform::ToFsPath(Name);
  Caption_ = platform::ExtractFileName(Name);
}

void TVideoPanel::SetBackgroundColor(platform::TColor Color) {
  BackgroundColor_ = Color;
  Fill(this, Color);
}

int TVideoPanel::GetToolbarHeight() const { return ResourceForm->VideoToolBarPanel->height(); }

void TVideoPanel::Open() {
  try {
    Player->Open();
    const platform::TVideoRect r = Player->DisplayRect();
    // Right and Bottom are taken as width and height, which relies on the rectangle starting at 0,
    // 0. A 320 x 240 video gives a panel of 320 x 252.
    VideoWidth = r.Right;
    VideoHeight = r.Bottom;
    resize(VideoWidth, GetToolbarHeight() + VideoHeight);
    LayoutChildren();
  } catch (...) {
    OpenFailed();
  }
}

void TVideoPanel::OpenFailed() {
  Player->FileName.clear();
  // With the name empty, the playback methods do nothing and paintEvent leaves the player alone.
  // The height of 112 is 100 for the picture plus the 12-pixel toolbar.
  FileName_.clear();
  VideoWidth = VideoHeight = 100;
  resize(100, 112);
  LayoutChildren();
}

void TVideoPanel::Close() {
  // The file name is kept, so the playback methods still forward to the player after this.
  Player->Close();
  VideoWidth = VideoHeight = 0;
}

void TVideoPanel::Play() {
  if (!FileName_.empty()) Player->Play();
}
void TVideoPanel::Pause() {
  if (!FileName_.empty()) Player->Pause();
}
void TVideoPanel::Stop() {
  if (!FileName_.empty()) Player->Stop();
}
void TVideoPanel::Rewind() {
  if (!FileName_.empty()) Player->Rewind();
}
void TVideoPanel::Resume() {
  if (!FileName_.empty()) Player->Resume();
}

void TVideoPanel::PopupActivateVideo(QObject*) {
  if (OnActivateVideo) OnActivateVideo(this, FileName_);
}

void TVideoPanel::ButtonClick(int Tag) {
  GuardedCall(kUnit, "ButtonClick", [&] {
    switch (Tag) {
      case 1: Play(); break;
      case 2: Pause(); break;
      case 3: Stop(); break;
      case 4: Rewind(); break;
      case 5:
        if (OnActivateVideo) OnActivateVideo(this, FileName_);
        break;
      default: break;
    }
  });
}

// The picture fills the panel above the toolbar; the toolbar lays its buttons out whenever it is sized.
void TVideoPanel::LayoutChildren() {
  const int toolbar = GetToolbarHeight();
  // The max guards a panel shorter than its toolbar: at height 8 the picture gets height 0 and the
  // toolbar starts at 0, not at -4.
  FramePanel->setGeometry(0, 0, width(), std::max(0, height() - toolbar));
  Toolbar->setGeometry(0, std::max(0, height() - toolbar), width(), toolbar);
  ToolbarImage->setGeometry(0, 0, Toolbar->width(), Toolbar->height());
  ToolbarResize();
  // Comes last, as it reads the size just given to FramePanel.
  SetCurrentVideoSize();
}

void TVideoPanel::ToolbarResize() {
  const int w = Toolbar->width();
  // Buttons are 14 wide, or a fifth of the width less 2 on a narrow toolbar. At width 200 the left
  // four start at 1, 15, 29 and 43 and the last at 186; at width 52 they shrink to 10 and the last
  // starts at 42.
  const int a = w < 68 ? (w - 2) / 5 : 14;
  const int h = Toolbar->height() - 2;
  int left = 1;
  for (QToolButton* b : {RewindButton, PlayButton, PauseButton, StopButton}) {
    b->setGeometry(left, 1, a, h);
    left += a;
  }
  ActivateButton->setGeometry(w - a, 1, a, h);
}

void TVideoPanel::SetCurrentVideoSize() { Player->SetDisplayRect({0, 0, FramePanel->width(), FramePanel->height()}); }

void TVideoPanel::MediaPlayerOnNotify() {
  GuardedCall(kUnit, "MediaPlayerOnNotify", [&] {
    const platform::TMPModes mode = Player->Mode();
    // Only the end of the file counts: a player paused or stopped midway has a position below its
    // length and stays there.
    if ((mode == platform::mpStopped || mode == platform::mpPaused) && Player->Position() == Player->Length()) {
      Player->SetPosition(1);
      update();
    }
  });
}

void TVideoPanel::PanelsMouseDown(QMouseEvent* e) {
  // Any mouse button attaches the display again and renews its size; only the right one goes on to
  // the menu.
  Player->SetDisplay(FramePanel);
  SetCurrentVideoSize();
  if (e->button() != Qt::RightButton) return;
  // Set before the menu opens, and it must stay set afterwards: popup() returns at once and the
  // chosen item runs later.
  ResourceForm->MenuTarget = this;
  ResourceForm->VideoPopup->popup(e->globalPosition().toPoint());
}

bool TVideoPanel::event(QEvent* e) {
  // Handle_ starts at 1 and StoredHandle at 0, so the first paint with a file also replaces the
  // player unless SetStoredHandle was called before.
  if (e->type() == QEvent::ParentChange) ++Handle_;  // a new parent stands for a re-created window
  return QFrame::event(e);
}

bool TVideoPanel::eventFilter(QObject* watched, QEvent* e) {
  // The press is only observed: it is passed on below and FramePanel still receives it.
  if (watched == FramePanel && e->type() == QEvent::MouseButtonPress) PanelsMouseDown(static_cast<QMouseEvent*>(e));
  return QFrame::eventFilter(watched, e);
}

void TVideoPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // Moves only the children, never the panel itself, so it cannot set off another resize.
  LayoutChildren();
}

// A repaint after the window was re-created replaces the player by a new one on the same file, without the end of
// playback handler, going on where the old one was when it was playing; a paused player is stopped in place.
// Nothing raises out of painting: a new player that cannot open leaves the panel as a failed open does.
void TVideoPanel::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  {
    // The block ends the painter before the player is replaced or stopped below.
    QPainter p(this);
    const QColor window = platform::ToQColor(platform::clWindow);
    p.fillRect(FramePanel->geometry(), window);
    p.fillRect(Toolbar->geometry(), window);
  }
  if (FileName_.empty()) return;
  if (Handle_ != StoredHandle) RecreatePlayer();
  // Tested again because RecreatePlayer clears the name when the new player cannot open the file.
  if (FileName_.empty()) return;
  GuardedCall(kUnit, "Paint", [&] {
    const platform::TMPModes mode = Player->Mode();
    // A closed player has nothing to stop.
    if (mode != platform::mpStopped && mode != platform::mpPlaying && mode != platform::mpNotReady) Player->Stop();
  });
}

void TVideoPanel::RecreatePlayer() {
  const std::string name = FileName_;
  bool playing = false;
  std::int64_t position = 0;
  try {
    // If the mode cannot be read, the new player opens without playing; if only the position
    // fails, playback starts again from 0.
    playing = Player->Mode() == platform::mpPlaying;
    if (playing) position = Player->Position();
  } catch (...) {
  }
  // The old player is destroyed before the new one is created, so two never share FramePanel.
  Player.reset();
  Player = platform::Video().CreatePlayer();
  Player->FileName = platform::ToFsPath(name);
  Player->SetDisplay(FramePanel);
  Player->AutoRewind = true;
  // Stored before Open, so a file that fails to open, or a repaint during the opening, does not
  // replace the player again.
  StoredHandle = Handle_;
  try {
    Player->Open();
    SetCurrentVideoSize();
    if (playing) {
      Player->SetPosition(position);
      Player->Play();
    }
  } catch (...) {
    OpenFailed();
  }
}
