// The view engine's helpers: rounding, caret tests at area edges, comma texts, the scroll-bar surface, the toolbar
// announcers and the resource form's pictures.
#include <gtest/gtest.h>

#include <QPainter>
#include <climits>
#include <filesystem>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "KelmBuilders.h"
#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "PelkPopups.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// Each row holds an input, the result expected and whether the call must leave a report. A value
// that cannot be rounded raises nothing to the caller: Floor returns a substitute, 0 for NaN and
// the nearer int limit for the rest, and the recorder sees one entry.
TEST(KernelFloor, RoundsDownAndClampsWhatCannotBeRounded) {
  struct Case {
    double X;
    int Expected;
    bool Reported;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The limit applies to the rounded value, not the raw one: 2147483647.9 floors to exactly
  // INT_MAX and passes unreported, while 3e9 is clamped to the same INT_MAX with a report. There
  // is no tolerance near whole numbers, so -1e-12 goes down to -1.
  for (const Case c : {Case{2.5, 2, false}, Case{-2.5, -3, false}, Case{-0.0, 0, false}, Case{7.0, 7, false},
                       Case{-1e-12, -1, false}, Case{2147483647.9, INT_MAX, false}, Case{-2147483648.0, INT_MIN, false},
                       Case{std::nan(""), 0, true}, Case{inf, INT_MAX, true}, Case{-inf, INT_MIN, true},
                       Case{3e9, INT_MAX, true}, Case{-3e9, INT_MIN, true}}) {
    // A fresh recorder for each row keeps the count to that row's own call, and the ASSERT on the
    // size protects the access to Entries[0] below.
    TExceptionRecorder recorder;
    EXPECT_EQ(Floor(c.X), c.Expected) << c.X;
    ASSERT_EQ(recorder.Entries.size(), c.Reported ? 1u : 0u) << c.X;
    if (c.Reported) {
      EXPECT_EQ(recorder.Entries[0].UnitName, "PelkKernels_CommonUtils");
      EXPECT_EQ(recorder.Entries[0].RoutineName, "Floor");
    }
  }
}

TEST(KernelAreaEdges, StartAndEndOfTheAreaInDocumentAndCell) {
  auto doc = NewDocument();
  KelmBuilder b(doc.get());
  TUParagraph* first = b.Paragraph(doc.get(), {"ab", "cd"});
  TUParagraph* last = b.Paragraph(doc.get(), {"ef"});
  // The cell is an area of its own: its paragraph is tested against the cell's parts, not the
  // document's.
  TUTable* t = b.Table(first, 1, 1);
  auto* cellPara = static_cast<TUParagraph*>(t->GetCell(0, 0)->Parts[0]);
  struct Case {
    TUFragment* Fragment;
    int Index;
    bool Start, End;
  };
  // The start needs the area's first paragraph, its first fragment and index 0, so index 1 in "ab"
  // already fails. The end is reached only at the last paragraph's closing fragment, which is
  // separate from the "ef" fragment. In the empty cell one position is both start and end.
  for (const Case c : {Case{first->Fragments[0], 0, true, false}, Case{first->Fragments[0], 1, false, false},
                       Case{first->Fragments[1], 0, false, false}, Case{first->Fragments.Last(), 0, false, false},
                       Case{last->Fragments[0], 0, false, false}, Case{last->Fragments.Last(), 0, false, true},
                       Case{cellPara->Fragments[0], 0, true, true}}) {
    auto pos = TUEdit::CreateTUCursorPos(doc.get(), c.Fragment, c.Index, cuCursorPos_Text);
    EXPECT_EQ(StartOfAreaPartsList(pos.get()), c.Start) << c.Fragment->ID << ":" << c.Index;
    EXPECT_EQ(EndOfAreaPartsList(pos.get()), c.End) << c.Fragment->ID << ":" << c.Index;
  }
  EXPECT_FALSE(StartOfAreaPartsList(nullptr));
  // The same fragment and index counted as the start with cuCursorPos_Text, so here the kind of
  // position alone decides the answer.
  auto none = TUEdit::CreateTUCursorPos(doc.get(), first->Fragments[0], 0, cuCursorPos_None);
  EXPECT_FALSE(StartOfAreaPartsList(none.get()));
}

TEST(KernelCommaText, SplitsAndJoinsAsTheClassLibraryDoes) {
  struct Case {
    const char* Text;
    std::vector<std::string> Items;
    const char* Back;
  };
  // Spaces separate items just as commas do, a doubled quote inside quotes stands for one, and a
  // trailing comma adds an empty item, though blanks alone give an empty list. Joining quotes only
  // items that need it, so the text may come back changed: "a b,c" returns as "a,b,c".
  for (const Case& c : {Case{"Symbol, Wingdings", {"Symbol", "Wingdings"}, "Symbol,Wingdings"},
                        Case{"a b,c", {"a", "b", "c"}, "a,b,c"},
                        Case{"\"Zapf Dingbats\",x", {"Zapf Dingbats", "x"}, "\"Zapf Dingbats\",x"},
                        Case{"a,,b", {"a", "", "b"}, "a,,b"}, Case{"a,", {"a", ""}, "a,"},
                        Case{"\"say \"\"hi\"\"\"", {"say \"hi\""}, "\"say \"\"hi\"\"\""}, Case{"   ", {}, ""}}) {
    EXPECT_EQ(CommaTextToList(c.Text), c.Items) << c.Text;
    EXPECT_EQ(ListToCommaText(c.Items), c.Back) << c.Text;
  }
}

TEST(KernelScrollBarSurface, ClassLibraryRulesOfTheValues) {
  TPelkScrollBar bar(true);
  int changes = 0;
  bar.OnChange = [&](TPelkSender s) {
    EXPECT_EQ(s, &bar);
    ++changes;
  };
  // The arguments are position, minimum and maximum, and setting them together fires a single
  // change.
  bar.SetParams(50, 0, 999);
  EXPECT_EQ(changes, 1);
  bar.SetPageSize(300);
  // The page takes up the end of the range, so the last position is 999 - 300 + 1 = 700, and the
  // 900 asked for next is cut to that.
  EXPECT_EQ(bar.MaxPosition(), 700);
  bar.SetPosition(900);
  EXPECT_EQ(bar.Position(), 700);
  bar.SetPosition(700);
  EXPECT_EQ(changes, 2) << "an unchanged position fires nothing";
  EXPECT_THROW(bar.SetPageSize(1000), EPelkInvalidOperation);
  EXPECT_THROW(bar.SetParams(0, 10, 5), EPelkInvalidOperation);
  EXPECT_THROW(bar.SetMax(200), EPelkInvalidOperation) << "Max below the page size";
  // The refused calls must leave the earlier range in force.
  EXPECT_EQ(bar.Max(), 999);
  // The handler receives the position by reference and may alter it before it is stored: 456 / 100
  // * 100 gives 400 in whole numbers.
  bar.OnScroll = [](TPelkSender, TScrollCode, int& pos) { pos = pos / 100 * 100; };
  bar.Scroll(scTrack, 456);
  EXPECT_EQ(bar.Position(), 400);
  // Without a page the position can go up to Max itself.
  bar.SetPageSize(0);
  bar.SetPosition(999);
  EXPECT_EQ(bar.Position(), 999);
}

TEST(KernelToolbar, AnnouncersFireWithTheKernelAndFillTheTemplates) {
  TPelkKernel k;
  TPelkToolbarState& t = k.Toolbar;
  std::vector<std::string> got;
  // The three digits record enabled, defined and value in that order, so "Bold 101" is an enabled
  // bold whose value is not defined.
  k.OnChangeBold = [&](TPelkSender s, bool e, bool d, bool v) {
    EXPECT_EQ(s, &k);
    got.push_back("Bold " + std::to_string(e) + std::to_string(d) + std::to_string(v));
  };
  k.OnChangeHAlign = [&](TPelkSender, bool, bool, int v) { got.push_back("HAlign " + std::to_string(v)); };
  k.OnChangeFontColor = [&](TPelkSender, bool, bool, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    got.push_back("Color " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
  };
  t.Bold = true;
  t.BoldEnabled = true;
  k.DoChangeBold();  // not defined: the template stays
  EXPECT_FALSE(k.DefaultUChars->Bold);
  t.BoldDefined = true;
  k.DoChangeBold();
  EXPECT_TRUE(k.DefaultUChars->Bold);
  // The handler gets a list index, in which both justified kinds are 3, while the paragraph
  // template keeps the exact kind.
  t.HAlign = cuHAlign_Justify_All;
  t.HAlignEnabled = t.HAlignDefined = true;
  k.DoChangeHAlign();
  EXPECT_EQ(k.DefaultUParagraph->HAlign, cuHAlign_Justify_All);
  t.FontColor = CreateTUColor(1, 2, 3);
  t.FontColorEnabled = t.FontColorDefined = true;
  k.DoChangeFontColor();
  EXPECT_EQ(k.DefaultUChars->Color, CreateTUColor(1, 2, 3));
  // No font name handler is attached, so the template must be filled without one and the list of
  // calls stays at four.
  t.FontName = "Courier New";
  t.FontNameEnabled = t.FontNameDefined = true;
  k.DoChangeFontName();
  EXPECT_EQ(k.DefaultUChars->Font, "Courier New");
  EXPECT_EQ(got, (std::vector<std::string>{"Bold 101", "Bold 111", "HAlign 3", "Color 1,2,3"}));
}

TEST(KernelToolbar, IndexConversions) {
  EXPECT_EQ(TUHAlignTypeToIndex(cuHAlign_Left), 0);
  EXPECT_EQ(TUHAlignTypeToIndex(cuHAlign_Right), 1);
  EXPECT_EQ(TUHAlignTypeToIndex(cuHAlign_Center), 2);
  EXPECT_EQ(TUHAlignTypeToIndex(cuHAlign_Justify), 3);
  // Two kinds share index 3, so the way back cannot tell them apart and yields cuHAlign_Justify.
  EXPECT_EQ(TUHAlignTypeToIndex(cuHAlign_Justify_All), 3);
  EXPECT_EQ(IndexToTUHAlignType(3), cuHAlign_Justify);
  // An index outside the list falls back to a fixed kind instead of failing: 9 gives centre here,
  // 7 gives superscript and 0 gives no list below.
  EXPECT_EQ(IndexToTUHAlignType(9), cuHAlign_Center);
  EXPECT_EQ(TUVAlignTypeToIndex(cuVAlign_Super), 2);
  EXPECT_EQ(IndexToTUVAlignType(1), cuVAlign_Sub);
  EXPECT_EQ(IndexToTUVAlignType(7), cuVAlign_Super);
  EXPECT_EQ(IndexToTUListType(1), cuList_Roman);
  EXPECT_EQ(IndexToTUListType(2), cuList_Arabic);
  EXPECT_EQ(IndexToTUListType(3), cuList_None);
  EXPECT_EQ(IndexToTUListType(0), cuList_None);
  EXPECT_EQ(TPelkKernel::ModificationKindToInt(pkModification_Insert), 1);
  EXPECT_EQ(TPelkKernel::ModificationKindToInt(pkModification_Delete), 2);
  EXPECT_EQ(TPelkKernel::ModificationKindToInt(pkModification_Global), 0);
}

TEST(KernelResourceForm, PicturesAndTheExtensionList) {
  TResourceForm form;
  EXPECT_EQ(form.Caption, "ResourceForm");
  ASSERT_EQ(form.IconsLst.size(), 35u);
  EXPECT_EQ(form.IconsLst[0].Caption, "   ");
  EXPECT_EQ(form.IconsLst[0].ImageIndex, 18);
  // Several captions may share a picture: the 35 entries must use 26 different indexes, all within
  // the icon count.
  std::set<int> used;
  for (const auto& item : form.IconsLst) {
    EXPECT_GE(item.ImageIndex, 0);
    EXPECT_LT(item.ImageIndex, TResourceForm::IconCount);
    used.insert(item.ImageIndex);
  }
  EXPECT_EQ(used.size(), 26u) << "every icon is used";
  auto index = [&](const std::string& caption) {
    for (const auto& item : form.IconsLst)
      if (item.Caption == caption) return item.ImageIndex;
    // No picture has index -1, so a missing "ZIP" or "WRL" fails its check below.
    return -1;
  };
  EXPECT_EQ(index("JPEG"), index("JPG"));
  EXPECT_EQ(index("TXT"), index("SGM"));
  EXPECT_EQ(index("ZIP"), 23);
  EXPECT_EQ(index("WRL"), 25);
  std::set<QRgb> looks;
  for (const QImage& icon : form.IconsImgs) {
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // One pixel low in each icon samples its coloured band; more than 20 distinct colours are
    // required, which leaves room for a few icons to share one.
    looks.insert(icon.pixel(10, 25));
  }
  EXPECT_GT(looks.size(), 20u) << "the icons are told apart by their band";
  EXPECT_EQ(form.DefaultBitmapImg.size(), QSize(28, 30));
  EXPECT_EQ(form.AnchorBitmapImg.size(), QSize(9, 11));
  // Nine columns by three rows of 32-pixel cells hold the icons, with a strip below for the two
  // bitmaps, the anchor enlarged three times.
  QImage sheet(32 * 9, 32 * 3 + 34, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  {
    QPainter p(&sheet);
    for (int i = 0; i < TResourceForm::IconCount; ++i)
      p.drawImage((i % 9) * 32, (i / 9) * 32, form.IconsImgs[static_cast<std::size_t>(i)]);
    p.drawImage(0, 98, form.DefaultBitmapImg);
    p.drawImage(40, 98, form.AnchorBitmapImg.scaled(27, 33));
  }
  // QImage::save does not create folders, so this one must exist first.
  std::filesystem::create_directories("screenshots");
  sheet.save("screenshots/kernel_resource_pictures.png");
}

}  // namespace
