// The 3-D viewers without a display: what a scene or model file must be, what refusing one keeps, and the frame
// that stands in where nothing can be drawn.
#include <gtest/gtest.h>

#include "Platform_TestSupport.h"
#include "Viewers3DTest.h"
#include "Viewers3DUnit.h"

namespace fs = std::filesystem;
using viewers3d_test::kRedBox;
using viewers3d_test::WriteText;

namespace {

TEST(VrmlView, ReadsScenesAndRefusesWhatIsNone) {
  platform::TTempFolder dir("vrml");
  WriteText(dir / "box.wrl", kRedBox);
  WriteText(dir / "text.wrl", "just some words, no scene\n");
  WriteText(dir / "empty.wrl", "");
  WriteText(dir / "broken.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 2 2 }\n");
  WriteText(dir / "binary.wrl", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));

  TVrmlView view;
  view.SetScene(dir / "box.wrl");
  EXPECT_TRUE(view.HasScene());
  for (const char* name : {"text.wrl", "empty.wrl", "broken.wrl", "binary.wrl", "missing.wrl"}) {
    EXPECT_THROW(view.SetScene(dir / name), EViewer3DError) << name;
    EXPECT_TRUE(view.HasScene()) << name;  // the box stays
  }
  EXPECT_THROW(view.SetScene(dir.Path()), EViewer3DError);  // a folder
  EXPECT_EQ(view.MessageFrame()->FileNameText(), "box.wrl");
  view.SetScene({});
  EXPECT_FALSE(view.HasScene());
  EXPECT_EQ(view.MessageFrame()->FileNameText(), "");
}

// Coin reads whatever a scene names and recurses on its nesting: such scenes are refused before it reads them.
TEST(VrmlView, ScenesThatReachOutOrNestTooDeep) {
  platform::TTempFolder dir("vrml");
  const std::string head = "#VRML V2.0 utf8\n";
  std::string deep = head;
  for (int i = 0; i < 300; ++i) deep += "Group { children [ ";
  for (int i = 0; i < 300; ++i) deep += "] } ";
  WriteText(dir / "part.wrl", kRedBox);
  WriteText(dir / "loop.wrl", head + "Inline { url \"loop.wrl\" }\n");
  const struct {
    const char* Name;
    std::string Text;
    bool Loads;
  } cases[] = {
      {"deep.wrl", deep, false},
      {"file.wrl", head + "File { name \"/dev/zero\" }\n", false},
      {"extern.wrl", head + "EXTERNPROTO Foo [] \"/dev/zero\"\n", false},
      {"outside.wrl", head + "Inline { url \"/dev/zero\" }\n", false},
      {"up.wrl", head + "Inline { url [ \"part.wrl\" \"..\\\\x.wrl\" ] }\n", false},
      {"loop.wrl", head + "Inline { url \"loop.wrl\" }\n", false},  // past the depth of inlines
      {"inline.wrl", head + "Inline { url \"part.wrl\" }\n", true},
      {"comment.wrl", head + "# File { name \"/dev/zero\" }\nShape { geometry Box {} } # ]]]]\n", true},
      {"named.wrl", head + "DEF File_1 Transform { children Shape { geometry Box {} } }\n", true},
      {"inventor.iv", "#Inventor V2.1 ascii\nCube {}\n", false},
  };
  for (const auto& c : cases) {
    WriteText(dir / c.Name, c.Text);
    TVrmlView view;
    if (c.Loads) {
      EXPECT_NO_THROW(view.SetScene(dir / c.Name)) << c.Name;
    } else {
      EXPECT_THROW(view.SetScene(dir / c.Name), EViewer3DError) << c.Name;
    }
    EXPECT_EQ(view.HasScene(), c.Loads) << c.Name;
  }
}

TEST(ModelFiles, BoundsAndReadability) {
  platform::TTempFolder dir("model");
  WriteText(dir / "part.sat", "700 0 1 0\n");
  EXPECT_NO_THROW(CheckModelFile(dir / "part.sat"));
  // A file past the bound is refused before anything reads it (a sparse file: nothing is written).
  WriteText(dir / "huge.wrl", "");
  fs::resize_file(dir / "huge.wrl", MaxModelFileBytes + 1);
  EXPECT_THROW(CheckModelFile(dir / "huge.wrl"), EViewer3DError);
  TVrmlView view;
  EXPECT_THROW(view.SetScene(dir / "huge.wrl"), EViewer3DError);
}

TEST(AcisView, ShowsTheNameAndTheLine) {
  platform::TTempFolder dir("acis");
  WriteText(dir / "part.sat", "700 0 1 0\n");
  TAcisView view;
  view.SetDocument(dir / "part.sat");
  EXPECT_EQ(view.MessageFrame()->FileNameText(), "part.sat");
  EXPECT_EQ(view.MessageFrame()->MessageText(), QString::fromUtf8("Эту модель здесь показать нельзя"));
  EXPECT_THROW(view.SetDocument(dir / "missing.sat"), EViewer3DError);
  EXPECT_EQ(view.MessageFrame()->FileNameText(), "part.sat");
  view.SetDocument({});
  EXPECT_EQ(view.MessageFrame()->FileNameText(), "");
}

// Without OpenGL (the headless platform) the scene viewer shows the frame with the scene's name instead.
TEST(VrmlView, FrameWhereNothingCanBeDrawn) {
  platform::TTempFolder dir("vrml");
  WriteText(dir / "box.wrl", kRedBox);
  TVrmlView view;
  if (view.Renders()) GTEST_SKIP() << "this platform offers OpenGL";
  view.resize(200, 150);
  view.SetScene(dir / "box.wrl");
  EXPECT_TRUE(view.MessageFrame()->isVisibleTo(&view));
  EXPECT_TRUE(view.GrabScene().isNull());
  EXPECT_EQ(view.MessageFrame()->FileNameText(), "box.wrl");
}

}  // namespace
