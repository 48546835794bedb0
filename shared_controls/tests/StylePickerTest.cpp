// The style picker driven as a user drives it: opening files and groups, picking with the mouse and the keyboard,
// selecting by name and shortcut, and how its items are drawn (pictures, text position), with a screenshot.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "Kavr_Styles_Components.h"
#include "Platform_TestSupport.h"

using namespace platform;

namespace {

QImage PenIcon() {  // white with a green square inside; white (bottom left) is transparent
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(qRgb(255, 255, 255));
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) img.setPixel(x, y, qRgb(0, 160, 0));
  return img;
}

TKavrStyle* Add(TKavrStyleTable& t, TKavrStyleType type, const char* name, std::vector<TKavrStyleName> names,
                std::vector<std::string> shortCuts = {}) {
  TKavrStyle* s = t.AddStyle(type);
  s->Name = name;
  s->Visible = true;
  s->Names = std::move(names);
  s->ShortCuts = std::move(shortCuts);
  return s;
}

// Groups Main (the default) and Alt; a font style Body, a paragraph style Para, a combined style "body", a hidden
// font style and a font style named only in Alt. Body and Para share a shortcut.
std::string WriteTable(const TTempFolder& dir, bool withDefaultGroup = true) {
  TKavrStyleTable t;
  TKavrStyleGroup* main = t.AddGroup("Main");
  TKavrStyleGroup* alt = t.AddGroup("Alt");
  if (withDefaultGroup) t.DefaultGroup = main;
  t.AddIcon("PEN", PenIcon());
  TKavrStyle* body = Add(t, kstFont, "Body", {{"Body text", main}, {"B", alt}}, {"1-0042"});
  body->Icon = "pen";
  TKavrStyle* para = Add(t, kstPara, "Para", {{"Paragraph", main}, {"P", alt}}, {"1-0042", "1-0050"});
  para->Icon = "PEN";
  auto* combo = static_cast<TKavrComboStyle*>(Add(t, kstCombo, "body", {{"Body combined", main}}));
  combo->FontStyle = "Body";
  combo->ParaStyle = "Para";
  Add(t, kstFont, "Hidden", {});  // NamesCount 0: invisible
  Add(t, kstFont, "OnlyAlt", {{"only alt", alt}});
  const std::string file = dir.Text() + "/styles.sty";
  t.SaveStyleTable(file);
  return file;
}

struct Picked {
  int Count = 0;
  TKavrStyle* Last = nullptr;
};

void Watch(TKavrStyleComboBox& c, Picked& p) {
  c.OnStyleChanged = [&p, &c](TKavrStyleComboBox* sender, TKavrStyle* style) {
    EXPECT_EQ(sender, &c);
    ++p.Count;
    p.Last = style;
  };
}

// Drops the list down with a click on the box and waits until it shows.
QAbstractItemView* DropDown(TKavrStyleComboBox& c) {
  QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(c.width() - 8, c.height() / 2));
  QAbstractItemView* view = c.view();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  return view;
}

bool Dark(QRgb p) { return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100; }

// The leftmost column of the rectangle (relative to it) holding a dark (text) pixel, -1 when none.
int TextLeft(const QImage& img, const QRect& r) {
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (Dark(img.pixel(x, y))) return x - r.left();
  return -1;
}

}  // namespace

TEST(StylePicker, OpensTheVisibleStylesOfAFile) {
  TTempFolder dir("picker");
  const std::string file = WriteTable(dir);
  TKavrStyleComboBox c;
  EXPECT_FALSE(c.isEnabled());  // created disabled
  EXPECT_FALSE(c.isEditable());
  c.StyleFilename = file;
  ASSERT_TRUE(c.Open());
  EXPECT_TRUE(c.isEnabled());
  EXPECT_EQ(c.OpenedFile(), file);
  EXPECT_EQ(c.CurrentGroupName(), "Main");
  ASSERT_EQ(c.count(), 4);
  const char* names[] = {"Body", "Para", "body", "OnlyAlt"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.itemText(i), names[i]);
  EXPECT_EQ(c.currentIndex(), -1);
  EXPECT_EQ(c.GetCurrentStyle(), nullptr);

  c.SetEnabled(false);
  EXPECT_FALSE(c.isEnabled());
  c.SetEnabled(true);
  EXPECT_TRUE(c.isEnabled());
  c.Close();
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.OpenedFile(), "");
  EXPECT_EQ(c.Table.StylesCount(kstNone), 0);
  c.SetEnabled(true);  // nothing open: stays disabled
  EXPECT_FALSE(c.isEnabled());
}

TEST(StylePicker, FailsWithoutStylesToShowOrAGroup) {
  TTempFolder dir("picker");
  {  // only styles hidden by NamesCount 0
    TKavrStyleTable t;
    t.DefaultGroup = t.AddGroup("Main");
    Add(t, kstFont, "Hidden", {});
    t.SaveStyleTable(dir.Text() + "/hidden.sty");
  }
  TKavrStyleComboBox c;
  ASSERT_TRUE(c.Open(WriteTable(dir)));
  EXPECT_FALSE(c.Open(dir.Text() + "/hidden.sty"));  // a picker that was open closes
  EXPECT_FALSE(c.isEnabled());
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.Table.StylesCount(kstNone), 0);
  EXPECT_EQ(c.Table.GetGroupsCount(), 0);
  EXPECT_EQ(c.OpenedFile(), "");
  EXPECT_FALSE(c.Open(dir.Text() + "/missing.sty"));
  EXPECT_FALSE(c.isEnabled());

  // The group: the one asked for (any letter case), else the table's default group, else no opening.
  const struct {
    const char* Asked;
    bool DefaultGroup;
    bool Opens;
    const char* Used;
  } cases[] = {{"alt", true, true, "alt"}, {"Nope", true, true, "Main"}, {"", true, true, "Main"},
               {"Alt", false, true, "Alt"}, {"Nope", false, false, ""}};
  for (const auto& g : cases) {
    TTempFolder d("picker-group");
    const std::string file = WriteTable(d, g.DefaultGroup);
    c.StyleGroupName = g.Asked;
    EXPECT_EQ(c.Open(file), g.Opens) << g.Asked;
    EXPECT_EQ(c.CurrentGroupName(), g.Used) << g.Asked;
    EXPECT_EQ(c.isEnabled(), g.Opens) << g.Asked;
    if (!g.Opens) {
      EXPECT_EQ(c.Table.StylesCount(kstNone), 0);
    }
  }
}

TEST(StylePicker, SelectsByNameAndShortCutWithoutRaisingTheEvent) {
  TTempFolder dir("picker");
  TKavrStyleComboBox c;
  Picked picked;
  Watch(c, picked);
  ASSERT_TRUE(c.Open(WriteTable(dir)));
  const struct {
    const char* Name;
    TKavrStyleType Type;
    int Index;
  } cases[] = {{"BODY", kstNone, 2},  // a combined style first
               {"body", kstFont, 0}, {"para", kstNone, 1}, {"Para", kstCombo, -1}, {"Hidden", kstFont, -1},
               {"OnlyAlt", kstNone, 3}, {"Body", 7, -1}};
  for (const auto& s : cases) {
    EXPECT_EQ(c.SetKavrStyle(s.Name, s.Type), s.Index >= 0) << s.Name;
    EXPECT_EQ(c.currentIndex(), s.Index) << s.Name;
  }
  // The picker takes the first style holding the code, the table the last one.
  EXPECT_TRUE(c.SetKavrStyle("1-0042"));
  EXPECT_EQ(c.GetCurrentStyle(), c.Table.GetStyle(0));
  EXPECT_EQ(c.Table.StyleByShortCut("1-0042"), c.Table.GetStyle(1));
  EXPECT_TRUE(c.SetKavrStyle("1-0050"));
  EXPECT_EQ(c.GetCurrentStyle(), c.Table.GetStyle(1));
  EXPECT_FALSE(c.SetKavrStyle("0-0041"));  // invalid: the selection goes
  EXPECT_EQ(c.currentIndex(), -1);
  EXPECT_EQ(picked.Count, 0);
}

TEST(StylePicker, AUserPickRaisesTheEventOnce) {
  TTempFolder dir("picker");
  TKavrStyleComboBox c;
  c.resize(200, 24);
  Picked picked;
  Watch(c, picked);
  ASSERT_TRUE(c.Open(WriteTable(dir)));
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));

  QAbstractItemView* view = DropDown(c);
  const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
  QTest::mouseMove(view->viewport(), at);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTRY_VERIFY(!view->window()->isVisible());
  EXPECT_EQ(picked.Count, 1);
  EXPECT_EQ(picked.Last, c.Table.GetStyle(1));
  EXPECT_EQ(c.GetCurrentStyle(), c.Table.GetStyle(1));

  c.setFocus();
  QTest::keyClick(&c, Qt::Key_Down);  // the next item, picked from the keyboard
  EXPECT_EQ(picked.Count, 2);
  EXPECT_EQ(picked.Last, c.Table.GetStyle(2));
}

TEST(StylePicker, DrawsPicturesAndPutsTheTextAfterThem) {
  TTempFolder dir("picker");
  const std::string file = WriteTable(dir);
  const QRgb navy = qRgb(0, 0, 128), green = qRgb(0, 160, 0);
  const struct {
    TKavrStyleDrawElements Elements;
    int TextAt;                   // where the display name starts
    int TypeAt, IconAt;           // where the pictures are, -1 for none
  } cases[] = {{{}, 1, -1, -1},
               {{deIcon_Type}, 19, 1, -1},
               {{deIcon_Icon}, 19, -1, 1},
               {{deIcon_Icon, deIcon_Type}, 37, 1, 19}};
  for (const auto& k : cases) {
    TKavrStyleComboBox c;
    c.resize(220, 24);
    c.SetDrawElements(k.Elements);
    ASSERT_TRUE(c.Open(file));
    ASSERT_TRUE(c.SetKavrStyle("Para", kstPara));  // the list shows it selected
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    QAbstractItemView* view = DropDown(c);
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect body = view->visualRect(view->model()->index(0, 0));
    EXPECT_EQ(body.height(), TKavrStyleComboBox::ItemHeight);
    const int textLeft = TextLeft(shot, body);
    EXPECT_GE(textLeft, k.TextAt) << k.TextAt;  // the first glyph's own left bearing may add a pixel or two
    EXPECT_LE(textLeft, k.TextAt + 2) << k.TextAt;
    if (k.TypeAt >= 0) {  // the font picture's cross bar, on the background where it was white
      EXPECT_EQ(shot.pixel(body.left() + k.TypeAt + 6, body.top() + 8), navy);
      EXPECT_EQ(shot.pixel(body.left() + k.TypeAt, body.top() + 15), qRgb(255, 255, 255));
    }
    if (k.IconAt >= 0) {
      EXPECT_EQ(shot.pixel(body.left() + k.IconAt + 8, body.top() + 8), green);
    }
    // A style without a display name in the group is listed with no text.
    const QRect onlyAlt = view->visualRect(view->model()->index(3, 0));
    EXPECT_EQ(TextLeft(shot, onlyAlt), -1);

    if (k.Elements == TKavrStyleDrawElements{deIcon_Icon, deIcon_Type}) {
      // The box with its list dropped down below it.
      const QImage box = c.grab().toImage();
      const QImage list = view->window()->grab().toImage();
      QImage both(std::max(box.width(), list.width()), box.height() + list.height(), QImage::Format_RGB32);
      both.fill(Qt::lightGray);
      QPainter p(&both);
      p.drawImage(0, 0, box);
      p.drawImage(0, box.height(), list);
      p.end();
      const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
      std::filesystem::create_directories(shots);
      EXPECT_TRUE(both.save(QString::fromStdString((shots / "StylePickerDroppedDown.png").string())));
    }
    c.hidePopup();
  }
}

TEST(StylePicker, TheClosedBoxShowsThePickedStyle) {
  TTempFolder dir("picker");
  TKavrStyleComboBox c;
  c.resize(220, 24);
  c.SetDrawElements({deIcon_Icon});
  ASSERT_TRUE(c.Open(WriteTable(dir)));
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  auto box = [&] { return c.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const QImage empty = box();
  ASSERT_TRUE(c.SetKavrStyle("Para", kstPara));
  const QImage shown = box();
  ASSERT_EQ(shown.size(), empty.size());
  int changed = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width() - 24; ++x) changed += shown.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
  EXPECT_GT(changed, 60);  // the icon and the display name "Paragraph" are drawn in the box
}
