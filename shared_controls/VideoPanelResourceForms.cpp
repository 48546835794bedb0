/*
 * Builds in code the artwork and the menu that a video panel draws on. Glyph paints each symbol
 * once for a button and once for the menu's image list, and Design assembles them into a tree of
 * child widgets that the form frees with itself. TVideoPanel copies the icons, the toolbar picture
 * and the toolbar height from here into widgets of its own. Menu commands reach the panel through
 * MenuTarget, except opening separately, which goes through OnActivate.
 */
#include "VideoPanelResourceForms.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include "ObservedExceptions.h"
#include "VideoPanels.h"

namespace {

// The order matters: Design fills the menu images in this order and the menu items refer to them
// by number, play being 0 and activate 4.
enum TGlyph { gPlay, gPause, gStop, gRewind, gActivate };

// The glyphs of the buttons and the menu, drawn on a transparent square: dark blue shapes.
QImage Glyph(TGlyph glyph, int side) {
  // Coordinates below are fractions of the side, so a glyph scales to any size.
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x20, 0x30, 0x80));
  const double s = side;
  // Draws a triangle between two x positions with its tip at mid-height. For play at side 16 the
  // base stands at x = 4 from y = 3.2 to 12.8 and the tip is at x = 12.8, y = 8.
  auto triangle = [&](double left, double right, bool pointRight) {
    QPainterPath path;
    const double tip = pointRight ? right : left, base = pointRight ? left : right;
    path.moveTo(base, s * 0.2);
    path.lineTo(tip, s * 0.5);
    path.lineTo(base, s * 0.8);
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (glyph) {
    case gPlay:
      triangle(s * 0.25, s * 0.8, true);
      break;
    case gPause:
      p.drawRect(QRectF(s * 0.22, s * 0.2, s * 0.2, s * 0.6));
      p.drawRect(QRectF(s * 0.58, s * 0.2, s * 0.2, s * 0.6));
      break;
    case gStop:
      p.drawRect(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
      break;
    // A bar and two triangles pointing left, each starting where the one before it ends: 0.25,
    // then 0.55.
    case gRewind:
      p.drawRect(QRectF(s * 0.15, s * 0.2, s * 0.1, s * 0.6));
      triangle(s * 0.25, s * 0.55, false);
      triangle(s * 0.55, s * 0.85, false);
      break;
    case gActivate:  // a window with an arrow out of it
      // This glyph is made of lines, so the fill is turned off and a pen replaces the NoPen set
      // above. Its width is a tenth of the side but at least 1: 1.6 at side 16.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(0x20, 0x30, 0x80), std::max(1.0, s / 10)));
      p.drawRect(QRectF(s * 0.15, s * 0.3, s * 0.5, s * 0.5));
      p.drawLine(QPointF(s * 0.45, s * 0.5), QPointF(s * 0.85, s * 0.15));
      p.drawLine(QPointF(s * 0.6, s * 0.15), QPointF(s * 0.85, s * 0.15));
      p.drawLine(QPointF(s * 0.85, s * 0.15), QPointF(s * 0.85, s * 0.4));
      break;
  }
  return image;
}

// The toolbar picture: a light band, darker at its bottom edge.
QImage ToolbarPictureImage() {
  // The size need not match the toolbar's width, because the labels that show it stretch their
  // contents.
  QImage image(64, 12, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 12);
  g.setColorAt(0, QColor(0xF4, 0xF6, 0xFA));
  g.setColorAt(1, QColor(0xB8, 0xC2, 0xD6));
  p.fillRect(image.rect(), g);
  return image;
}

QToolButton* SpeedButton(QWidget* parent, TGlyph glyph) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  // A click on the button leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setIcon(QIcon(QPixmap::fromImage(Glyph(glyph, 16))));
  // The glyph is drawn at 16 pixels and shown at 8; TVideoPanel copies both the icon and this
  // size.
  b->setIconSize(QSize(8, 8));
  b->setMinimumSize(0, 0);
  return b;
}

}  // namespace

TVideoPanelResourceForm::TVideoPanelResourceForm() : QWidget(nullptr) {
  // Keeps the form off the screen even if something calls show() on it.
  setAttribute(Qt::WA_DontShowOnScreen);
  Design();
}

TVideoPanelResourceForm::~TVideoPanelResourceForm() = default;

void TVideoPanelResourceForm::Design() {
  resize(200, 150);
  toolbarPicture_ = ToolbarPictureImage();
  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 0, 200, 150);
  VideoFramePanel = new QWidget(Panel1);
  VideoFramePanel->setGeometry(0, 0, 200, 138);
  VideoToolBarPanel = new QWidget(Panel1);
  // TVideoPanel::GetToolbarHeight reads this height, so changing the 12 changes the toolbar of the
  // panels too. Here 138 + 12 fills the 150 of Panel1.
  VideoToolBarPanel->setGeometry(0, 138, 200, 12);
  Image1 = new QLabel(VideoToolBarPanel);
  Image1->setGeometry(0, 0, 200, 12);
  Image1->setScaledContents(true);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(QPixmap::fromImage(toolbarPicture_));
  RewindBtn = SpeedButton(VideoToolBarPanel, gRewind);
  PlayBtn = SpeedButton(VideoToolBarPanel, gPlay);
  PauseBtn = SpeedButton(VideoToolBarPanel, gPause);
  StopBtn = SpeedButton(VideoToolBarPanel, gStop);
  ActivateBtn = SpeedButton(VideoToolBarPanel, gActivate);

  VideoPanelPopupMenuImages.Width = VideoPanelPopupMenuImages.Height = 16;
  for (TGlyph g : {gPlay, gPause, gStop, gRewind, gActivate}) VideoPanelPopupMenuImages.Pictures.push_back(Glyph(g, 16));
  auto icon = [&](int index) { return QIcon(QPixmap::fromImage(VideoPanelPopupMenuImages.Picture(index))); };

  VideoPopup = new QMenu(this);
  // Each item acts on the panel the menu was opened for; what the player raises goes to the exception observer.
  using TCommand = std::function<void(TVideoPanel&)>;
  auto item = [&](const char* text, int image, TCommand command) {
    // The captions are UTF-8 literals, so this source file has to stay in that encoding.
    QAction* a = VideoPopup->addAction(QString::fromUtf8(text));
    // An image of -1 leaves the item without an icon, and an empty command leaves it unconnected.
    // The command is captured by value because the parameter is gone by the time the item is
    // clicked.
    if (image >= 0) a->setIcon(icon(image));
    if (command)
      connect(a, &QAction::triggered, this, [this, command] {
        GuardedCall("VideoPanelResourceForms", "VideoPopupClick", [&] {
          // Read at the click, not when the menu is built, so one menu can serve whichever panel
          // was set last; with none set the item does nothing.
          if (MenuTarget) command(*MenuTarget);
        });
      });
    return a;
  };
  PlayItem = item("Воспроизведение", 0, [](TVideoPanel& p) { p.Play(); });
  PauseItem = item("Приостановить", 1, [](TVideoPanel& p) { p.Pause(); });
  StopItem = item("Остановить", 2, [](TVideoPanel& p) { p.Stop(); });
  RestoreItem = item("Восстановить", -1, {});
  RestoreItem->setVisible(false);
  RewindItem = item("Назад", 3, [](TVideoPanel& p) { p.Rewind(); });
  VideoPopup->addSeparator();
  // Has no command of its own, since it reports through OnActivate below and does not need
  // MenuTarget.
  ActivateItem = item("Открыть отдельно", 4, {});
  connect(ActivateItem, &QAction::triggered, this, [this] {
    GuardedCall("VideoPanelResourceForms", "ActivateClick", [&] {
      if (OnActivate) OnActivate(this);
    });
  });
}
