// The video panel's resources: a form that is never shown, holding the toolbar picture, the five button glyphs,
// the menu images and the right-button menu. Its owner creates it without a parent and frees it.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "TDImageButtonUnit.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TVideoPanel;

class TVideoPanelResourceForm : public QWidget {
  Q_OBJECT

 public:
  TVideoPanelResourceForm();
  ~TVideoPanelResourceForm() override;

  // The designed components.
  QWidget* Panel1;
  QWidget* VideoToolBarPanel;  // bottom of Panel1, 12 pixels high
  QLabel* Image1;              // the toolbar picture, stretched
  QToolButton* RewindBtn;
  QToolButton* PlayBtn;
  QToolButton* PauseBtn;
  QToolButton* StopBtn;
  QToolButton* ActivateBtn;
  QWidget* VideoFramePanel;
  TImageList VideoPanelPopupMenuImages;  // play, pause, stop, rewind, open separately
  QMenu* VideoPopup;

  // The menu's items in order: play, pause, stop, restore (hidden, does nothing), rewind, a separator, open
  // separately.
  QAction* PlayItem;
  QAction* PauseItem;
  QAction* StopItem;
  QAction* RestoreItem;
  QAction* RewindItem;
  QAction* ActivateItem;

  // Set by the owning panel to its PopupActivateVideo.
  std::function<void(QObject* Sender)> OnActivate;
  // The panel the menu was opened for.
  TVideoPanel* MenuTarget = nullptr;

  const QImage& ToolbarPicture() const { return toolbarPicture_; }

 private:
  void Design();

  QImage toolbarPicture_;
};
