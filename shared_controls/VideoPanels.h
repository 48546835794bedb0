// The video panel: plays one video file inside a document, its picture above a 12-pixel toolbar of five buttons
// (rewind, play, pause, stop at the left, open separately at the right) and a right-button menu on the picture.
// Playback goes through the platform's video player service.
//
// The panel's window handle stands for the native window a re-parenting would re-create: it changes whenever the
// panel gets a new parent. A repaint with a handle other than StoredHandle replaces the player by a new one that
// goes on where the old one was (see paintEvent).
#pragma once

#include <QFrame>
#include <functional>
#include <memory>
#include <string>

#include "Platform_Colors.h"
#include "Platform_Video.h"

class QLabel;
class QToolButton;
class TVideoPanelResourceForm;

class TVideoPanel : public QFrame {
  Q_OBJECT

 public:
  using TActivateVideoEvent = std::function<void(QObject* Sender, const std::string& FileName)>;

  explicit TVideoPanel(QWidget* owner = nullptr);
  ~TVideoPanel() override;

  // The player's file name (CP1251 system text); setting it also makes the panel's caption the name without its
  // folder.
  std::string GetFileName() const { return FileName_; }
  void SetFileName(const std::string& Name);
  const std::string& Caption() const { return Caption_; }
  platform::TColor BackgroundColor() const { return BackgroundColor_; }
  void SetBackgroundColor(platform::TColor Color);

  // Opens the file in the player and sizes the panel to the video plus the toolbar; never raises: a file that
  // cannot be opened clears the file name and leaves the panel 100 x 112.
  void Open();
  void Close();
  // Each forwards to the player when a file name is set and does nothing otherwise; the player's errors reach the
  // caller.
  void Play();
  void Pause();
  void Stop();
  void Rewind();
  void Resume();

  int WindowHandle() const { return Handle_; }
  void SetStoredHandle() { StoredHandle = Handle_; }
  int GetToolbarHeight() const;
  TActivateVideoEvent GetOnActivateVideo() const { return OnActivateVideo; }
  void SetOnActivateVideo(TActivateVideoEvent Event) { OnActivateVideo = std::move(Event); }
  // Raises OnActivateVideo with the panel and its file name when assigned.
  void PopupActivateVideo(QObject* Sender);

  // The button handler by tag: 1 play, 2 pause, 3 stop, 4 rewind, 5 open separately; errors go to the exception
  // observer.
  void ButtonClick(int Tag);

  int StoredHandle = 0;
  std::unique_ptr<TVideoPanelResourceForm> ResourceForm;
  std::unique_ptr<platform::IVideoPlayer> Player;
  QWidget* FramePanel;
  int VideoWidth = 0, VideoHeight = 0;
  QWidget* Toolbar;
  QLabel* ToolbarImage;
  QToolButton* PlayButton;
  QToolButton* PauseButton;
  QToolButton* StopButton;
  QToolButton* RewindButton;
  QToolButton* ActivateButton;
  TActivateVideoEvent OnActivateVideo;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayoutChildren();
  void ToolbarResize();
  void SetCurrentVideoSize();
  void OpenFailed();
  void MediaPlayerOnNotify();
  void PanelsMouseDown(QMouseEvent* e);
  void RecreatePlayer();

  std::string FileName_;
  std::string Caption_;
  platform::TColor BackgroundColor_;
  int Handle_ = 1;
};
