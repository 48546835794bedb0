// The 3-D control wrappers: their file properties (refusals raise and keep what was set, the empty text releases)
// and windows that never stand alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>

#include "ACISMODELLib_TLB.h"
#include "CortonaVRMLClientLibrary_TLB.h"
#include "Platform_Paths.h"
#include "Platform_TestSupport.h"

namespace {

// Feeds the Cortona and ACIS controls small files from a temporary folder and checks that a
// refused file leaves the earlier one loaded. SetUp writes one scene, one text file that holds no
// scene and one ACIS part, and Name turns a file name into the full path the controls take. The
// "missing" names are never written.
class OleControls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir / "box.wrl") << "#VRML V2.0 utf8\nShape { geometry Box { size 1 1 1 } }\n";
    std::ofstream(dir / "notes.txt") << "no scene\n";
    std::ofstream(dir / "part.sat") << "700 0 1 0\n";
  }
  std::string Name(const char* file) const { return platform::FromFsPath(dir / file); }

  platform::TTempFolder dir{"olecontrols"};
};

TEST_F(OleControls, CortonaScene) {
  TCortona vrml;
  vrml.SetScene(Name("box.wrl"));
  EXPECT_EQ(vrml.Scene(), Name("box.wrl"));
  EXPECT_TRUE(vrml.Viewer()->HasScene());
  // Two different refusals: a file that does not exist, and one that exists but holds no scene.
  for (const char* refused : {"missing.wrl", "notes.txt"}) {
    EXPECT_THROW(vrml.SetScene(Name(refused)), EViewer3DError) << refused;
    EXPECT_EQ(vrml.Scene(), Name("box.wrl"));
    EXPECT_TRUE(vrml.Viewer()->HasScene());
  }
  vrml.SetScene("");
  EXPECT_EQ(vrml.Scene(), "");
  EXPECT_FALSE(vrml.Viewer()->HasScene());
}

TEST_F(OleControls, AcisDocumentName) {
  TAcisModel acis;
  acis.SetDocumentName(Name("part.sat"));
  EXPECT_EQ(acis.DocumentName(), Name("part.sat"));
  EXPECT_EQ(acis.Viewer()->MessageFrame()->FileNameText(), "part.sat");
  EXPECT_THROW(acis.SetDocumentName(Name("missing.sat")), EViewer3DError);
  EXPECT_EQ(acis.DocumentName(), Name("part.sat"));
  acis.SetDocumentName("");
  EXPECT_EQ(acis.DocumentName(), "");
}

TEST_F(OleControls, ParentlessControlsNeverShowAlone) {
  TCortona vrml;
  TAcisModel acis;
  // The casts give the braced list a single element type, which the range-for needs.
  for (QWidget* w : {static_cast<QWidget*>(&vrml), static_cast<QWidget*>(&acis)}) {
    w->show();
    EXPECT_FALSE(w->isVisible());
    for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top == w && top->isVisible());
  }
  QWidget host;
  host.resize(200, 100);
  vrml.setParent(&host);
  acis.setParent(&host);
  host.show();
  vrml.show();
  acis.show();
  EXPECT_TRUE(vrml.isVisible());
  EXPECT_TRUE(acis.isVisible());
  EXPECT_FALSE(vrml.isWindow());
  // The controls are stack objects declared before the host, so the host is destroyed first. Still
  // parented, they would be deleted by it as its children.
  vrml.setParent(nullptr);
  acis.setParent(nullptr);
}

}  // namespace
