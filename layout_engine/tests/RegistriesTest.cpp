#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>

#include "../../document_model/tests/KelmBuilders.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_TestSupport.h"
#include "Plix_SDK_BitmapRegistry.h"
#include "Plix_SDK_OleRegistry.h"
#include "Plix_SDK_PlixBuilder.h"
#include "Platform_TestMetafiles.h"

namespace {

void SavePicture(const std::filesystem::path& path, int width, int height, QColor colour = Qt::blue) {
  std::filesystem::create_directories(path.parent_path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

QImage DefaultPicture() {
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::gray);
  return image;
}

struct ImageFixture {
  platform::TTempFolder dir{"pictures"};
  TUPtr<TUDocument> doc = kelm_test::NewDocument(dir.Text());
  kelm_test::KelmBuilder b{doc.get()};
  TUParagraph* para = b.Paragraph(doc.get());

  TUImage* Image(const std::string& name, bool absPath = false) {
    TUImage* image = b.Media<TUImage>(para, name);
    if (image->File) image->File->AbsPath = absPath;
    return image;
  }
};

}  // namespace

TEST(BitmapRegistry, LoadsRelativeAndAbsoluteNamesAndFallsBackToTheDefault) {
  ImageFixture f;
  SavePicture(f.dir / "Pics/Photo.PNG", 40, 30);
  platform::TTempFolder elsewhere("elsewhere");
  SavePicture(elsewhere / "far.png", 12, 9);
  TBitmapRegistry registry(f.doc.get(), 10'000'000, DefaultPicture());
  struct Case {
    TUImage* image;
    int width, height;
  };
  const Case cases[] = {
      {f.Image("pics\\photo.png"), 40, 30},                         // document folder, any letter case, backslashes
      {f.Image(platform::FromFsPath(elsewhere / "far.png"), true), 12, 9},  // AbsPath: the name alone
      {f.Image(platform::FromFsPath(elsewhere / "far.png")), 7, 5},         // an absolute name without AbsPath stays out
      {f.Image("..\\pictures\\pics\\photo.png"), 7, 5},              // no way out of the folder
      {f.Image("missing.png"), 7, 5},
      {f.Image(""), 7, 5},  // no file at all
  };
  for (const Case& c : cases) {
    registry.Add(c.image);
    EXPECT_NE(c.image->RegistryHandle, 0);
    EXPECT_TRUE(c.image->OnRelease);
    EXPECT_EQ(registry.WidthOf(c.image), c.width);
    EXPECT_EQ(registry.HeightOf(c.image), c.height);
    const QImage* bitmap = registry.BitmapOf(c.image);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), c.width);
  }
  EXPECT_EQ(registry.BitmapOf(cases[0].image)->pixelColor(0, 0), QColor(Qt::blue));
  // An image registered elsewhere (or nowhere) has no picture here.
  TUPtr<TUImage> stranger = TUImage::CreateDefault();
  EXPECT_EQ(registry.BitmapOf(stranger.get()), nullptr);
  EXPECT_EQ(registry.WidthOf(stranger.get()), 0);
}

TEST(BitmapRegistry, ChangeAndAddAgainReplaceTheEntry) {
  ImageFixture f;
  SavePicture(f.dir / "a.png", 10, 10);
  SavePicture(f.dir / "b.png", 20, 15);
  TBitmapRegistry registry(f.doc.get(), 10'000'000, DefaultPicture());
  TUImage* image = f.Image("a.png");
  registry.Add(image);
  EXPECT_EQ(registry.WidthOf(image), 10);
  registry.BitmapOf(image);
  image->File->Name = "B.PNG";
  registry.Change(image);
  EXPECT_EQ(registry.WidthOf(image), 20);
  registry.Add(image);
  EXPECT_EQ(registry.Cache->Count(), 1);  // no orphaned entries
  EXPECT_EQ(registry.MemUsed(), 0);       // the old picture went with its entry; the new one is not decoded yet
  // The picture object a laid-out block points at stays valid across changes and shows the new file when asked.
  const QImage* shown = registry.BitmapOf(image);
  ASSERT_EQ(shown->width(), 20);
  image->File->Name = "a.png";
  registry.Change(image);
  EXPECT_EQ(shown->isNull() ? 0 : shown->width(), 0);
  EXPECT_EQ(registry.BitmapOf(image), shown);
  EXPECT_EQ(shown->width(), 10);
  image->File->Name = "b.png";
  registry.Change(image);
  registry.BitmapOf(image);
  const std::string dumpFile = f.dir.Text() + "/cache.txt";
  registry.DumpToFile(dumpFile);
  const auto dump = platform::ReadFileBytes(platform::ToFsPath(dumpFile));
  ASSERT_TRUE(dump.has_value());
  EXPECT_NE(dump->find("MaxMem = 10000000"), std::string::npos);
  EXPECT_NE(dump->find("b.png"), std::string::npos);
}

TEST(BitmapRegistry, MemoryBudgetEvictsTheLeastRecentlyUsed) {
  ImageFixture f;
  TBitmapRegistry registry(f.doc.get(), 100'000, DefaultPicture());
  TUImage* images[3];
  for (int i = 0; i < 3; ++i) {
    SavePicture(f.dir / ("p" + std::to_string(i) + ".png"), 100, 100);  // 40,000 bytes decoded
    images[i] = f.Image("p" + std::to_string(i) + ".png");
    registry.Add(images[i]);
  }
  auto decoded = [&](int i) { return registry.Cache->IsDecoded(static_cast<int>(images[i]->RegistryHandle)); };
  EXPECT_EQ(registry.GetMaxMem(), 100'000);
  registry.BitmapOf(images[0]);
  registry.BitmapOf(images[1]);
  EXPECT_EQ(registry.MemUsed(), 80'000);
  registry.BitmapOf(images[0]);  // 0 is now used more recently than 1
  registry.BitmapOf(images[2]);
  EXPECT_TRUE(decoded(0));
  EXPECT_FALSE(decoded(1));
  EXPECT_TRUE(decoded(2));
  EXPECT_LE(registry.MemUsed(), registry.GetMaxMem());
  // Evicted pictures come back when asked for.
  EXPECT_EQ(registry.BitmapOf(images[1])->width(), 100);
  EXPECT_FALSE(decoded(0));
  // A smaller budget drops pictures at once; a picture larger than the budget is still shown while it is used.
  registry.SetMaxMem(10'000);
  EXPECT_EQ(registry.MemUsed(), 0);
  EXPECT_EQ(registry.BitmapOf(images[2])->width(), 100);
  EXPECT_EQ(registry.MemUsed(), 40'000);
  registry.BitmapOf(images[0]);
  EXPECT_FALSE(decoded(2));
}

TEST(BitmapRegistry, FreeingImagesAndRegistriesReleasesEverything) {
  ImageFixture f;
  SavePicture(f.dir / "a.png", 50, 50);
  TUImage* kept = f.Image("a.png");
  {
    TBitmapRegistry registry(f.doc.get(), 1'000'000, DefaultPicture());
    TUImage* gone = f.Image("a.png");
    registry.Add(gone);
    registry.Add(kept);
    registry.BitmapOf(gone);
    registry.BitmapOf(kept);
    EXPECT_EQ(registry.MemUsed(), 20'000);
    FreeUObject(gone);  // the release hook frees its picture
    EXPECT_EQ(registry.Cache->Count(), 1);
    EXPECT_EQ(registry.MemUsed(), 10'000);
  }
  // The registry went first: it took back its hook and handle, so freeing the image later is harmless.
  EXPECT_FALSE(kept->OnRelease);
  EXPECT_EQ(kept->RegistryHandle, 0);
  FreeUObject(kept);
}

namespace {

struct OleFixture {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TUParagraph* para = b.Paragraph(doc.get());
  std::unique_ptr<QWidget> panel = std::make_unique<QWidget>();
  std::unique_ptr<TOleRegistry> registry = std::make_unique<TOleRegistry>(doc.get(), panel.get());
  std::vector<std::string> calls;

  OleFixture() {
    registry->OnWinControlCreate = [this](QObject* sender, TUBlock* block, bool readOnly, QWidget* parent,
                                          QWidget*& control, bool& parentSet) {
      EXPECT_EQ(sender, nullptr);
      EXPECT_EQ(parent, panel.get());
      EXPECT_EQ(control, nullptr);
      EXPECT_FALSE(parentSet);
      if (dynamic_cast<TUControl*>(block)) control = new QWidget;
      calls.push_back("create " + block->ID + (readOnly ? " ro" : ""));
    };
    registry->OnWinControlRelease = [this](QObject*, TUBlock* block, QWidget* control) {
      EXPECT_EQ(control, registry->WinControlOf(block));
      calls.push_back("release " + block->ID);
    };
  }
  TUControl* Control() { return b.Control(para, "Host"); }
};

}  // namespace

TEST(OleRegistry, RegistersControlsOfBlocks) {
  OleFixture f;
  f.registry->ReadOnly = true;
  TUControl* block = f.Control();
  f.registry->Add(block);
  ASSERT_EQ(f.registry->GetCount(), 1);
  QWidget* control = f.registry->GetWinControl(0);
  EXPECT_EQ(f.registry->WinControlOf(block), control);
  EXPECT_EQ(block->RegistryHandle, reinterpret_cast<TURegistryHandle>(control));
  EXPECT_EQ(control->parentWidget(), f.panel.get());
  EXPECT_TRUE(control->isHidden());
  EXPECT_EQ(f.calls, (std::vector<std::string>{"create " + block->ID + " ro"}));
  EXPECT_THROW(f.registry->GetWinControl(1), platform::EListError);

  // A block the host makes no control for has its slots cleared; nil does nothing.
  TUImage* picture = f.b.Media<TUImage>(f.para, "x.png");
  picture->RegistryHandle = 55;
  picture->OnRelease = [](TUObject*) {};
  f.registry->Add(picture);
  EXPECT_EQ(picture->RegistryHandle, 0);
  EXPECT_FALSE(picture->OnRelease);
  f.registry->Add(nullptr);
  EXPECT_EQ(f.registry->GetCount(), 1);

  // The host may place the control itself.
  QWidget other;
  f.registry->OnWinControlCreate = [&](QObject*, TUBlock*, bool, QWidget*, QWidget*& c, bool& parentSet) {
    c = new QWidget(&other);
    parentSet = true;
  };
  TUControl* second = f.Control();
  f.registry->Add(second);
  EXPECT_EQ(f.registry->WinControlOf(second)->parentWidget(), &other);
  // Registering a block again releases its old control first.
  QPointer<QWidget> old = f.registry->WinControlOf(second);
  f.registry->Add(second);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(f.registry->GetCount(), 2);
  f.registry.reset();  // before `other`, which holds the second control
}

TEST(OleRegistry, WithoutCreateHookBlocksStayUntouched) {
  OleFixture f;
  f.registry->OnWinControlCreate = nullptr;
  TUControl* block = f.Control();
  block->RegistryHandle = 77;
  f.registry->Add(block);
  EXPECT_EQ(block->RegistryHandle, 77);
  EXPECT_FALSE(block->OnRelease);
  EXPECT_EQ(f.registry->GetCount(), 0);
  block->RegistryHandle = 0;
}

TEST(OleRegistry, ReleasingABlockKeepsTheOtherControlInfos) {
  OleFixture f;
  TUControl* blocks[3];
  for (int i = 0; i < 3; ++i) {
    blocks[i] = f.Control();
    f.registry->Add(blocks[i]);
    f.registry->SetControlInfo(blocks[i], CreateTControlInfo(CreateTUSize(cuSize_Abs, 10.0 * (i + 1)),
                                                             CreateTUSize(cuSize_Rel, 50), 1.0 + i));
  }
  QPointer<QWidget> second = f.registry->WinControlOf(blocks[1]);
  const std::string secondId = blocks[1]->ID;
  FreeUObject(blocks[1]);
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(f.calls.back(), "release " + secondId);
  EXPECT_EQ(f.registry->GetCount(), 2);
  const TControlInfo third = f.registry->GetControlInfo(blocks[2]);
  EXPECT_EQ(third.Width, CreateTUSize(cuSize_Abs, 30));
  EXPECT_DOUBLE_EQ(third.Scale, 3.0);
  EXPECT_DOUBLE_EQ(f.registry->GetControlInfo(blocks[0]).Scale, 1.0);
  // An unregistered block reads a harmless zero record and stores nothing.
  TUPtr<TUControl> stranger = TUControl::CreateDefault();
  EXPECT_DOUBLE_EQ(f.registry->GetControlInfo(stranger.get()).Scale, 0.0);
  f.registry->SetControlInfo(stranger.get(), CreateTControlInfo({}, {}, 9));
  EXPECT_DOUBLE_EQ(f.registry->GetControlInfo(blocks[2]).Scale, 3.0);
  EXPECT_EQ(f.registry->WinControlOf(stranger.get()), nullptr);
}

TEST(OleRegistry, ControlInfosGrowAheadOfTheControls) {
  OleFixture f;
  EXPECT_EQ(f.registry->ControlInfos.size(), 100u);
  for (int i = 0; i < 98; ++i) f.registry->Add(f.Control());
  EXPECT_EQ(f.registry->ControlInfos.size(), 100u);
  f.registry->Add(f.Control());  // the 99th
  EXPECT_EQ(f.registry->ControlInfos.size(), 199u);
  EXPECT_EQ(f.registry->GetCount(), 99);
}

TEST(OleRegistry, HooksForSizesScalesAndRefresh) {
  OleFixture f;
  TUControl* a = f.Control();
  TUControl* b = f.Control();
  f.registry->Add(a);
  f.registry->Add(b);
  EXPECT_DOUBLE_EQ(f.registry->GetAutoWidth(a), 200.0);  // no hook
  EXPECT_DOUBLE_EQ(f.registry->GetAutoHeight(a), 200.0);
  f.registry->OnWinControlGetAutoSize = [](QObject*, TUBlock*, QWidget*, double& w, double&) { w = 350; };
  EXPECT_DOUBLE_EQ(f.registry->GetAutoWidth(a), 350.0);
  EXPECT_DOUBLE_EQ(f.registry->GetAutoHeight(a), 200.0);  // the hook left the height alone
  std::vector<std::string> seen;
  f.registry->OnWinControlSetDrawScale = [&](QObject* sender, TUBlock* block, QWidget* control, double scale) {
    EXPECT_EQ(sender, nullptr);
    EXPECT_EQ(control, f.registry->WinControlOf(block));
    seen.push_back(block->ID + "@" + platform::FloatToStr(scale));
  };
  f.registry->SetDrawScale(1.0);  // the current scale: no call
  EXPECT_TRUE(seen.empty());
  f.registry->SetDrawScale(1.5);
  EXPECT_EQ(seen, (std::vector<std::string>{a->ID + "@1.5", b->ID + "@1.5"}));
  f.registry->SetDrawScale(1.5);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(f.registry->DrawScale, 1.5);
  seen.clear();
  f.registry->OnWinControlRefresh = [&](QObject*, TUBlock* block, QWidget*) { seen.push_back(block->ID); };
  f.registry->OnWinControlChanged = [&](QObject*, TUBlock* block, QWidget*) { seen.push_back("changed " + block->ID); };
  f.registry->RefreshAll();
  f.registry->Change(b);
  EXPECT_EQ(seen, (std::vector<std::string>{a->ID, b->ID, "changed " + b->ID}));
}

TEST(OleRegistry, DestroyingTheRegistryFreesControlsAndUnhooksBlocks) {
  OleFixture f;
  TUControl* block = f.Control();
  f.registry->Add(block);
  QPointer<QWidget> control = f.registry->WinControlOf(block);
  f.registry.reset();
  EXPECT_TRUE(control.isNull());
  EXPECT_FALSE(block->OnRelease);
  EXPECT_EQ(block->RegistryHandle, 0);
  FreeUObject(block);  // nothing left to call

  // A parent widget freed first takes its controls with it; the registry then has nothing to free twice.
  OleFixture g;
  TUControl* other = g.Control();
  g.registry->Add(other);
  g.panel.reset();
  EXPECT_EQ(g.registry->WinControlOf(other), nullptr);
  g.registry.reset();
}

namespace {

// A laid-out and drawn picture whose file changes: until the next draw the block's picture pointer still reads
// (the debug dump walks it), and the next draw shows the new picture.
TEST(BitmapRegistry, AChangedPictureNeverLeavesADrawnBlockDangling) {
  ImageFixture f;
  SavePicture(f.dir / "a.png", 10, 10);
  SavePicture(f.dir / "b.png", 20, 15, Qt::red);
  TBitmapRegistry registry(f.doc.get(), 10'000'000, DefaultPicture());
  TUImage* image = f.Image("a.png");
  registry.Add(image);
  TVDocument vdoc;
  vdoc.ResizeView(100, 100);
  vdoc.Scale_PPL = 1;
  vdoc.BitmapRegistry = &registry;
  TPlixBuilder builder;
  builder.VDocument = &vdoc;
  builder.UDocument = f.doc.get();
  builder.BitmapRegistry = &registry;
  builder.PageWidth = 100;
  builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  vdoc.Render(false);
  EXPECT_NE(vdoc.DumpToString().find("<Bitmap  Width = 10  Height = 10 >"), std::string::npos);
  image->File->Name = "b.png";
  registry.Change(image);
  EXPECT_NE(vdoc.DumpToString().find("<Bitmap  is Assigned but not exists"), std::string::npos);
  builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0));
  vdoc.Render(false);
  EXPECT_NE(vdoc.DumpToString().find("<Bitmap  Width = 20  Height = 15 >"), std::string::npos);
}

// A Windows metafile is played, not shown as the default picture; a placeable one takes its box's size.
TEST(BitmapRegistry, MetafilesArePlayedAtTheirPlaceableSize) {
  ImageFixture f;
  platform::TTestMetafile wmf;
  wmf.WindowOrg(0, 0).WindowExt(100, 50).Brush(platform::TTestMetafile::Rgb(255, 0, 0)).Select(0).Rectangle(0, 0, 100,
                                                                                                            50);
  // 1440 units an inch: 720 x 360 is half an inch by a quarter, 48 x 24 pixels at 96 per inch.
  platform::WriteFileAtomic(f.dir / "pic.wmf", wmf.Placeable(0, 0, 720, 360, 1440));
  platform::WriteFileAtomic(f.dir / "broken.wmf", wmf.Placeable(0, 0, 720, 360, 1440).substr(0, 30));
  TBitmapRegistry registry(f.doc.get(), 10'000'000, DefaultPicture());
  TUImage* image = f.Image("pic.wmf");
  TUImage* broken = f.Image("broken.wmf");
  registry.Add(image);
  registry.Add(broken);
  EXPECT_EQ(registry.WidthOf(image), 48);
  EXPECT_EQ(registry.HeightOf(image), 24);
  const QImage* bitmap = registry.BitmapOf(image);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->size(), QSize(48, 24));
  EXPECT_EQ(bitmap->pixelColor(24, 12), QColor(Qt::red));
  EXPECT_EQ(registry.BitmapOf(broken)->size(), QSize(7, 5));  // the default picture
}

}  // namespace
