// Embedded objects: the parameter table and the host-control base, the engine's control hooks (3-D models, VRML
// scenes, videos, host controls), the HTML export of controls, and the context menus' requests on blocks.
#include <QApplication>
#include <QTest>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "ACISMODELLib_TLB.h"
#include "CortonaVRMLClientLibrary_TLB.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "KernelEditSupport.h"
#include "PelkKernels_Exports.h"
#include "Platform_Services.h"
#include "Platform_TestVideos.h"
#include "Platform_Video.h"
#include "VideoPanels.h"
#include "../../outside/tests/Viewers3DTest.h"

using namespace pelk_test;
using kelm_test::KelmBuilder;
using kelm_test::NewDocument;

namespace {

// A host control drawing one colour; its page text names a file through the engine.
class TGaugeControl : public TPelkControl {
 public:
  // Two parameters with defaults "10" and "a" and one file category with no default. The
  // SetUControl and KernelBlocks tests rely on these rows and their order, for example Params[0]
  // being Speed and Params[1] being Mode.
  explicit TGaugeControl(QWidget* owner = nullptr, bool buffered = true) : TPelkControl(owner, buffered) {
    ParamTable->Add(prParam, "Speed", "10");
    ParamTable->Add(prFile, "Data", "");
    ParamTable->Add(prParam, "Mode", "a");
  }
  QColor Colour = Qt::green;
  int Builds = 0;
  // The count goes up even when there is nothing to draw on. The guard covers a control made with
  // buffered set to false, which has no bitmaps at all.
  void BuildView() override {
    ++Builds;
    if (DrawBitmap && !DrawBitmap->isNull()) DrawBitmap->fill(Colour);
  }
  bool DrawToCanvas(platform::TCanvas*, int, int, int, int, double) override { return true; }
  // The name stays "gauge.dat" unless OnGetTempFilename is set and replaces it. That is how the
  // export test sees a resource id in the data attribute, with Indent turned into leading spaces.
  std::string GetHTML(const std::string& Style, int Indent) override {
    std::string name = "gauge.dat";
    if (OnGetTempFilename) OnGetTempFilename(this, "gauge.dat", name);
    return std::string(static_cast<std::size_t>(Indent), ' ') + "<object style=\"" + Style + "\" data=\"" + name +
           "\"/>";
  }
  // Only raises a size to the 20 by 10 minimum and never shrinks one, so 5 by 50 becomes 20 by 50.
  void CalculateNewSize(double& Width, double& Height) override {
    Width = std::max(Width, 20.0);
    Height = std::max(Height, 10.0);
  }
  double GetNaturalWidth() override { return 40.0; }
  double GetNaturalHeight() override { return 30.0; }
  std::string GetControlType() override { return "Gauge"; }
};

// A panel whose embedded controls go onto a real widget.
struct TWidgetPanel : TPelkPanel {
  QWidget widget;
  // The widget becomes the Qt parent of the embedded controls, which the tests check through
  // parentWidget().
  QWidget* ControlParent() override { return &widget; }
};

// Member order matters. The scoped video and metrics services are installed before the engine is
// built, and since members are destroyed in reverse, the engine goes before the panel, paint box,
// scroll bars, services and folder it uses. doc and para are borrowed pointers into the document
// that docHolder owns until Open.
struct TBlockFixture {
  platform::TTempFolder dir{"pelk-blocks"};
  platform::TRecordingVideoService video;
  platform::TScopedVideoService videoScope{video};
  platform::TSyntheticMetricsProvider provider;
  platform::TScopedMetricsProvider scope{provider};
  TWidgetPanel panel;
  TPelkPaintBox paint;
  TPelkScrollBar horz{false}, vert{true};
  TPelkKernel k;
  TUDocument* doc = nullptr;
  TUParagraph* para = nullptr;

  TBlockFixture() {
    k.MainPanel = &panel;
    k.MainPaint = &paint;
    k.HorzScrollBar = &horz;
    k.VertScrollBar = &vert;
    k.HorzScrollBarSize = k.VertScrollBarSize = 17;
    // The model, scene and clip are on disk before any test calls Open, because their controls are
    // given these files while the document opens. Other names used by the tests, such as a.bmp or
    // eq.bin, have no file unless the test writes one.
    viewers3d_test::WriteText(dir / "box.wrl", viewers3d_test::kRedBox);
    viewers3d_test::WriteText(dir / "part.sat", "700 0 1 0\n");
    viewers3d_test::WriteText(dir / "clip.avi", platform::TTestAvi().Bytes());
    auto d = NewDocument(dir.Text());
    para = KelmBuilder(d.get()).Paragraph(d.get(), {"ab"});
    doc = d.get();
    // Moved last, because the builder and doc still need the local pointer above.
    docHolder = std::move(d);
  }
  // Hands the document to the engine, so it can be called once per fixture. Blocks, and hooks that
  // take part in opening such as OnCreateControlHook, have to be in place before it.
  void Open(bool readOnly = false) { k.Open(std::move(docHolder), "", readOnly, ""); }
  // Joined with a backslash because the tests compare this text exactly with the full names the
  // engine reports.
  std::string Full(const std::string& name) const { return dir.Text() + "\\" + name; }
  QWidget* ControlOf(const TUBlock* b) const { return k.OleRegistry->WinControlOf(b); }

 private:
  TUPtr<TUDocument> docHolder;
};

}  // namespace

TEST(ParamTable, AddFindAndTheIndexesOutside) {
  TParamTable t;
  struct {
    TParamRecordKind kind;
    const char* name;
    int expected;
  } adds[] = {{prParam, "A", 0}, {prParam, "A", -1}, {prParam, "a", 1}, {prFile, "A", 2}, {prFile, "A", -1}};
  // Add returns the new row's index, or -1 when the same kind and name exist already. Names are
  // case-sensitive and separate for each kind: "a" gets 1 beside "A" at 0, and the file "A" gets 2
  // beside the parameter "A".
  for (const auto& a : adds) EXPECT_EQ(t.Add(a.kind, a.name, "1"), a.expected) << a.name;
  EXPECT_EQ(t.GetCount(), 3);
  EXPECT_EQ(t.IndexOf(prFile, "A"), 2);
  EXPECT_EQ(t.GetKind(5), prUndefined);
  EXPECT_EQ(t.GetKind(-1), prUndefined);
  EXPECT_EQ(t.GetName(3), "");
  // Index 7 lies outside the three rows, so this has to pass without effect, just as reading
  // outside gives prUndefined or an empty name.
  t.SetName(7, "x");
  t.SetDefaultValue(1, "2");
  EXPECT_EQ(t.GetDefaultValue(1), "2");
  // Removes only the parameter "A". The rows behind it move up, so "a" goes from 1 to 0, and any
  // index kept from before a Delete is stale.
  t.Delete(prParam, "A");
  EXPECT_EQ(t.IndexOf(prParam, "a"), 0);
  EXPECT_EQ(t.IndexOf(prParam, "A"), -1);
  t.Delete(prParam, "none");
  EXPECT_EQ(t.GetCount(), 2);
}

TEST(PelkControl, BuffersFollowTheSizeAndUpdateViewShowsTheOther) {
  TGaugeControl c;
  // FrontIndex names the buffer that is shown, 0 for Bitmap1 and 1 for Bitmap2, while DrawBitmap
  // is always the other one. At the start Bitmap2 is shown and Bitmap1 is drawn on.
  EXPECT_EQ(c.FrontIndex, 1);
  EXPECT_EQ(c.DrawBitmap, c.Bitmap1.get());
  c.show();
  // Taken after show(), which may build the view itself, so that the check below counts only the
  // one build caused by the resize.
  const int builds = c.Builds;
  c.resize(30, 20);
  for (const QImage* b : {c.Bitmap1.get(), c.Bitmap2.get()}) EXPECT_EQ(b->size(), QSize(30, 20));
  EXPECT_EQ(c.Builds, builds + 1);
  // Bitmap1 is green now (drawn on resize) and Bitmap2 still white: the front one.
  EXPECT_EQ(c.grab().toImage().pixelColor(5, 5), QColor(Qt::white));
  // Swaps the roles: the green Bitmap1 comes to the front and Bitmap2 becomes the one to draw on.
  c.UpdateView();
  EXPECT_EQ(c.FrontIndex, 0);
  EXPECT_EQ(c.DrawBitmap, c.Bitmap2.get());
  EXPECT_EQ(c.grab().toImage().pixelColor(5, 5), QColor(Qt::green));
  // Painted straight into the hidden buffer, so blue can only appear after the next swap. The
  // pixel checked is the last one of the 30 by 20 area, which shows that the buffer covers the
  // whole control.
  c.DrawBitmap->fill(Qt::blue);
  c.UpdateView();
  EXPECT_EQ(c.grab().toImage().pixelColor(29, 19), QColor(Qt::blue));
  // Unbuffered: no buffers at all.
  TGaugeControl plain(nullptr, false);
  plain.show();
  plain.resize(10, 10);
  EXPECT_FALSE(plain.Bitmap1);
  EXPECT_EQ(plain.Builds, 0);
}

TEST(PelkControl, SetUControlFillsAFreshBlockWholeAndATypedOneOnlyWhereMissing) {
  auto d = NewDocument();
  TUParagraph* p = KelmBuilder(d.get()).Paragraph(d.get(), {"x"});
  KelmBuilder b(d.get());
  // The type "Unassigned" marks a block as fresh. SetUControl then throws away its old parameter
  // and file, fills in the control's own table and writes the control's type into the block.
  TUControl* fresh = b.Control(p, "Unassigned", {{"Old", "1"}}, {"old.dat"});
  TUControl* typed = b.Control(p, "Gauge", {{"Speed", "99"}});
  TGaugeControl c;
  c.SetUControl(fresh);
  ASSERT_EQ(fresh->Params.Count(), 2);
  EXPECT_EQ(fresh->Params[0]->Name, "Speed");
  EXPECT_EQ(fresh->Params[0]->Value, "10");
  EXPECT_EQ(fresh->Params[1]->Name, "Mode");
  EXPECT_EQ(fresh->Files.Count(), 0) << "no file without OnGetParamFile";
  EXPECT_EQ(fresh->Type, "Gauge");

  std::vector<std::string> asked;
  // Captured by reference, so the same handler gives no file at first and "gauge.dat" once the
  // variable is changed.
  std::string answer;
  c.OnGetParamFile = [&](TPelkControl*, const std::string& name, std::string& result) {
    asked.push_back(name);
    result = answer;
  };
  c.SetUControl(typed);
  EXPECT_EQ(typed->Files.Count(), 0) << "an empty answer adds no file";
  answer = "gauge.dat";
  c.SetUControl(typed);
  ASSERT_EQ(typed->Params.Count(), 2);
  EXPECT_EQ(typed->Params[0]->Value, "99") << "a present parameter keeps its value";
  EXPECT_EQ(typed->Params[1]->Name, "Mode");
  ASSERT_EQ(typed->Files.Count(), 1);
  EXPECT_EQ(typed->Files[0]->Name, "gauge.dat");
  EXPECT_EQ(typed->Files[0]->Category, "Data");
  c.SetUControl(typed);
  EXPECT_EQ(typed->Files.Count(), 1) << "a file category present is not asked again";
  // Two questions for three calls on the typed block: one answered with nothing, one with
  // "gauge.dat", and none in the last call because the category "Data" was filled by then.
  EXPECT_EQ(asked, (std::vector<std::string>{"Data", "Data"}));
}

TEST(KernelBlocks, EachKindGetsItsControl) {
  TBlockFixture f;
  KelmBuilder b(f.doc);
  auto* acis = b.Media<TUACIS>(f.para, "part.sat");
  auto* vrml = b.Media<TUVRML>(f.para, "box.wrl");
  auto* video = b.Media<TUVideo>(f.para, "clip.avi");
  video->AutoStart = true;
  TUControl* gauge = b.Control(f.para, "Unassigned");
  auto* eq = b.Media<TUEquation>(f.para, "eq.bin");
  std::vector<TUControl*> asked;
  // Set before Open, since the controls are created while the document opens. The new control has
  // no parent here; the engine takes it over through the Control reference.
  f.k.OnCreateControlHook = [&](TPelkSender Sender, TUControl* c, bool, QWidget*& Control) {
    EXPECT_EQ(Sender, &f.k);
    asked.push_back(c);
    Control = new TGaugeControl();
  };
  f.Open();

  auto* model = dynamic_cast<TAcisModel*>(f.ControlOf(acis));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->DocumentName(), f.Full("part.sat"));
  EXPECT_EQ(model->parentWidget(), &f.panel.widget) << "inside the panel";
  EXPECT_FALSE(model->isWindow());

  auto* scene = dynamic_cast<TCortona*>(f.ControlOf(vrml));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->Scene(), f.Full("box.wrl"));
  EXPECT_EQ(scene->parentWidget(), &f.panel.widget);
  // Releasing empties the scene but leaves the widget alive, so the same pointer is used again for
  // the resize at the end of the test.
  f.k.DoWinControlRelease(nullptr, vrml, scene);
  EXPECT_EQ(scene->Scene(), "");

  auto* panel = dynamic_cast<TVideoPanel*>(f.ControlOf(video));
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->GetFileName(), f.Full("clip.avi"));
  // The recorded play call comes from AutoStart, which was set before the document was opened.
  EXPECT_NE(std::find(f.video.Calls.begin(), f.video.Calls.end(), "1 play"), f.video.Calls.end());
  double w = 0, h = 0;
  f.k.DoWinControlGetAutoSize(nullptr, video, panel, w, h);
  EXPECT_EQ(w, 32.0);
  EXPECT_EQ(h, 24.0);
  w = 32, h = 24;
  // The last argument picks the side that follows. With true the width stays and the height is
  // worked out, here from 24 to 36. With false, below, the height of 36 stays and the width
  // becomes 60 * 24 / 36 = 40.
  f.k.DoCalculateNewBlockSize(video, panel, w, h, true);
  EXPECT_EQ(h, 36.0);
  w = 60, h = 36;
  f.k.DoCalculateNewBlockSize(video, panel, w, h, false);
  EXPECT_DOUBLE_EQ(w, 60.0 * 24 / 36);
  EXPECT_EQ(h, 36.0);

  // Only the host control goes through the hook. The model, scene and video get their controls
  // from the engine itself.
  ASSERT_EQ(asked, std::vector<TUControl*>{gauge});
  auto* ctl = dynamic_cast<TGaugeControl*>(f.ControlOf(gauge));
  ASSERT_TRUE(ctl);
  EXPECT_EQ(ctl->UControl, gauge);
  EXPECT_EQ(gauge->Type, "Gauge");
  f.k.DoWinControlGetAutoSize(nullptr, gauge, ctl, w, h);
  EXPECT_EQ(w, 40.0);
  EXPECT_EQ(h, 30.0);
  w = 5, h = 50;
  // The width of 5 is raised to the control's minimum of 20, while 50 is already above the minimum
  // height of 10. The logical size read back below is this adjusted 20 by 50, not multiplied by
  // the 7.0 passed in.
  f.k.DoProcessResize(gauge, ctl, 7.0, w, h);
  EXPECT_EQ(w, 20.0) << "the control adjusts the size";
  double lw = 0, lh = 0;
  f.k.DoGetLogicalSize(gauge, ctl, lw, lh);
  EXPECT_EQ(lw, 20.0);
  EXPECT_EQ(lh, 50.0);

  // An equation has no control of ours; asked for its size anyway, 200 by 200.
  EXPECT_EQ(f.ControlOf(eq), nullptr);
  f.k.DoWinControlGetAutoSize(nullptr, eq, nullptr, w, h);
  EXPECT_EQ(w, 200.0);
  EXPECT_EQ(h, 200.0);

  // VRML at 1.5 (the Scale argument is not used): 100.3 x 50.0 is 150 x 75 pixels.
  f.k.SetScale_PPL(1.5);
  w = 100.3, h = 50.0;
  f.k.DoProcessResize(vrml, scene, 9.0, w, h);
  // 100.3 * 1.5 is 150.45, which loses its fraction. Had the 9.0 been used, the width would be
  // about 902.
  EXPECT_EQ(scene->size(), QSize(150, 75));
  EXPECT_EQ(ctl->DrawScale, 1.5) << "the registry hands the new scale on";
}

TEST(KernelBlocks, NoControlWithoutAHostAndARefusedFileRaises) {
  TBlockFixture f;
  KelmBuilder b(f.doc);
  TUControl* gauge = b.Control(f.para, "Gauge");
  auto* vrml = b.Media<TUVRML>(f.para, "box.wrl");
  auto* acis = b.Media<TUACIS>(f.para, "part.sat");
  f.Open();
  // No OnCreateControlHook was set, so the engine has nobody to ask for a host control and the
  // block stays without one.
  EXPECT_EQ(f.ControlOf(gauge), nullptr);
  for (TUMediaBlock* block : std::initializer_list<TUMediaBlock*>{vrml, acis}) {
    // Renamed only after opening, so each block already has a control holding a good file when the
    // change is refused.
    block->File->Name = "missing.bin";
    try {
      f.k.DoWinControlChanged(nullptr, block, f.ControlOf(block));
      ADD_FAILURE() << "a missing file must be refused";
    } catch (const EObservedException& e) {
      EXPECT_EQ(e.Id, "OEGeneral_FileOpenError");
      // The error carries the full path as its only argument, and its text names both the unit and
      // the method that raised it.
      EXPECT_EQ(e.Args, std::vector<std::string>{f.Full("missing.bin")});
      EXPECT_NE(std::string(e.what()).find("PelkKernel_Handlers"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("DoWinControlChanged"), std::string::npos);
    }
  }
  EXPECT_EQ(dynamic_cast<TCortona*>(f.ControlOf(vrml))->Scene(), f.Full("box.wrl")) << "the old scene stays";
}

TEST(KernelExport, TheEngineHoldingTheControlWritesItWhileAnyEngineLives) {
  {
    // The inner scope ends the fixture, and with it the last engine, before the final check on the
    // global hook.
    TBlockFixture f;
    TUControl* gauge = KelmBuilder(f.doc).Control(f.para, "Gauge");
    f.k.OnCreateControlHook = [](TPelkSender, TUControl*, bool, QWidget*& Control) {
      Control = new TGaugeControl();
    };
    f.Open();
    { TPelkKernel second; }
    // OnExportUControl is shared by all engines. It has to survive the end of the second engine
    // and may go only with the last one.
    ASSERT_TRUE(OnExportUControl) << "the first engine still lives";
    TExternalResourceTable resources;
    std::string html;
    OnExportUControl(gauge, "width:10px", 2, resources, html);
    // The "?" keeps a wrong count from reading a row that is not there; the comparison below then
    // fails with a readable text.
    const std::string id = resources.GetCount() == 1 ? resources.GetId(0) : "?";
    // The control asked for "gauge.dat", the engine registered that name in the table and gave
    // back the resource id, and the control wrote the id into its markup.
    EXPECT_EQ(html, "  <object style=\"width:10px\" data=\"" + id + "\"/>");
    EXPECT_EQ(resources.GetExtResource(0), "gauge.dat");
    // Outside an export the name comes back unchanged and nothing is registered.
    std::string name;
    f.k.DoGetTempFilename(nullptr, "gauge.dat", name);
    EXPECT_EQ(name, "gauge.dat");
    EXPECT_EQ(resources.GetCount(), 1);
    // A control block of no engine writes nothing.
    auto d = NewDocument();
    TUControl* stray = KelmBuilder(d.get()).Control(KelmBuilder(d.get()).Paragraph(d.get(), {}), "Gauge");
    // Emptied first, so that text left from the export above cannot be mistaken for output of the
    // stray block.
    html.clear();
    OnExportUControl(stray, "", 0, resources, html);
    EXPECT_EQ(html, "");
  }
  EXPECT_FALSE(OnExportUControl) << "no engine, no hook";
}

TEST(KernelPopups, SaveAsGoesToTheEventOfTheBlocksKind) {
  TBlockFixture f;
  KelmBuilder b(f.doc);
  // The order has to match the kinds array below, as both are read with the same index. a.bmp and
  // b.pdf are never written to disk: the request only passes on the full name.
  std::vector<TUMediaBlock*> blocks = {b.Media<TUImage>(f.para, "a.bmp"), b.Media<TUAttach>(f.para, "b.pdf"),
                                       b.Media<TUACIS>(f.para, "part.sat"), b.Media<TUVRML>(f.para, "box.wrl"),
                                       b.Media<TUVideo>(f.para, "clip.avi")};
  f.Open();
  std::vector<std::string> got;
  auto record = [&](const char* kind) {
    // kind is captured by value because it is a parameter of the outer lambda and would be gone by
    // the time the event fires.
    return [&got, kind](TPelkSender, const std::string& name) { got.push_back(std::string(kind) + " " + name); };
  };
  f.k.OnImageSaveAs = record("image");
  f.k.OnAttachSaveAs = record("attach");
  f.k.OnACISSaveAs = record("acis");
  f.k.OnVRMLSaveAs = record("vrml");
  f.k.OnVideoSaveAs = record("video");
  const char* kinds[] = {"image", "attach", "acis", "vrml", "video"};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    got.clear();
    f.k.PopupSaveAs(nullptr, blocks[i]);
    // Comparing the whole list also proves that no event of another kind fired.
    EXPECT_EQ(got, std::vector<std::string>{std::string(kinds[i]) + " " + f.Full(blocks[i]->File->Name)});
  }
  f.k.OnVideoSaveAs = nullptr;
  got.clear();
  // With its own event unset, a video request reaches none of the four others.
  f.k.PopupSaveAs(nullptr, blocks[4]);
  EXPECT_TRUE(got.empty());
}

TEST(KernelPopups, ChangingAFileFromElsewhereCopiesItIn) {
  TBlockFixture f;
  platform::TTempFolder other("pelk-elsewhere");
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((other / "b.bmp").string()), "BMP"));
  // Takes the name b.bmp in the document's folder, which forces the copy from the other folder to
  // find a new one.
  ASSERT_TRUE(picture.save(QString::fromStdString((f.dir / "b.bmp").string()), "BMP"));
  auto* image = KelmBuilder(f.doc).Media<TUImage>(f.para, "a.bmp");
  f.Open();
  std::string offered = other.Text() + "/b.bmp";
  std::string oldSeen;
  // offered is captured by reference, so each later assignment to it changes what the next call of
  // PopupChangeFile is given.
  f.k.OnImageChange = [&](TPelkSender, const std::string& old, std::string& now) {
    oldSeen = old;
    now = offered;
  };
  f.k.PopupChangeFile(nullptr, image);
  EXPECT_EQ(oldSeen, f.Full("a.bmp"));
  EXPECT_EQ(image->File->Name, "b1.bmp") << "copied in beside the b.bmp already there";
  EXPECT_TRUE(std::filesystem::exists(f.dir / "b1.bmp"));
  bool used = false;
  // Used files are listed under upper-case names, so b1.bmp has to be looked for as B1.BMP.
  for (const TUsedFile& u : f.k.UsedFiles) used = used || (u.Name == "B1.BMP" && u.Flags == UsedFilesChanged);
  EXPECT_TRUE(used);
  EXPECT_TRUE(f.k.BitmapRegistry->IsRegistered(image));
  // A file inside the document's folder is taken by its bare name, nothing copied.
  offered = f.dir.Text() + "/b.bmp";
  f.k.PopupChangeFile(nullptr, image);
  EXPECT_EQ(image->File->Name, "b.bmp");
  // b1.bmp exists by now, so a needless copy would have needed a further name such as b2.bmp.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "b2.bmp"));
  // A file that is nowhere changes nothing.
  offered = other.Text() + "/none.bmp";
  f.k.PopupChangeFile(nullptr, image);
  EXPECT_EQ(image->File->Name, "b.bmp");
}

TEST(KernelPopups, VideoActivationGoesThroughTheHandlerOrTheGuardedShell) {
  TBlockFixture f;
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService dialogScope(dialogs);
  platform::TRecordingShellService shell;
  platform::TScopedShellService shellScope(shell);
  // Named like a video but holding a shell script, so the extension alone cannot tell it from
  // clip.avi.
  viewers3d_test::WriteText(f.dir / "run.avi", "#!/bin/sh\necho hi\n");
  f.Open();
  std::vector<std::string> wished;
  bool take = true;
  f.k.OnWishToOpenVideo = [&](TPelkSender, const std::string& name, bool& processed) {
    wished.push_back(name);
    // The handler's answer decides the route: true ends the request there, false sends the file on
    // to the shell service.
    processed = take;
  };
  f.k.PopupActivateVideo(nullptr, f.Full("clip.avi"));
  EXPECT_EQ(wished, std::vector<std::string>{f.Full("clip.avi")});
  EXPECT_TRUE(shell.Opened.empty());
  take = false;
  f.k.PopupActivateVideo(nullptr, f.Full("clip.avi"));
  ASSERT_EQ(shell.Opened.size(), 1u);
  EXPECT_EQ(shell.Opened[0].filename(), "clip.avi");
  f.k.PopupActivateVideo(nullptr, f.Full("run.avi"));
  // The one entry is still clip.avi from the call before. The refusal shows up as a message in the
  // scripted dialog service instead.
  EXPECT_EQ(shell.Opened.size(), 1u) << "a program is never opened";
  EXPECT_FALSE(dialogs.Messages.empty());
}

TEST(KernelPopups, SelectingABlockAndAFailedUpdate) {
  struct TFailingBar : TPelkScrollBar {
    using TPelkScrollBar::TPelkScrollBar;
    bool fail = false;
    void Changed() override {
      // Lets the test break the engine in the middle of updating its view after a selection.
      if (fail) throw std::runtime_error("bar");
    }
  };
  TFailingBar bar(true);  // outlives the engine, which lets go of it when it closes
  TBlockFixture f;
  auto* image = KelmBuilder(f.doc).Media<TUImage>(f.para, "a.bmp");
  f.k.VertScrollBar = &bar;
  f.Open();
  // Starts as true so that the false after a null block must have been written by the call.
  bool selected = true;
  f.k.DoSelectUBlock(nullptr, selected, true);
  EXPECT_FALSE(selected);
  f.k.DoSelectUBlock(image, selected, true);
  EXPECT_TRUE(selected);
  // A selected block and a text caret exclude each other.
  EXPECT_FALSE(f.k.UCursorPos);
  ASSERT_TRUE(f.k.USelection);
  EXPECT_EQ(f.k.USelection->Kind, cuSelection_Block);
  EXPECT_EQ(f.k.USelection->Block, image);
  bar.fail = true;
  // The exception does not reach the caller. It is reported as selected being false, and the
  // selection made before is gone too.
  f.k.DoSelectUBlock(image, selected, true);
  EXPECT_FALSE(selected);
  EXPECT_FALSE(f.k.USelection) << "the selection is dropped when the update fails";
  // Switched off before the fixture closes the engine, so that a late call of Changed cannot throw
  // during destruction.
  bar.fail = false;
}

TEST(KernelPopups, ChangedAfterAMenuSettlesCaretAndSelection) {
  TBlockFixture f;
  TUTable* table = KelmBuilder(f.doc).Table(f.para, 2, 2);
  f.Open();
  TUCell* a = table->Rows[0]->Cells[0];
  TUCell* d = table->Rows[1]->Cells[1];
  int toolbar = 0;
  f.k.OnChangeToolbar = [&](TPelkSender) { ++toolbar; };
  // The cells menu: a cell selection from Cell1 to Cell2, none without both.
  f.k.LastPopupWasCellsMenu = true;
  f.k.PopupChanged(nullptr, a, d);
  ASSERT_TRUE(f.k.USelection);
  EXPECT_EQ(f.k.USelection->Kind, cuSelection_Cells);
  EXPECT_EQ(f.k.USelection->UpperLeftCell, a);
  EXPECT_EQ(f.k.USelection->LowerRightCell, d);
  EXPECT_FALSE(f.k.UCursorPos) << "the menu had no caret";
  EXPECT_EQ(toolbar, 1);
  // The form holds a plain pointer to the selection the engine owns. With the second cell missing,
  // the next call has to drop that selection.
  f.k.ResourceForm->USelection = f.k.USelection.get();
  f.k.PopupChanged(nullptr, a, nullptr);
  EXPECT_FALSE(f.k.USelection);
  // Another menu: the caret it was opened with stays, a missing one goes.
  f.k.LastPopupWasCellsMenu = false;
  // Places the caret inside the fragment "ab", after its first letter.
  f.k.UCursorPos = TUEdit::CreateTUCursorPos(f.doc, f.para->Fragments[0], 1, cuCursorPos_Text);
  f.k.ResourceForm->UCursorPos = f.k.UCursorPos.get();
  f.k.PopupChanged(nullptr, nullptr, nullptr);
  EXPECT_TRUE(f.k.UCursorPos);
  // The same call as before, with the opposite result: the first one used up the form's caret
  // pointer, so the engine's caret no longer matches one and is removed.
  f.k.PopupChanged(nullptr, nullptr, nullptr);
  EXPECT_FALSE(f.k.UCursorPos) << "the menu's caret was handed back after the first change";
}

TEST(KernelControls, EnterTakesTheFocusAndAChangedFileIsUsed) {
  TBlockFixture f;
  TUControl* gauge = KelmBuilder(f.doc).Control(f.para, "Gauge");
  f.k.OnCreateControlHook = [](TPelkSender, TUControl*, bool, QWidget*& Control) { Control = new TGaugeControl(); };
  f.Open();
  auto* ctl = dynamic_cast<TGaugeControl*>(f.ControlOf(gauge));
  ASSERT_TRUE(ctl);
  f.panel.widget.resize(300, 200);
  f.panel.widget.show();
  ctl->setGeometry(10, 10, 40, 30);
  ctl->show();
  f.panel.widget.activateWindow();
  // Qt gives keyboard focus only inside an active window, so the click proves nothing until the
  // window is really active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.panel.widget));
  f.panel.widget.setFocusPolicy(Qt::StrongFocus);
  // The focus is parked on the panel, so that the control can get it only through the click.
  f.panel.widget.setFocus();
  ASSERT_FALSE(ctl->hasFocus());
  // Set by hand to put the engine in the state of owning the caret focus, which entering the
  // control has to end.
  f.k.HasFocus = true;
  QTest::mouseClick(ctl, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(f.k.HasFocus) << "the control took the caret focus";
  // Calls the event as the control would; the engine attached its handler when it took the control
  // over. The name is recorded in upper case, as GAUGE.DAT.
  ctl->OnFileChanged(ctl, "Gauge.dat");
  bool used = false;
  for (const TUsedFile& u : f.k.UsedFiles) used = used || (u.Name == "GAUGE.DAT" && u.Flags == UsedFilesChanged);
  EXPECT_TRUE(used);
}
