/*
 * Builds a fixed-size tool window that stays on top, with a caption and a label left empty here
 * for the version text, centred on the owner's screen or, without an owner, on the primary one.
 */
#include "Kavr_Codification_Components_DebugForm.h"

#include <QGuiApplication>
#include <QScreen>

TDebugDlg::TDebugDlg(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("DebugDlg");
  setFixedSize(123, 33);
  CaptionLbl = new QLabel("Current version:", this);
  CaptionLbl->setGeometry(8, 8, 80, 17);
  CurVerLbl = new QLabel(this);
  CurVerLbl->setObjectName("CurVerLbl");
  CurVerLbl->setGeometry(90, 8, 30, 17);
  // Centred on the screen.
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
  }
}
