// The form: its caption as the window title, the close query asked on every close, an MDI child closing its frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "Platform_Forms.h"
#include "Platform_Text.h"

using platform::TForm;

TEST(Form, CaptionAndClassName) {
  TForm f;
  f.SetCaption(platform::Cp1251FromUtf8(u8"Окно"));
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Окно"));
  EXPECT_EQ(f.Caption(), platform::Cp1251FromUtf8(u8"Окно"));
  EXPECT_EQ(f.ClassName(), "TForm");
}

TEST(Form, CloseQuery) {
  const struct {
    bool Answer;
    bool Closed;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    TForm f;
    f.show();
    int asked = 0;
    f.OnCloseQuery = [&](TForm* sender, bool& canClose) {
      EXPECT_EQ(sender, &f);
      EXPECT_TRUE(canClose);  // starts True
      ++asked;
      canClose = c.Answer;
    };
    EXPECT_EQ(f.close(), c.Closed);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.isVisible(), !c.Closed);
  }
  // A handler that replaces itself while it runs.
  TForm f;
  f.show();
  int first = 0;
  f.OnCloseQuery = [&](TForm* sender, bool&) {
    ++first;
    sender->OnCloseQuery = nullptr;
  };
  EXPECT_TRUE(f.close());
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(f.OnCloseQuery);
}

TEST(Form, MdiChildTakesItsFrameAlong) {
  QMdiArea area;
  area.show();
  auto* f = new TForm;
  QPointer<QMdiSubWindow> frame = area.addSubWindow(f);
  frame->show();
  QPointer<TForm> alive(f);
  EXPECT_TRUE(f->close());
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(frame);  // the area deletes a closed frame with its form
  EXPECT_FALSE(alive);
  // Closed through its frame, the form is asked once.
  auto* g = new TForm;
  int asked = 0;
  g->OnCloseQuery = [&](TForm*, bool& can) {
    ++asked;
    can = false;
  };
  QPointer<QMdiSubWindow> frame2 = area.addSubWindow(g);
  frame2->show();
  frame2->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(frame2 && frame2->isVisible());
  delete frame2;
}
