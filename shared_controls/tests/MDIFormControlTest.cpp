// The MDI window bar with real forms in a QMdiArea: pictures by class name, closing through the bar, both layouts,
// the active-form timer, forms that go away on their own, destroying the bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "MDIFormControlUnit.h"
#include "Platform_Text.h"

using platform::TForm;

namespace {

class TFooForm : public TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFooForm"; }
};

TImageList Pictures() {
  TImageList l;
  l.Width = l.Height = 16;
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
  for (const QColor& c : colours) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(c);
    l.Pictures.push_back(img);
  }
  return l;
}

struct BarFixture : ::testing::Test {
  QWidget Main;
  QMdiArea* Area = nullptr;
  TMDIFormControl* Bar = nullptr;
  TImageList Images = Pictures();

  void SetUp() override {
    Main.resize(600, 400);
    Bar = new TMDIFormControl(&Main);
    Area = new QMdiArea(&Main);
    Area->setGeometry(62, 43, 538, 357);
    Bar->SetImages(&Images);
    Main.show();
  }
  // The bar along the left edge (vertical strip) or the top edge (horizontal row) of the main form.
  void Place(bool vertical) {
    Bar->SetStyle(vertical);
    if (vertical)
      Bar->setGeometry(0, 0, Bar->width(), 400);
    else
      Bar->setGeometry(0, 0, 600, Bar->height());
  }
  // A form owned by the test (deleted at the end unless the test deletes it or its frame does).
  template <class F = TForm>
  F* Form(const std::string& caption) {
    auto* f = new F;
    f->SetCaption(caption);
    return f;
  }
};

TEST_F(BarFixture, PictureByClassName) {
  const struct {
    std::vector<std::string> Lines;
    bool Foo;
    int Picture;
  } cases[] = {{{}, true, 0},
               {{"TFooForm=3"}, true, 3},
               {{"TFooForm=3"}, false, 0},
               {{"TBar=1", "TFooForm=2", "TFooForm=4"}, true, 2},
               {{"TFooFormX=4"}, true, 0}};
  for (const auto& c : cases) {
    Bar->SetFormImages(c.Lines);
    TForm* f = c.Foo ? Form<TFooForm>("foo") : Form("plain");
    Bar->AddItem(f, false);
    EXPECT_EQ(Bar->ButtonImageIndex(Bar->Count() - 1), c.Picture) << c.Lines.size();
    delete f;
  }
  EXPECT_EQ(Bar->Count(), 0);
}

TEST_F(BarFixture, AddedFormIsMaximisedMdiChildWithFlatCheckableButton) {
  TForm* f = Form(platform::Cp1251FromUtf8(u8"Документ"));
  Bar->AddItem(f, false);
  Bar->AddItem(nullptr, false);
  ASSERT_EQ(Bar->Count(), 1);
  auto* frame = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->mdiArea(), Area);
  EXPECT_TRUE(frame->isMaximized());
  QToolButton* b = Bar->Buttons(0);
  EXPECT_TRUE(b->autoRaise());
  EXPECT_TRUE(b->isCheckable());
  EXPECT_EQ(b->text(), QString::fromUtf8("Документ"));
  EXPECT_EQ(b->toolTip(), b->text());
  EXPECT_EQ(Bar->GetFocusedForm(), f);
}

TEST_F(BarFixture, ClosingThroughTheBar) {
  enum TKind { Plain, HideOnClose, Refusing };
  for (TKind kind : {Plain, HideOnClose, Refusing}) {
    TForm* f = Form("f");
    QPointer<TForm> alive(f);
    int ownAsked = 0;
    f->OnCloseQuery = [&](TForm*, bool& canClose) {
      ++ownAsked;
      canClose = kind != Refusing;
    };
    Bar->AddItem(f, kind == HideOnClose);
    QPointer<QToolButton> button = Bar->Buttons(0);
    EXPECT_FALSE(f->close() && kind == Refusing) << kind;
    EXPECT_EQ(ownAsked, 1) << kind;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (kind == Refusing) {
      EXPECT_EQ(Bar->Count(), 1);
      EXPECT_TRUE(button);
      EXPECT_TRUE(f->isVisible());
      delete f->parentWidget();  // the frame and the form
      EXPECT_EQ(Bar->Count(), 0);
      continue;
    }
    EXPECT_EQ(Bar->Count(), 0) << kind;
    EXPECT_FALSE(button) << kind;
    if (kind == HideOnClose) {
      ASSERT_TRUE(alive);
      EXPECT_FALSE(f->isVisible());
      EXPECT_EQ(f->parentWidget(), nullptr);  // no longer an MDI child
      EXPECT_TRUE(Area->subWindowList().isEmpty());
      ASSERT_EQ(Bar->HiddenForms().size(), 1u);
      EXPECT_EQ(Bar->HiddenForms()[0], f);
      bool can = true;
      f->OnCloseQuery(f, can);  // its own handler back
      EXPECT_EQ(ownAsked, 2);
      // Added again, it is an MDI child once more and no longer among the hidden.
      Bar->AddItem(f, true);
      EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(f->parentWidget()));
      EXPECT_TRUE(Bar->HiddenForms().empty());
      delete f->parentWidget();
    } else {
      EXPECT_FALSE(alive);  // its frame closed and took it along
    }
  }
}

TEST_F(BarFixture, VerticalStrip) {
  Place(true);
  for (int i = 0; i < 3; ++i) Bar->AddItem(Form("f" + std::to_string(i)), false);
  EXPECT_EQ(Bar->Inner()->height(), 144);
  EXPECT_EQ(Bar->width(), 48);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bar->Buttons(i)->geometry(), QRect(4, i * 46 + 6, 40, 40));
    EXPECT_TRUE(Bar->Buttons(i)->text().isEmpty());
  }
  // Every button within the strip's visible width.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Bar->Buttons(i)->visibleRegion().boundingRect().width() == 40);
  for (int i = 3; i < 12; ++i) Bar->AddItem(Form("f" + std::to_string(i)), false);
  EXPECT_EQ(Bar->Inner()->height(), 12 * 46 + 6);
  EXPECT_EQ(Bar->width(), 62);  // room for the vertical scroll bar
  QDir().mkpath(QDir::currentPath() + "/screenshots");
  Main.grab().save(QDir::currentPath() + "/screenshots/mdi_bar_vertical.png");
  while (Bar->Count()) delete Bar->Forms(0)->parentWidget();
}

TEST_F(BarFixture, HorizontalRowGrowsForItsScrollBar) {
  Place(false);
  EXPECT_EQ(Bar->height(), 26);
  EXPECT_EQ(Bar->Align(), TMDIFormControl::alTop);
  Bar->AddItem(Form(platform::Cp1251FromUtf8(u8"Первый")), false);
  Bar->AddItem(Form(platform::Cp1251FromUtf8(u8"Второй")), false);
  const QFontMetrics fm(Bar->font());
  const int w0 = fm.horizontalAdvance(QString::fromUtf8("Первый"));
  EXPECT_EQ(Bar->Buttons(0)->geometry(), QRect(6, 1, w0 + 32, 24));
  EXPECT_EQ(Bar->Buttons(1)->x(), 6 + w0 + 35);
  EXPECT_EQ(Bar->height(), 26);
  int n = 2;
  while (Bar->Inner()->width() < Bar->ScrollBox()->width()) Bar->AddItem(Form(platform::Cp1251FromUtf8(u8"Окно ") + std::to_string(n++)), false);
  EXPECT_EQ(Bar->height(), 43);
  QDir().mkpath(QDir::currentPath() + "/screenshots");
  Main.grab().save(QDir::currentPath() + "/screenshots/mdi_bar_horizontal.png");
  while (Bar->Count()) delete Bar->Forms(0)->parentWidget();
  EXPECT_EQ(Bar->height(), 26);
}

TEST_F(BarFixture, TimerPressesTheActiveChildsButton) {
  TForm* a = Form("a");
  TForm* b = Form("b");
  Bar->AddItem(a, false);
  Bar->AddItem(b, false);
  EXPECT_EQ(Bar->Timer().interval(), 500);
  Area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(a->parentWidget()));
  QTRY_VERIFY_WITH_TIMEOUT(Bar->Buttons(0)->isChecked(), 1500);
  EXPECT_FALSE(Bar->Buttons(1)->isChecked());
  // A click on the other button brings its form to the front and leaves only that button down.
  QTest::mouseClick(Bar->Buttons(1), Qt::LeftButton);
  EXPECT_EQ(Bar->GetFocusedForm(), b);
  EXPECT_TRUE(Bar->Buttons(1)->isChecked());
  EXPECT_FALSE(Bar->Buttons(0)->isChecked());
  // All up is allowed: a click on the down button raises it.
  QTest::mouseClick(Bar->Buttons(1), Qt::LeftButton);
  EXPECT_FALSE(Bar->Buttons(1)->isChecked());
  QTRY_VERIFY_WITH_TIMEOUT(Bar->Buttons(1)->isChecked(), 1500);
  delete a->parentWidget();
  delete b->parentWidget();
}

TEST_F(BarFixture, FormsDeletedElsewhereOrAddedTwice) {
  TForm* f = Form("f");
  int ownAsked = 0;
  f->OnCloseQuery = [&](TForm*, bool&) { ++ownAsked; };
  Bar->AddItem(f, false);
  Bar->AddItem(f, true);
  ASSERT_EQ(Bar->Count(), 1);
  EXPECT_FALSE(Bar->HideOnClose(0));
  QPointer<QToolButton> button = Bar->Buttons(0);
  f->setParent(nullptr);
  delete f;  // gone without closing
  EXPECT_EQ(Bar->Count(), 0);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(button);
  EXPECT_EQ(ownAsked, 0);
  Bar->TimerWrapper();
  Bar->ResizeScrollBar();
  // A form not in the bar cannot close through the bar's handler.
  TForm other;
  bool can = true;
  Bar->CloseQueryEvent(&other, can);
  EXPECT_FALSE(can);
}

TEST(MDIBar, DestroyingTheBarClosesEveryFormOnceAndGivesHandlersBack) {
  QWidget main;
  auto* area = new QMdiArea(&main);
  auto* bar = new TMDIFormControl(&main);
  main.show();
  std::vector<std::unique_ptr<TForm>> kept;
  int asked[3] = {0, 0, 0};
  QPointer<TForm> forms[3];
  for (int i = 0; i < 3; ++i) {
    forms[i] = new TForm;
    forms[i]->OnCloseQuery = [&asked, i](TForm*, bool& can) {
      ++asked[i];
      can = i != 2;  // the third refuses
    };
    bar->AddItem(forms[i], i == 1);
  }
  delete bar;
  EXPECT_EQ(asked[0], 1);
  EXPECT_EQ(asked[1], 1);
  EXPECT_EQ(asked[2], 1);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(forms[0]);  // closed with its frame
  ASSERT_TRUE(forms[1]);
  EXPECT_FALSE(forms[1]->isVisible());
  EXPECT_EQ(forms[1]->parentWidget(), nullptr);
  ASSERT_TRUE(forms[2]);
  EXPECT_TRUE(forms[2]->isVisible());
  for (int i : {1, 2}) {
    bool can = true;
    forms[i]->OnCloseQuery(forms[i], can);
    EXPECT_EQ(asked[i], 2);
  }
  delete forms[1];
  EXPECT_EQ(area->subWindowList().size(), 1);
}

TEST(MDIBar, NoMainFormNoFocusedForm) {
  TMDIFormControl bar(nullptr);
  EXPECT_EQ(bar.GetFocusedForm(), nullptr);
  TForm f;
  bar.AddItem(&f, false);  // no MDI area: the button only
  EXPECT_EQ(bar.Count(), 1);
  bar.SetCColor(platform::clRed);
  EXPECT_EQ(bar.GetCColor(), platform::clRed);
  EXPECT_EQ(bar.Inner()->palette().color(QPalette::Window), QColor(255, 0, 0));
}

}  // namespace
