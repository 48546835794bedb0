/*
 * Builds a layout tree by hand, writes it out as a text dump and compares the bytes with a stored
 * golden file and with the dump returned as a string. The fixture assembles containers, text,
 * pictures and a control directly instead of running a build, so every value in the dump comes
 * from its constructor or from the metric and placement helpers it calls. Each test makes its own
 * fixture, since the tree is finished once the constructor has moved it into the document. The
 * second test checks the line ends, the text bytes and the border slots on the string itself, so a
 * change of format shows up there without the golden file.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"
#include "PlixTestSupport.h"

using namespace plix_test;

namespace {

// Without the environment variable the path is relative, so the tests then have to be started from
// the directory that holds tests/data.
std::filesystem::path TestData(const char* name) {
  const char* dir = std::getenv("HALVO_TEST_DATA");
  return std::filesystem::path(dir ? dir : "tests/data") / name;
}

// A small laid-out tree: the main container with a bottom border, a line of two words (one of them Cyrillic), a
// blank and the end of paragraph, a nil slot, a read-only cell holding a caption, pictures in the three states,
// and a control place.
struct DumpFixture : SyntheticFixture {
  // The tree refers to these images by address, so they are members and not locals of the
  // constructor. The second stays default constructed, which makes it a null QImage.
  QImage picture{3, 2, QImage::Format_RGB32};
  QImage broken;
  TUPtr<TUFile> file = TUFile::CreateDefault();

  DumpFixture() {
    vdoc.SpaceChar = '\xB7';
    vdoc.EOPChar = '\xB6';
    vdoc.DrawSpaces = true;
    vdoc.DrawEOPs = true;
    vdoc.ResizeView(200, 100);
    vdoc.YPos = 12.5;
    vdoc.Scale_PPL = 1.25;

    auto main = std::make_unique<TVContainer>();
    main->Kind = cvBlock_Main;
    main->Width = 200;
    main->Height = 1e-5;
    main->BgColor = CreateTUColor(0xFF, 0xFF, 0xFF);
    main->HasBorder[cuSide_Bottom] = true;
    main->BorderWidth[cuSide_Bottom] = 1.5;
    main->BorderStyle[cuSide_Bottom] = cuBorder_Double;
    main->BorderColor[cuSide_Bottom] = CreateTUColor(0x80, 0x00, 0xAF);

    auto* line = new TVContainer;
    line->Kind = cvBlock_Line;
    line->UObject = para;
    line->Width = 200;
    line->Transparent = true;
    main->Add(line);
    TTextInfo info;
    // The text becomes three blocks (word, blank, word). The same info goes through this call, Cut
    // and AddToLine, so the end of paragraph joins the line with the measurements of the words
    // before it.
    TVBlockList words = TUCharsToVBlocks(b.Run(para, platform::Cp1251FromUtf8(u8"Ёлка ab")), &vdoc, info, 0);
    TVBlockList eop = Cut("\r", 16, cuVAlign_Base, 0, &info);
    words.push_back(eop[0]);
    TTextInfoArray lineInfos;
    bool tooWide = false;
    AddToLine(line, words, info, lineInfos, 0, tooWide, true);
    // Needs the line infos that AddToLine has just collected, so the two calls can't change
    // places.
    DistributeVBlocksV(lineInfos, line);
    // No Render runs in this fixture, so the traces of a last draw are set by hand; 250 is the
    // line's width of 200 at the scale 1.25.
    line->LastVisible = true;
    line->LastPxX = 3;
    line->LastPxWidth = 250;

    // Goes straight into Contents and not through Add, because the empty slot has no block to add.
    main->Contents.push_back(nullptr);

    auto* cell = new TVContainer;
    cell->Kind = cvBlock_UCell;
    cell->ReadOnly = true;
    cell->Y = 16;
    // Both slots exist, but only the left one gets a width and a style below; the top one keeps
    // its defaults.
    cell->HasBorder[cuSide_Left] = cell->HasBorder[cuSide_Top] = true;
    cell->BorderWidth[cuSide_Left] = 1;
    cell->BorderStyle[cuSide_Left] = cuBorder_Solid;
    file->Name = "docs\\manual.pdf";
    auto* caption = new TVText;
    caption->Kind = cvBlock_UFile;
    caption->UObject = file.get();
    // CalcMetrics measures with the document's current font, so the font has to be chosen first.
    vdoc.SetFont(16, "MS Sans Serif", false, false);
    caption->CalcMetrics(&vdoc);
    cell->Add(caption);
    main->Add(cell);

    // A QImage made from a size has undefined pixels until it is filled.
    picture.fill(Qt::red);
    // The three states are no image at all, an image with pixels, and a pointer to a null image.
    // The last two differ only in what the pointer leads to.
    for (const QImage* bitmap : std::initializer_list<const QImage*>{nullptr, &picture, &broken}) {
      auto* image = new TVImage;
      image->Kind = cvBlock_UImage;
      image->Bitmap = bitmap;
      image->X = 0.1;
      main->Add(image);
    }
    auto* ole = new TVOle;
    ole->Kind = cvBlock_OLE;
    main->Add(ole);
    vdoc.MainBlock = std::move(main);
  }
};

}  // namespace

TEST(PlixDump, SmallTreeMatchesTheGoldenFile) {
  DumpFixture f;
  platform::TTempFolder dir("dump");
  const std::string target = dir.Text() + "/Document.plix";
  f.vdoc.DumpToFile(target);
  const auto written = platform::ReadFileBytes(platform::ToFsPath(target));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, f.vdoc.DumpToString());
  // With the variable set the golden file is replaced before it is read below, so such a run
  // renews the file and its last comparison proves nothing about the old contents.
  if (std::getenv("HALVO_WRITE_GOLDEN")) platform::WriteFileAtomic(TestData("small_tree.plix"), *written);
  const auto golden = platform::ReadFileBytes(TestData("small_tree.plix"));
  ASSERT_TRUE(golden.has_value()) << TestData("small_tree.plix");
  EXPECT_EQ(*written, *golden);
}

TEST(PlixDump, LinesEndInCrLfAndTextStaysCp1251) {
  DumpFixture f;
  const std::string dump = f.vdoc.DumpToString();
  EXPECT_NE(dump.find("UChars.Text = \"" + platform::Cp1251FromUtf8(u8"Ёлка") + "\""), std::string::npos);
  EXPECT_NE(dump.find("<VDocument  SpaceChar = \"\xB7\"  EOPChar = \"\xB6\" >\r\n"), std::string::npos);
  for (std::size_t i = 0; i < dump.size(); ++i) {
    // The i > 0 test keeps a line feed at the very start from reading in front of the string, and
    // reports it as bare too.
    if (dump[i] == '\n') {
      ASSERT_TRUE(i > 0 && dump[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
  // A container without border slots prints none; one with only a bottom slot prints that one.
  EXPECT_EQ(dump.find("<BorderRight"), std::string::npos);
  EXPECT_NE(dump.find("    <BorderBottom  Width = 1.5  Style = Double  Color = 8000AF >\r\n"), std::string::npos);
  // An unwritable target raises and leaves nothing behind.
  platform::TTempFolder dir("dump-fail");
  // The folder "missing" is never created, so the file can't be opened.
  EXPECT_THROW(f.vdoc.DumpToFile(dir.Text() + "/missing/Document.plix"), platform::EStreamError);
}
