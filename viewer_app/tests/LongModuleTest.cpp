// The auto-format and the screen preparation over a long generated data module that mixes every kind of content they
// treat: the markup they leave is compared, byte for byte, with the markup the passes gave before they were made
// linear (its digest), in screen and print mode.
#include <gtest/gtest.h>

#include "AutoFormatUnit.h"
#include "LongModuleSupport.h"
#include "ScreenPrepareUnit.h"

using namespace prep_test;

namespace {

TEST(LongModule, PreparedMarkupStaysTheSame) {
  const struct {
    const char* What;
    int Items;
    bool Print;
    std::size_t Size;
    std::uint64_t Digest;
  } cases[] = {
      {"auto-format on screen, 40 items", 40, false, 70290, 7085119660160299999ull},
      {"auto-format in print, 40 items", 40, true, 70262, 9566819917857948083ull},
      {"auto-format on screen, 400 items", 400, false, 650000, 4813137269196796036ull},
      {"auto-format in print, 400 items", 400, true, 649866, 8361407259329063271ull},
  };
  for (const auto& c : cases) {
    LongModule lm = MakeLongModule(c.Items);
    AutoFormat(lm.M.doc.get(), lm.XData.get(), c.Print, c.Print ? "" : "/ph/_sbmp.bmp");
    const std::string markup = MarkupOf(lm.M.doc.get());
    EXPECT_EQ(markup.size(), c.Size) << c.What;
    EXPECT_EQ(Digest(markup), c.Digest) << c.What;
  }

  const struct {
    int Items;
    std::size_t Size;
    std::uint64_t Digest;
  } screens[] = {{40, 75120, 15310357187346656853ull}, {400, 676934, 3574365093878301361ull}};
  for (const auto& c : screens) {
    LongModule lm = MakeLongModule(c.Items);
    TUPtr<TUDocument> prepared =
        ScreenPrepare(lm.M.doc.get(), "/ic/_wbmp.bmp", "/ic/_nbmp.bmp", nullptr, "", lm.XData.get(), "/ph/_sbmp.bmp");
    ASSERT_TRUE(prepared);
    const std::string markup = MarkupOf(prepared.get());
    EXPECT_EQ(markup.size(), c.Size) << c.Items;
    EXPECT_EQ(Digest(markup), c.Digest) << c.Items;
  }
}

// The generated module reaches what the passes do: paragraphs split apart, captions, nested list numbers, header
// rows, notice bars, illustrations replaced by the placeholder.
TEST(LongModule, TheGeneratedModuleReachesEveryPass) {
  LongModule lm = MakeLongModule(400);
  const std::size_t before = lm.M.content->Parts.size();
  TUPtr<TUDocument> prepared =
      ScreenPrepare(lm.M.doc.get(), "/ic/_wbmp.bmp", "/ic/_nbmp.bmp", nullptr, "", lm.XData.get(), "/ph/_sbmp.bmp");
  int captions = 0, nestedNumbers = 0, headers = 0, bars = 0, placeholders = 0;
  for (TUObject* o : lm.M.doc->Children()) {
    if (auto* p = dynamic_cast<TUParagraph*>(o); p && p->Style == "caption") ++captions;
    if (auto* c = dynamic_cast<TUChars*>(o); c && c->Style == "listitem" && c->Text.find('.') != std::string::npos)
      ++nestedNumbers;
    if (auto* cell = dynamic_cast<TUCell*>(o); cell && cell->Category == "tableheader") ++headers;
    if (auto* image = dynamic_cast<TUImage*>(o); image && image->File && image->File->Name == "/ph/_sbmp.bmp")
      ++placeholders;
  }
  for (TUObject* o : prepared->Children())
    if (auto* cell = dynamic_cast<TUCell*>(o); cell && cell->BorderWidth[cuSide_Left] == 3.0) ++bars;
  EXPECT_GT(lm.M.content->Parts.size(), before) << "paragraphs were split";
  EXPECT_GT(captions, 5);
  EXPECT_GT(nestedNumbers, 5);
  EXPECT_GT(headers, 5);
  EXPECT_GT(bars, 5);
  EXPECT_GT(placeholders, 2);
}

}  // namespace
