// The TPelk widget: construction and published values, layout, the scroll-bar mirror, the wheel, keys as
// virtual-key codes, table defaults, and the read-only mouse (links, link drag, panning, hover, cursors, field hint)
// with real Qt events on a small document laid out with the Qt metrics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <fstream>

#include "Cursors.h"
#include "KelmBuilders.h"
#include "KernelTestSupport.h"
#include "Pelk.h"
#include "Platform_Drag.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_TestSupport.h"

using kelm_test::KelmBuilder;
using kelm_test::NewDocument;
using kelm_test::RunStyle;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Fixture: a read-only document of a heading, a paragraph with a link, a revised paragraph and a field, one line
// each, in a shown component.

constexpr const char* kLink = "DMC-HALVO-A-12-00";
// Filler paragraphs that make the document well over 1000 pixels high.
constexpr int kTall = 60;
// In tables of scroll positions: the last position of the bar (kEnd - n: n before it).
constexpr int kEnd = -100000;

// The recording services come before the view, so they are installed when it is built and still
// there when it is destroyed. The paragraphs have fixed indexes that the tests rely on: 0 the
// heading, 1 the link, 2 the revised text, 3 the field. Filler comes after them.
struct TShownPelk {
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scopedDialogs{dialogs};
  platform::TRecordingShellService shell;
  platform::TScopedShellService scopedShell{shell};
  TPelk pelk;

  // The view is Width x Height; Filler more paragraphs make the document taller.
  explicit TShownPelk(int Width = 400, int Height = 300, int Filler = 0, double Scale = 1.0) {
    // The size is set and the view shown before the document is opened, so the text is laid out
    // for the width the test asked for.
    pelk.SetBounds(0, 0, Width, Height);
    pelk.show();
    auto doc = NewDocument();
    KelmBuilder b(doc.get());
    // False leaves out the end mark, so runs with styles of their own can be added. EndRun then
    // closes the paragraph.
    TUParagraph* heading = b.Paragraph(doc.get(), {}, false);
    RunStyle headingStyle;
    headingStyle.Size = 24;
    headingStyle.Bold = true;
    b.Run(heading, "Pump housing", headingStyle);
    b.EndRun(heading);
    TUParagraph* linkPara = b.Paragraph(doc.get(), {}, false);
    // The link stands between two plain runs, so run 1 of paragraph 1 is the link and run 0 is
    // plain text on the same line.
    b.Run(linkPara, "See ");
    RunStyle link;
    link.Link = kLink;
    link.Underline = true;
    link.Color = CreateTUColor(0, 0, 255);
    b.Run(linkPara, "figure 3", link);
    b.Run(linkPara, " for details.");
    b.EndRun(linkPara);
    TUParagraph* revised = b.Paragraph(doc.get(), {"Revised text"});
    revised->Revision = "R2";
    TUParagraph* field = b.Paragraph(doc.get(), {}, false);
    b.Run(field, "Part ");
    // Source and SourceType are what the field hint asks by. The "Part " before it has neither.
    TUChars* f = b.Run(field, "P-1234");
    f->Source = "SRC-7";
    f->SourceType = "part";
    b.EndRun(field);
    for (int i = 0; i < Filler; ++i) b.Paragraph(doc.get(), {"Filler line " + std::to_string(i)});
    pelk.OpenUDocument(doc.get(), "", true, "");
    pelk.SetScale_PPL(Scale);
  }
  // The content made wider than the view (the vertical bar already shown keeps the layout's width).
  void MakeWide(double Width) {
    // The width is written straight into the laid-out block, and UpdateVisuals then fits the bars
    // to it. That forces a horizontal bar without needing a document that really is so wide.
    pelk.Kernel->VDocument->MainBlock->Width = Width;
    pelk.UpdateVisuals();
  }

  TUParagraph* Para(int i) { return static_cast<TUParagraph*>(pelk.UDocument()->Parts[i]); }
  TUFragment* Run(int para, int run) { return Para(para)->Fragments[run]; }
  // The middle of a run's first laid-out block in view pixels (from the last render).
  QPoint Middle(int para, int run) {
    // The pixel values come from drawing, so the run must have been rendered before. A block at x
    // 20 with a width of 50 gives x 45.
    TVBlock* b = Run(para, run)->VBlocks->front();
    return {b->LastPxX + b->LastPxWidth / 2, b->LastPxY + b->LastPxHeight / 2};
  }
  QWidget* Paint() { return pelk.PaintBox().Widget; }

  // Qt events carry two button values: the button that changed and the buttons held. A move
  // changes none, so it gets NoButton and the held set remembered from the last press. A Move
  // between Press and Release thus looks like a drag, and one after Release like a hover.
  void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button = Qt::LeftButton,
             Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    // A press already includes its own button here and a release no longer does, just as Qt
    // reports them.
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : Type == QEvent::MouseMove        ? heldButtons_
                                                                     : Qt::MouseButtons(Button);
    if (Type == QEvent::MouseButtonPress) heldButtons_ = Button;
    if (Type == QEvent::MouseButtonRelease) heldButtons_ = Qt::NoButton;
    QMouseEvent e(Type, QPointF(P), Paint()->mapToGlobal(QPointF(P)), Type == QEvent::MouseMove ? Qt::NoButton : Button,
                  held, Modifiers);
    QApplication::sendEvent(Paint(), &e);
  }
  void Press(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) { Mouse(QEvent::MouseButtonPress, P, Qt::LeftButton, M); }
  void Move(QPoint P) { Mouse(QEvent::MouseMove, P); }
  void Release(QPoint P) { Mouse(QEvent::MouseButtonRelease, P); }

 private:
  // Carries the held button from Press over the moves to Release. A test that presses without
  // releasing makes its later moves count as drags.
  Qt::MouseButtons heldButtons_ = Qt::NoButton;
};

// Sent straight to the widget, so it works without keyboard focus. The release follows at once, so
// a key that must stay down, like Space for panning, needs events of its own.
void SendKey(QWidget& W, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier, const QString& Text = {}) {
  QKeyEvent press(QEvent::KeyPress, Key, Modifiers, Text);
  QApplication::sendEvent(&W, &press);
  QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, Text);
  QApplication::sendEvent(&W, &release);
}

// Angle is in eighths of a degree, so 120 is one notch of a common wheel, and a negative y turns
// it down. The pixel delta is left empty, so the view has only the angle to go by.
void SendWheel(QWidget& W, QPoint Angle, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  QWheelEvent e(QPointF(10, 10), W.mapToGlobal(QPointF(10, 10)), QPoint(), Angle, Qt::NoButton, Modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(&W, &e);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and published values

TEST(Pelk, FreshComponentIs200By200WithCollapsedHiddenBarsAndEveryPublishedValue) {
  TPelk p;
  EXPECT_EQ(TPelk::BuildInfo(), "1933.RC2");
  EXPECT_EQ(p.size(), QSize(200, 200));
  for (TPelkQtScrollBar* bar : {&p.VertScrollBar(), &p.HorzScrollBar()}) {
    EXPECT_FALSE(bar->Visible);
    EXPECT_FALSE(bar->Enabled);
    EXPECT_EQ(bar->Size, 0);
    // The component itself is not shown, so isVisible would be false in any case. isVisibleTo asks
    // whether the bar would appear along with it.
    EXPECT_FALSE(bar->Widget->isVisibleTo(&p));
    EXPECT_EQ(bar->SmallChange, 10);
  }
  // The kernel knows how thick a bar will be although both bars now have size 0. That leaves the
  // paint box the full 200 x 200.
  EXPECT_GT(p.Kernel->VertScrollBarSize, 0);
  EXPECT_GT(p.Kernel->HorzScrollBarSize, 0);
  EXPECT_EQ(p.PaintBox().Widget->geometry(), QRect(0, 0, 200, 200));
  EXPECT_FALSE(p.Panel().Enabled);
  EXPECT_EQ(p.Kernel->MainPaint, &p.PaintBox());
  EXPECT_EQ(p.Kernel->VertScrollBar, &p.VertScrollBar());

  using namespace platform;
  // Numbers of every type are compared as double, which holds all these values exactly. The marks
  // pass through unsigned char first, since 183 would read as -73 where char is signed.
  const struct {
    const char* name;
    double got, want;
  } numbers[] = {
      {"PageBreaksMode", double(p.PageBreaksMode()), 2},  {"PageWidthMM", p.PageWidthMM(), 210},
      {"PageHeightMM", p.PageHeightMM(), 297},             {"PageTopMarginMM", p.PageTopMarginMM(), 20},
      {"PageBottomMarginMM", p.PageBottomMarginMM(), 20},  {"PageLeftMarginMM", p.PageLeftMarginMM(), 20},
      {"PageRightMarginMM", p.PageRightMarginMM(), 20},    {"PageScale", p.PageScale(), 1},
      {"PageStartNumber", double(p.PageStartNumber()), 1}, {"EvenScale", p.EvenScale(), 1},
      {"EvenTopMarginMM", p.EvenTopMarginMM(), 10},        {"EvenBottomMarginMM", p.EvenBottomMarginMM(), 10},
      {"EvenLeftMarginMM", p.EvenLeftMarginMM(), 10},      {"EvenRightMarginMM", p.EvenRightMarginMM(), 10},
      {"OddScale", p.OddScale(), 1},                       {"OddTopMarginMM", p.OddTopMarginMM(), 10},
      {"OddBottomMarginMM", p.OddBottomMarginMM(), 10},    {"OddLeftMarginMM", p.OddLeftMarginMM(), 10},
      {"OddRightMarginMM", p.OddRightMarginMM(), 10},      {"PageBreakPitch", double(p.PageBreakPitch()), 4},
      {"CaptureWidth", double(p.CaptureWidth()), 3},       {"MinSize", p.MinSize(), 10},
      {"MouseMoveThreshold", double(p.MouseMoveThreshold()), 2},
      {"SpaceChar", double(static_cast<unsigned char>(p.SpaceChar())), 183},
      {"EOPChar", double(static_cast<unsigned char>(p.EOPChar())), 182},
      {"NbspChar", double(static_cast<unsigned char>(p.NbspChar())), 176},
      {"Scale_PPL", p.Scale_PPL(), 1},                     {"PixelsPerInch", p.PixelsPerInch(), 96},
      {"MainTopMargin", p.MainTopMargin(), 20},            {"MainBottomMargin", p.MainBottomMargin(), 20},
      {"MainLeftMargin", p.MainLeftMargin(), 20},          {"MainRightMargin", p.MainRightMargin(), 20},
      {"LeftMargin", p.LeftMargin(), 30},                  {"RightMargin", p.RightMargin(), 30},
      {"TextIndent", p.TextIndent(), 0},                   {"MaxBitmapMem", double(p.MaxBitmapMem()), 10000000},
      {"DefaultFontSize", p.DefaultFontSize(), 16},        {"FontCharSet", double(p.FontCharSet()), 204},
      {"AttachFontSize", p.AttachFontSize(), 12},          {"CursorBlinkRate", double(p.CursorBlinkRate()), 500},
      {"MouseScrollRate", double(p.MouseScrollRate()), 200}, {"DefaultFormat", double(p.DefaultFormat()), 0},
      {"CompareDocChange", double(p.CompareDocChange()), 2}, {"KeyMapping", double(p.KeyMapping()), 1},
      {"ActiveCellMode", double(p.ActiveCellMode()), 3},   {"RevisionLineOffset", p.RevisionLineOffset(), 0},
      {"RevisionLineWidth", p.RevisionLineWidth(), 3},
      {"TableDefaults.ColsCount", double(p.TableDefaults().ColsCount()), 1},
      {"TableDefaults.RowsCount", double(p.TableDefaults().RowsCount()), 1},
      {"TableDefaults.ColsWidth", p.TableDefaults().ColsWidth(), 100},
      {"TableDefaults.RowsHeight", p.TableDefaults().RowsHeight(), 20},
      {"TableDefaults.BorderWidth", p.TableDefaults().BorderWidth(), 1},
      {"TableDefaults.BorderType", double(p.TableDefaults().BorderType()), double(btSingle)},
      {"TableDefaults.BorderColor", double(p.TableDefaults().BorderColor()), double(clBlack)},
  };
  for (const auto& row : numbers) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.want);
  }
  // The last two rows turn a null template pointer into a flag, so they fit the same table.
  const struct {
    const char* name;
    bool got, want;
  } flags[] = {
      {"PageSkipBlank", p.PageSkipBlank(), true},        {"PageFlipOddMargins", p.PageFlipOddMargins(), false},
      {"PageSyncHiddenChars", p.PageSyncHiddenChars(), false}, {"PageUseTemplates", p.PageUseTemplates(), false},
      {"DrawFrames", p.DrawFrames(), false},             {"DrawSpaces", p.DrawSpaces(), false},
      {"DrawEOPs", p.DrawEOPs(), false},                 {"DrawAnchors", p.DrawAnchors(), false},
      {"DBOnline", p.DBOnline(), false},                 {"DrawAttachName", p.DrawAttachName(), false},
      {"LinkUnderline", p.LinkUnderline(), true},        {"TextSubstBreakLinks", p.TextSubstBreakLinks(), false},
      {"TextSubstExpandSel", p.TextSubstExpandSel(), true}, {"UseCellHighlight", p.UseCellHighlight(), true},
      {"ReadOnlySelection", p.ReadOnlySelection(), false}, {"BlockUpdateVisuals", p.BlockUpdateVisuals(), false},
      {"RevisionDrawActive", p.RevisionDrawActive(), true}, {"RevisionDrawNonActive", p.RevisionDrawNonActive(), true},
      {"DrawSourceBackground", p.DrawSourceBackground(), true},
      {"no even template", p.EvenUDocument() == nullptr, true}, {"no odd template", p.OddUDocument() == nullptr, true},
  };
  for (const auto& row : flags) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.want);
  }
  const struct {
    const char* name;
    std::string got, want;
  } texts[] = {
      {"DefaultFontName", p.DefaultFontName(), "Times New Roman"},
      {"SpecialFontList", p.SpecialFontList(), "SYMBOL,WINGDINGS"},
      {"AttachFontName", p.AttachFontName(), "Arial"},
      {"AudioExtList", p.AudioExtList(), "WAV,MP3"},
      {"HintedObjectList", p.HintedObjectList(), ""},
      {"ActiveCell", p.ActiveCell(), ""},
      {"RevisionActive", p.RevisionActive(), ""},
  };
  for (const auto& row : texts) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.want);
  }
  // Most of these colours are published resolved to RGB. LinkTextColor still holds the symbolic
  // clHighlight, so it is compared without ColorToRGB.
  const struct {
    const char* name;
    TColor got, want;
  } colors[] = {
      {"BgColor", p.BgColor(), ColorToRGB(clWindow)},
      {"GlassColor", p.GlassColor(), ColorToRGB(clHighlight)},
      {"PageBreakColor", p.PageBreakColor(), ColorToRGB(clBlue)},
      {"LinkTextColor", p.LinkTextColor(), clHighlight},
      {"RevisionColorActive", p.RevisionColorActive(), ColorToRGB(clBlue)},
      {"RevisionColorNonActive", p.RevisionColorNonActive(), clBlack},
  };
  for (const auto& row : colors) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.want);
  }
}

TEST(Pelk, TableDefaultsWriteThroughAndReadTheKernelsBorderType) {
  TPelk p;
  p.Kernel->BorderType = cuBorder_Double;
  EXPECT_EQ(p.TableDefaults().BorderType(), btDouble);
  p.Kernel->BorderType = cuBorder_None;
  EXPECT_EQ(p.TableDefaults().BorderType(), btNone);
  // A kernel value that is neither the double nor the none border tried above reads as single.
  p.Kernel->BorderType = static_cast<TUBorderType>(3);
  EXPECT_EQ(p.TableDefaults().BorderType(), btSingle);

  TPelkTableDefaults other;  // unbound: keeps its own values
  other.SetColsCount(4);
  other.SetRowsCount(3);
  other.SetColsWidth(55.5);
  other.SetRowsHeight(12);
  other.SetBorderType(btNone);
  other.SetBorderWidth(2.5);
  other.SetBorderColor(platform::clRed);
  // The view's defaults are bound to its kernel, so taking over the other object's values writes
  // each of them into kernel fields.
  p.SetTableDefaults(other);
  EXPECT_EQ(p.Kernel->ColsCount, 4);
  EXPECT_EQ(p.Kernel->RowsCount, 3);
  EXPECT_EQ(p.Kernel->ColsWidth, 55.5);
  EXPECT_EQ(p.Kernel->RowsHeight, 12);
  EXPECT_EQ(p.Kernel->BorderType, cuBorder_None);
  EXPECT_EQ(p.Kernel->BorderWidth, 2.5);
  // The kernel keeps the colour in its own colour type, so it is converted back for the
  // comparison.
  EXPECT_EQ(TUColorToTColor(p.Kernel->BorderColor), platform::clRed);

  // Binding copies the defaults' own values into a kernel.
  TPelkKernel k;
  other.SetPelkKernel(&k);
  EXPECT_EQ(k.ColsCount, 4);
  EXPECT_EQ(k.BorderType, cuBorder_None);
  // After binding, the kernel's field is the one value: a change made there is what the defaults
  // object now reports, 9 and no longer 4.
  k.ColsCount = 9;
  EXPECT_EQ(other.ColsCount(), 9);
}

// ---------------------------------------------------------------------------------------------------------------
// Layout

TEST(Pelk, ResizeGivesThePaintBoxTheRoomTheBarsLeaveThenFiresOnPelkResize) {
  TPelk p;
  const int w = p.Kernel->VertScrollBarSize;
  // There is no document to call for a bar, so it is switched on by hand. Changed() makes the
  // component take notice.
  p.VertScrollBar().Visible = true;
  p.VertScrollBar().Size = w;
  p.VertScrollBar().Changed();
  QRect paintAtEvent, barAtEvent;
  int fired = 0;
  // The geometry is copied inside the event, because the point is that paint box and bar already
  // have their new places when the handler runs.
  p.OnPelkResize = [&](TPelkSender Sender) {
    EXPECT_EQ(Sender, &p);
    ++fired;
    paintAtEvent = p.PaintBox().Widget->geometry();
    barAtEvent = p.VertScrollBar().Widget->geometry();
  };
  p.SetBounds(0, 0, 400, 300);  // the component is hidden: the layout is still made at once
  // At least once, since only the final layout is fixed here and not how many steps lead to it.
  EXPECT_GE(fired, 1);
  // Paint box and bar share the 400 pixels: with a bar 16 wide, the paint box would get 384 and
  // the bar would start at x 384.
  EXPECT_EQ(paintAtEvent, QRect(0, 0, 400 - w, 300));
  EXPECT_EQ(barAtEvent, QRect(400 - w, 0, w, 300));
  EXPECT_EQ(p.Panel().Widget->geometry(), QRect(0, 0, 400 - w, 300));
  EXPECT_EQ(p.PaintBox().Width, 400 - w);
  EXPECT_EQ(p.PaintBox().Height, 300);
  EXPECT_EQ(p.HorzScrollBar().Widget->height(), 0);
}

TEST(Pelk, ContentTallerThanTheViewShowsTheVerticalBarWithQtValuesAndNoSignals) {
  TShownPelk f(400, 300, kTall);
  TPelkQtScrollBar& bar = f.pelk.VertScrollBar();
  const int w = f.pelk.Kernel->VertScrollBarSize;
  // Rounded up, so a last line that takes only part of a pixel still counts.
  const int contentHeight = static_cast<int>(std::ceil(f.pelk.Kernel->VDocument->MainBlock->Height));
  ASSERT_GT(contentHeight, 1000);
  ASSERT_TRUE(bar.Enabled);
  EXPECT_TRUE(bar.Visible);
  EXPECT_EQ(bar.Size, w);
  EXPECT_EQ(f.pelk.PaintBox().Widget->geometry(), QRect(0, 0, 400 - w, 300));
  EXPECT_EQ(bar.Widget->geometry(), QRect(400 - w, 0, w, 300));
  // The engine's values against the widget's.
  EXPECT_EQ(bar.Max(), contentHeight - 1);
  EXPECT_EQ(bar.PageSize(), 300);
  EXPECT_EQ(bar.Widget->minimum(), 0);
  // Qt's maximum is the last position the view can start at, so the page has to come off. Content
  // 1500 high has Max 1499, and with a page of 300 the widget ends at 1200, which is 1500 - 300.
  EXPECT_EQ(bar.Widget->maximum(), bar.Max() - bar.PageSize() + 1);
  EXPECT_EQ(bar.Widget->pageStep(), 300);
  EXPECT_EQ(bar.Widget->singleStep(), 10);
  EXPECT_FALSE(f.pelk.HorzScrollBar().Visible);

  // Refitting sends nothing from the widget and fires no scroll.
  int widgetSignals = 0, scrolls = 0;
  // Connected only after the first fit. The refit below does change the range, so an unblocked
  // widget would be heard here.
  QObject::connect(bar.Widget, &QScrollBar::valueChanged, [&] { ++widgetSignals; });
  QObject::connect(bar.Widget, &QScrollBar::rangeChanged, [&] { ++widgetSignals; });
  f.pelk.OnScroll() = [&] { ++scrolls; };
  f.pelk.Kernel->VDocument->MainBlock->Height = contentHeight + 500;
  f.pelk.UpdateVisuals();
  EXPECT_EQ(bar.Widget->maximum(), contentHeight + 500 - 300);
  EXPECT_EQ(widgetSignals, 0);
  EXPECT_EQ(scrolls, 0);

  // A user's scroll of the widget reaches the engine.
  bar.Widget->setValue(240);
  // At scale 1 the bar position and the document offset are the same number.
  EXPECT_EQ(bar.Position(), 240);
  EXPECT_EQ(f.pelk.Kernel->VDocument->YPos, 240);
  // Exactly one scroll: the engine's answer to the widget must not come back as a second one.
  EXPECT_EQ(scrolls, 1);
}

TEST(Pelk, OnlyANewWidthLaysTheTextOutAgain) {
  TShownPelk f(400, 300, kTall);
  std::vector<int> builds;
  // Hooked up after the document was opened, so the first layout is not in the list.
  f.pelk.OnDocumentChanged() = [&](int Kind) { builds.push_back(Kind); };
  f.pelk.Resize();  // same size
  EXPECT_TRUE(builds.empty());
  f.pelk.SetBounds(0, 0, 400, 250);  // only higher or lower: the view is fitted, the text stays
  EXPECT_TRUE(builds.empty());
  // The page follows the new height although no layout was reported.
  EXPECT_EQ(f.pelk.VertScrollBar().PageSize(), 250);
  f.pelk.SetBounds(0, 0, 300, 250);
  // One single layout, of kind 0, for the narrower view.
  EXPECT_EQ(builds, std::vector<int>{0});
  EXPECT_EQ(f.pelk.PaintBox().Width, 300 - f.pelk.Kernel->VertScrollBarSize);
}

TEST(Pelk, CaretSelectionAndHighlightSettersTakeOwnershipAndKeepTheOther) {
  TShownPelk f;
  // Makes a new range each time, because every setter below takes over the object it is given.
  auto range = [&] {
    auto sel = std::make_unique<TUSelection>();
    sel->UDocument = f.pelk.UDocument();
    sel->Kind = cuSelection_Range;
    sel->StartFragment = sel->EndFragment = f.Run(0, 0);
    return sel;
  };
  f.pelk.SetUSelection(range());
  auto second = range();
  // The raw pointer is kept because the unique_ptr is empty after the move. Comparing addresses
  // shows that the view holds this very object.
  TUSelection* secondRaw = second.get();
  f.pelk.SetUSelection(std::move(second));  // the first is freed (the leak checker watches)
  EXPECT_EQ(f.pelk.USelection(), secondRaw);
  auto caret = std::make_unique<TUCursorPos>();
  caret->UDocument = f.pelk.UDocument();
  caret->Kind = cuCursorPos_Text;
  caret->Fragment = f.Run(1, 0);
  TUCursorPos* caretRaw = caret.get();
  f.pelk.SetUCursorPos(std::move(caret));
  EXPECT_EQ(f.pelk.UCursorPos(), caretRaw);
  EXPECT_EQ(f.pelk.USelection(), secondRaw) << "the selection stays beside the caret";

  // The view takes the list, the list owns its highlights and each highlight owns its selection,
  // so replacing the list releases all of them.
  auto list = std::make_unique<std::vector<std::unique_ptr<TUHighlight>>>();
  list->push_back(std::make_unique<TUHighlight>());
  list->back()->Selection = range();
  auto* listRaw = list.get();
  f.pelk.SetHightlights(std::move(list));
  EXPECT_EQ(f.pelk.Highlights(), listRaw);
  f.pelk.SetHightlights(std::make_unique<std::vector<std::unique_ptr<TUHighlight>>>());
  EXPECT_TRUE(f.pelk.Highlights()->empty());
  f.pelk.UpdateVisuals();
  // Read before the call. The selection still set is the second range, which lies in paragraph 0,
  // so this is the ID expected back.
  const std::string id = f.Para(0)->ID;
  EXPECT_EQ(f.pelk.CloseLocal(), id);  // the selection given is the kernel's own
}

// ---------------------------------------------------------------------------------------------------------------
// Wheel and keys

TEST(Pelk, WheelMovesFiftyPixelsANotchAndWithShiftToTheEnds) {
  // A notch moves 50 pixels, so 100 becomes 150 and two notches give 200, and both ends cut the
  // move short. With Shift even one notch goes all the way. A horizontal delta counts only with
  // Shift, since some platforms turn the wheel that way then.
  const struct {
    const char* name;
    int start;
    QPoint angle;
    Qt::KeyboardModifiers mods;
    int want;
  } rows[] = {
      {"down", 100, {0, -120}, Qt::NoModifier, 150},
      {"two notches down", 100, {0, -240}, Qt::NoModifier, 200},
      {"down near the end", kEnd - 20, {0, -120}, Qt::NoModifier, kEnd},
      {"up", 100, {0, 120}, Qt::NoModifier, 50},
      {"up near the top", 20, {0, 120}, Qt::NoModifier, 0},
      {"down with Shift", 100, {0, -120}, Qt::ShiftModifier, kEnd},
      {"up with Shift", 300, {0, 120}, Qt::ShiftModifier, 0},
      {"Shift turned into a horizontal delta", 100, {-120, 0}, Qt::ShiftModifier, kEnd},
      {"horizontal delta without Shift", 100, {-120, 0}, Qt::NoModifier, 100},
      {"half a notch", 100, {0, -60}, Qt::NoModifier, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TShownPelk f(400, 300, kTall);
    TPelkQtScrollBar& bar = f.pelk.VertScrollBar();
    // Turns the table's end-relative numbers into positions. kEnd - 20 is -100020, below half of
    // kEnd, so it becomes MaxPosition() - 20. An ordinary 100 stays as it is.
    const auto at = [&](int v) { return v < kEnd / 2 ? bar.MaxPosition() + (v - kEnd) : v; };
    bar.SetPosition(at(row.start));
    bar.Changed();
    SendWheel(f.pelk, row.angle, row.mods);
    // The position lives in three places, the engine's bar, the Qt widget and the document's
    // offset, and all three have to agree.
    EXPECT_EQ(bar.Position(), at(row.want));
    EXPECT_EQ(bar.Widget->value(), at(row.want));
    EXPECT_EQ(f.pelk.Kernel->VDocument->YPos, at(row.want));
  }
  // Two half notches make one.
  TShownPelk f(400, 300, kTall);
  // The first 60 is kept and not dropped: together with the second it makes 120, one notch, and
  // the view moves by 50.
  SendWheel(f.pelk, {0, -60});
  SendWheel(f.pelk, {0, -60});
  EXPECT_EQ(f.pelk.VertScrollBar().Position(), 50);
  // A disabled bar (the content fits) does not move.
  TShownPelk fits(400, 300);
  ASSERT_FALSE(fits.pelk.VertScrollBar().Enabled);
  SendWheel(fits.pelk, {0, -120});
  EXPECT_EQ(fits.pelk.VertScrollBar().Position(), 0);
  EXPECT_EQ(fits.pelk.Kernel->VDocument->YPos, 0);
}

TEST(Pelk, QtKeysReachTheViewAsVirtualKeysWithTheShiftState) {
  using namespace platform;
  TShownPelk f;
  std::vector<std::pair<TKeyWord, TShiftState>> seen;
  // Processed marks the key as dealt with. The recorded key and shift state are thus checked
  // without the reader keys also scrolling the view.
  f.pelk.OnProcessKeyDown = [&](TPelkSender Sender, TKeyWord Key, TShiftState Shift, bool& Processed) {
    EXPECT_EQ(Sender, &f.pelk);
    seen.emplace_back(Key, Shift);
    Processed = true;
  };
  // Return and the keypad's Enter arrive as the same key, and the keypad flag has no counterpart
  // in the shift state, so that row expects an empty set.
  const struct {
    int qt;
    Qt::KeyboardModifiers mods;
    TKeyWord vk;
    TShiftState shift;
  } rows[] = {
      {Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR, {}},
      {Qt::Key_PageDown, Qt::ControlModifier, VK_NEXT, {ssCtrl}},
      {Qt::Key_Home, Qt::NoModifier, VK_HOME, {}},
      {Qt::Key_End, Qt::ShiftModifier, VK_END, {ssShift}},
      {Qt::Key_Left, Qt::NoModifier, VK_LEFT, {}},
      {Qt::Key_Up, Qt::NoModifier, VK_UP, {}},
      {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, VK_RIGHT, {ssShift, ssCtrl}},
      {Qt::Key_Down, Qt::NoModifier, VK_DOWN, {}},
      {Qt::Key_Space, Qt::NoModifier, VK_SPACE, {}},
      {Qt::Key_Tab, Qt::NoModifier, VK_TAB, {}},
      {Qt::Key_Tab, Qt::ControlModifier, VK_TAB, {ssCtrl}},
      {Qt::Key_Return, Qt::NoModifier, VK_RETURN, {}},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN, {}},
      {Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, VK_BACK,
       {ssShift, ssAlt, ssCtrl}},
      {Qt::Key_Delete, Qt::ShiftModifier, VK_DELETE, {ssShift}},
      {Qt::Key_Insert, Qt::ControlModifier, VK_INSERT, {ssCtrl}},
      {Qt::Key_F9, Qt::NoModifier, VK_Fn(9), {}},
      {Qt::Key_F10, Qt::ShiftModifier, VK_F10, {ssShift}},
      {Qt::Key_Menu, Qt::NoModifier, VK_APPS, {}},
      {Qt::Key_A, Qt::ControlModifier, VK_Letter('A'), {ssCtrl}},
      {Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, VK_Letter('V'), {ssShift, ssCtrl}},
      {Qt::Key_0, Qt::ControlModifier, VK_Digit(0), {ssCtrl}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.qt);
    seen.clear();
    SendKey(f.pelk, row.qt, row.mods);
    // SendKey also sends the release, so one entry means that only the press reaches this handler.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, row.vk);
    EXPECT_EQ(seen[0].second, row.shift);
  }
}

TEST(Pelk, TabStaysInTheControl) {
  QWidget window;
  auto* pelk = new TPelk(&window);
  // A second control that could take the focus. Without it Tab would have nowhere to go, and
  // staying put would show nothing.
  auto* edit = new QLineEdit(&window);
  edit->move(0, 220);
  window.show();
  QApplication::setActiveWindow(&window);
  pelk->setFocus();
  if (!pelk->hasFocus()) GTEST_SKIP() << "the platform gives no keyboard focus";
  SendKey(*pelk, Qt::Key_Tab);
  EXPECT_TRUE(pelk->hasFocus());
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the way back is tried separately.
  SendKey(*pelk, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(pelk->hasFocus());
}

TEST(Pelk, ReaderKeysScrollByTheirAmounts) {
  using namespace platform;
  // Content 1000 x 1000 pixels in a 400 x 300 view: both bars; the vertical page is the paint box height.
  const struct {
    const char* name;
    int qt;
    Qt::KeyboardModifiers mods;
    int startH, startV, wantH, wantV;
  } rows[] = {
      {"PgDn", Qt::Key_PageDown, Qt::NoModifier, 0, 100, 0, -1},  // -1: start + page
      {"PgDn near the end", Qt::Key_PageDown, Qt::NoModifier, 0, 690, 0, -2},  // -2: the last position
      {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, 0, 100, 0, -2},
      {"PgUp", Qt::Key_PageUp, Qt::NoModifier, 0, 100, 0, 0},
      {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, 0, 500, 0, 0},
      {"Down", Qt::Key_Down, Qt::NoModifier, 0, 100, 0, -3},  // -3: start + small change
      {"Up", Qt::Key_Up, Qt::NoModifier, 0, 100, 0, -4},      // -4: start - small change
      {"End", Qt::Key_End, Qt::NoModifier, 50, 0, -2, 0},
      {"Home", Qt::Key_Home, Qt::NoModifier, 250, 0, 0, 0},
      {"Right", Qt::Key_Right, Qt::NoModifier, 50, 0, -3, 0},
      {"Left", Qt::Key_Left, Qt::NoModifier, 50, 0, -4, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TShownPelk f(400, 300, kTall);
    f.MakeWide(1000);
    TPelkScrollBar& h = f.pelk.HorzScrollBar();
    TPelkScrollBar& v = f.pelk.VertScrollBar();
    ASSERT_TRUE(h.Enabled && v.Enabled);
    h.SetPosition(row.startH);
    v.SetPosition(row.startV);
    // Reads the step and page from the live bars, and cuts the result at the ends as the view
    // must. With a small change of 10, Down from 100 wants 110 and Up wants 90.
    const auto resolve = [](int want, int start, const TPelkScrollBar& bar) {
      switch (want) {
        case -1: return std::min(start + bar.LargeChange, bar.MaxPosition());
        case -2: return bar.MaxPosition();
        case -3: return start + bar.SmallChange;
        case -4: return std::max(0, start - bar.SmallChange);
        default: return want;
      }
    };
    // Worked out before the key is sent, from the row's start values, so the key's effect cannot
    // slip into the expectation.
    const int wantH = resolve(row.wantH, row.startH, h), wantV = resolve(row.wantV, row.startV, v);
    SendKey(f.pelk, row.qt, row.mods);
    EXPECT_EQ(h.Position(), wantH);
    EXPECT_EQ(v.Position(), wantV);
    EXPECT_EQ(f.pelk.Kernel->VDocument->YPos, wantV);
    EXPECT_EQ(f.pelk.VertScrollBar().Widget->value(), wantV);
  }
  // The amounts themselves: a page is the view height, a step a thirtieth of it.
  TShownPelk f(400, 300, kTall);
  // There is no horizontal bar here, so the page is the full 300 and the step is 300 / 30 = 10.
  EXPECT_EQ(f.pelk.VertScrollBar().LargeChange, 300);
  EXPECT_EQ(f.pelk.VertScrollBar().SmallChange, 10);
}

// ---------------------------------------------------------------------------------------------------------------
// Read-only mouse

TEST(PelkMouse, LinkReleasedWithinTheCaptureWidthOpensOneDraggedFurtherStartsALinkDrag) {
  // The capture width is 3 and the rows fit a straight-line distance. (2, 2) is about 2.8 away and
  // still opens the link, while (3, 3) is about 4.2 away and drags, although neither of its parts
  // is over 3.
  const struct {
    QPoint by;
    bool opens;
  } rows[] = {{{0, 0}, true}, {{3, 0}, true}, {{0, -3}, true}, {{2, 2}, true}, {{4, 0}, false}, {{0, 4}, false},
              {{3, 3}, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.by.x() * 100 + row.by.y());
    TShownPelk f;
    std::vector<std::string> opened;
    f.pelk.OnWishToOpenPara() = [&](TPelkSender Sender, const std::string& Link) {
      EXPECT_EQ(Sender, f.pelk.Kernel.get());
      opened.push_back(Link);
    };
    std::vector<std::string> dragged;
    std::unique_ptr<QMimeData> last;
    // Receives the finished drag data in place of running a drag. The link is read before the data
    // is moved into last, which keeps it alive for the drop further down.
    f.pelk.LinkDragRunner = [&](std::unique_ptr<QMimeData> Data) {
      EXPECT_TRUE(Data->hasFormat(PelkDragLinkMimeType));
      dragged.push_back(Data->data(PelkDragLinkMimeType).toStdString());
      last = std::move(Data);
    };
    const QPoint at = f.Middle(1, 1);
    f.Press(at);
    // The press alone does not decide: both outcomes start in this state, and the distance moved
    // settles which one follows.
    EXPECT_EQ(f.pelk.Kernel->MouseState, pkMouse_DragLinks);
    f.Move(at + row.by);
    f.Release(at + row.by);
    EXPECT_EQ(f.pelk.Kernel->MouseState, pkMouse_None);
    EXPECT_EQ(opened, row.opens ? std::vector<std::string>{kLink} : std::vector<std::string>{});
    EXPECT_EQ(dragged, row.opens ? std::vector<std::string>{} : std::vector<std::string>{kLink});
    if (row.opens) continue;
    // Another view of this process receives the drag object itself as the source of the drop.
    const auto* link = static_cast<const TPelkDragLink*>(platform::DragSourceOf(last.get()));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Link, kLink);
    TShownPelk target;
    const void* arrived = nullptr;
    // Accept set to 0 declines the drop. Only the source pointer matters here.
    target.pelk.OnDragArrived() = [&](TPelkSender, void* Source, int& Accept) {
      arrived = Source;
      Accept = 0;
    };
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, last.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.pelk.PaintBox().Widget, &enter);
    // The same address, so the second view sees the object itself and not something rebuilt from
    // the mime data.
    EXPECT_EQ(arrived, link);
  }
}

TEST(PelkMouse, ShiftOnALinkPansInstead) {
  TShownPelk f;
  std::vector<std::string> opened;
  f.pelk.OnWishToOpenPara() = [&](TPelkSender, const std::string& Link) { opened.push_back(Link); };
  // Same place as the link tests, only with Shift held: the press starts a pan at once and the
  // link is not opened on release.
  f.Press(f.Middle(1, 1), Qt::ShiftModifier);
  EXPECT_EQ(f.pelk.Kernel->MouseState, pkMouse_DragDocument);
  f.Release(f.Middle(1, 1));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(f.pelk.Kernel->MouseState, pkMouse_None);
}

TEST(PelkMouse, HoverOverAndOutOfLinksAndRevisions) {
  TShownPelk f;
  std::vector<std::string> events;
  // Code 0 stands for a link, with its target as the value, and code 1 for a revision, with its
  // mark.
  f.pelk.OnTargetMouseOver() = [&](TPelkSender Sender, std::uint8_t Code, const std::string& Value) {
    EXPECT_EQ(Sender, f.pelk.Kernel.get());
    events.push_back("over " + std::to_string(Code) + " " + Value);
  };
  f.pelk.OnTargetMouseOut() = [&](TPelkSender, std::uint8_t Code, const std::string& Value) {
    events.push_back("out " + std::to_string(Code) + " " + Value);
  };
  f.Move(f.Middle(0, 0));  // the heading: nothing
  f.Move(f.Middle(1, 1));  // the link
  f.Move(f.Middle(1, 1) + QPoint(1, 0));  // still the link: nothing new
  // Leaving the run is enough to end the hover, even though the mouse stays on the same line.
  f.Move(f.Middle(1, 0));  // plain text of the same line
  f.Move(f.Middle(2, 0));  // the revised paragraph
  f.Move(f.Middle(3, 0));  // the field paragraph
  // Each "over" is followed by its "out" before the next target is reported. The heading and the
  // field add nothing.
  const std::vector<std::string> want = {"over 0 " + std::string(kLink), "out 0 " + std::string(kLink), "over 1 R2",
                                         "out 1 R2"};
  EXPECT_EQ(events, want);
}

TEST(PelkMouse, ReadOnlyCursorsOverLinksElsewhereAndWhilePanning) {
  TShownPelk f;
  // A lambda, so every check reads the cursor anew after the last move.
  const auto cursor = [&] { return f.pelk.PaintBox().Cursor; };
  f.Move(f.Middle(1, 1));
  EXPECT_EQ(cursor(), crLinkCursor);
  // The engine's cursor number and the shape Qt shows are separate values, so both are looked at.
  EXPECT_EQ(f.Paint()->cursor().shape(), Qt::PointingHandCursor);
  f.Move(f.Middle(0, 0));
  EXPECT_EQ(cursor(), crGrabCursor);
  f.Move(QPoint(390, 290));  // beside everything
  EXPECT_EQ(cursor(), crGrabCursor);
  f.Press(QPoint(390, 290));
  EXPECT_EQ(cursor(), crGrabbingCursor);
  f.Move(QPoint(390, 280));
  EXPECT_EQ(cursor(), crGrabbingCursor);
  EXPECT_EQ(f.Paint()->cursor().shape(), Qt::ClosedHandCursor);
  f.Release(QPoint(390, 280));
  // Only the end of the grabbing hand is required. Which hover cursor follows depends on what lies
  // under the mouse.
  EXPECT_NE(cursor(), crGrabbingCursor);  // the hover cursor where the mouse now is
}

TEST(PelkMouse, WithReadOnlySelectionTheSpaceKeyHeldMakesTheLeftButtonPan) {
  TShownPelk f(400, 300, kTall);
  f.pelk.SetReadOnlySelection(true);
  TPelkKernel& k = *f.pelk.Kernel;
  const QPoint text = f.Middle(0, 0);
  f.Move(text);
  // With selection allowed, plain text shows the text cursor instead of the grab hand, while links
  // keep theirs.
  EXPECT_EQ(f.pelk.PaintBox().Cursor, crIBeam);
  f.Move(f.Middle(1, 1));
  EXPECT_EQ(f.pelk.PaintBox().Cursor, crLinkCursor);
  // A press on text does not pan.
  f.Press(text);
  EXPECT_NE(k.MouseState, pkMouse_DragDocument);
  f.Release(text);

  // Sent by itself, because SendKey would let the key go at once and SpaceDrag lasts only while it
  // is down.
  QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(&f.pelk, &spaceDown);
  EXPECT_TRUE(k.SpaceDrag);
  // A small move, so the view chooses its cursor again now that Space is held.
  f.Move(text + QPoint(2, 0));
  EXPECT_EQ(f.pelk.PaintBox().Cursor, crGrabCursor);
  f.pelk.VertScrollBar().SetPosition(100);
  f.Press(text);
  EXPECT_EQ(k.MouseState, pkMouse_DragDocument);
  f.Move(text + QPoint(0, 40));
  // Dragging the page 40 pixels down shows what lies above, so the position falls from 100 to 60
  // at scale 1.
  EXPECT_EQ(f.pelk.VertScrollBar().Position(), 60);
  f.Release(text + QPoint(0, 40));
  EXPECT_EQ(k.MouseState, pkMouse_None);
  QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(&f.pelk, &spaceUp);
  EXPECT_FALSE(k.SpaceDrag);
  // Back to text selection: a press on text no longer pans.
  f.Press(text);
  EXPECT_NE(k.MouseState, pkMouse_DragDocument);
  f.Release(text);
}

TEST(PelkMouse, PanningMovesByTheMouseDistanceDividedByTheZoom) {
  // The bars start at 200 and 100, and each moves against the mouse by Trunc(distance / zoom +
  // 0.5). For 100 down at zoom 2 that is Trunc(50.5) = 50, so 200 becomes 150. For -100 it is
  // Trunc(-49.5) = -49, so 200 becomes 249.
  const struct {
    double scale;
    QPoint by;
    int wantV, wantH;
  } rows[] = {
      {2.0, {0, 100}, 150, 100},   // 100 px down at zoom 2: 50 up in the document
      {2.0, {0, -100}, 249, 100},  // Trunc(-50 + 0.5): the literal rounding gives 49
      {1.0, {0, 30}, 170, 100},
      {2.0, {-60, 0}, 200, 129},  // Trunc(-30 + 0.5) again
      {2.0, {0, 5000}, 0, 100},  // cut at the first position
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scale * 10000 + row.by.y());
    TShownPelk f(400, 300, kTall, row.scale);
    f.MakeWide(1000);
    TPelkQtScrollBar& v = f.pelk.VertScrollBar();
    TPelkQtScrollBar& h = f.pelk.HorzScrollBar();
    // Both bars start away from their first position, so a pan in either direction has room to
    // show.
    v.SetPosition(200);
    h.SetPosition(100);
    int scrolls = 0;
    f.pelk.OnScroll() = [&] { ++scrolls; };
    const QPoint start(200, 150);
    f.Press(start);
    f.Move(start + row.by);
    EXPECT_EQ(v.Position(), row.wantV);
    EXPECT_EQ(h.Position(), row.wantH);
    // The bar counts zoomed pixels and the document its own units, so position 150 at zoom 2 is
    // offset 75.
    EXPECT_DOUBLE_EQ(f.pelk.Kernel->VDocument->YPos, row.wantV / row.scale);
    EXPECT_EQ(v.Widget->value(), row.wantV);
    // One mouse move reports one scroll, although there are two bars it could have moved.
    EXPECT_EQ(scrolls, 1);
    f.Release(start + row.by);
    EXPECT_EQ(f.pelk.Kernel->MouseState, pkMouse_None);
    // After the release the mouse no longer pans.
    f.Move(start);
    EXPECT_EQ(v.Position(), row.wantV);
  }
}

TEST(PelkMouse, FieldHintAtZoomTwoGetsTheFieldsLowerEdgeAndClosesOnFocusLoss) {
  TShownPelk f(400, 300, 0, 2.0);
  std::vector<std::string> asked;
  int hintX = -1, hintY = -1;
  f.pelk.OnGetFieldHint() = [&](const std::string& Source, const std::string& SourceType, int X, int Y,
                                std::string& Text) {
    asked.push_back(Source + "/" + SourceType);
    hintX = X;
    hintY = Y;
    Text = "Part P-1234: pump housing";
  };
  TPelkKernel& k = *f.pelk.Kernel;
  // Over plain text nothing is pending.
  f.Move(f.Middle(3, 0));
  // The hint waits only over a run with a source. "Part " on the same line starts no timer.
  EXPECT_FALSE(k.HintTimer.isActive());
  const QPoint at = f.Middle(3, 1);
  f.Move(at);
  EXPECT_TRUE(k.HintTimer.isActive());
  EXPECT_EQ(k.HintTimer.interval(), 400);
  EXPECT_EQ(k.HintSource, "SRC-7");
  TVBlock* block = f.Run(3, 1)->VBlocks->front();
  // A block's Y is relative to its parent. Starting from the block's own height and adding the Y
  // of every block up to the root gives the lower edge in the document.
  double lowerEdge = block->Height;  // document units, the view at the top
  for (const TVBlock* b = block; b; b = b->Parent) lowerEdge += b->Y;
  // The timer itself asks, about 400 ms later.
  QElapsedTimer waited;
  waited.start();
  while (asked.empty() && waited.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // The limit sits below 400 because the watch starts a little after the hover and a timer may
  // fire slightly early.
  EXPECT_GE(waited.elapsed(), 350);
  EXPECT_EQ(asked, std::vector<std::string>{"SRC-7/part"});
  EXPECT_EQ(hintX, at.x());
  // Document units times the zoom of 2 give view pixels, and nothing is scrolled, so no offset
  // comes off.
  EXPECT_EQ(hintY, static_cast<int>(std::nearbyint(2 * lowerEdge)));
  // The timer asks once and stops. It does not go on while the hint is showing.
  EXPECT_FALSE(k.HintTimer.isActive());
  ASSERT_TRUE(k.HintForm);
  EXPECT_TRUE(k.HintForm->isVisible());
  EXPECT_EQ(k.HintForm->HintText(), "Part P-1234: pump housing");
  // Moving within the field keeps the hint.
  f.Move(at + QPoint(1, 0));
  EXPECT_TRUE(k.HintForm);
  // Losing the focus closes it.
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(&f.pelk, &out);
  EXPECT_FALSE(k.HintForm);
  EXPECT_TRUE(k.HintSource.empty());
  // An empty answer shows nothing.
  f.Move(f.Middle(0, 0));
  // Visited the heading first so that the next move enters the field afresh. This handler leaves
  // Text empty.
  f.pelk.OnGetFieldHint() = [](const std::string&, const std::string&, int, int, std::string&) {};
  f.Move(at);
  // The tick is called directly here, since the waiting itself was checked above.
  k.HintTimerTick();
  EXPECT_FALSE(k.HintForm);
}

TEST(PelkHint, HintWindowIsKeptOnTheScreen) {
  pelk_test::TKernelFixture f;
  // The screen size comes from the fixture's panel, so the result does not depend on the monitor
  // the test runs on.
  f.panel.ScreenWidth = 1024;
  f.panel.ScreenHeight = 768;
  // The window's size depends on the font, so a second window with the same text is measured
  // instead of writing numbers down.
  THintForm probe;
  probe.SetHintText("hint text");
  const int w = probe.width(), h = probe.height();
  // The window is centred at screenX + x, then pushed back inside. In the first row the centre is
  // 100 + 200 = 300 and the top 50 + 30 = 80. In the second the centre would be 1200, past the
  // 1024 wide screen, so the right edges are made to meet. In the last the top of 760 leaves only
  // 8 pixels, so it becomes 768 - h.
  const struct {
    const char* name;
    int screenX, screenY, x, y, wantLeft, wantTop;
  } rows[] = {
      {"centred below the point", 100, 50, 200, 30, 100 + 200 - w / 2, 80},
      {"against the right edge", 1000, 50, 200, 30, 1024 - w, 80},
      {"against the left edge", 0, 50, 2, 30, 0, 80},
      {"against the bottom", 100, 700, 200, 60, 100 + 200 - w / 2, 768 - h},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    f.panel.ScreenX = row.screenX;
    f.panel.ScreenY = row.screenY;
    // The hint is not closed between rows, so each call also has to move to a new place while a
    // hint is already showing.
    f.k.HintEnable(row.x, row.y, "hint text");
    ASSERT_TRUE(f.k.HintForm);
    EXPECT_EQ(f.k.HintForm->pos(), QPoint(row.wantLeft, row.wantTop));
    EXPECT_TRUE(f.k.HintForm->isVisible());
  }
  f.k.HintDisable();
  EXPECT_FALSE(f.k.HintForm);
}

// ---------------------------------------------------------------------------------------------------------------
// Activating attachments and pictures

struct TFilesFixture {
  // The folders come first and so are removed last, after the kernel that works with the files in
  // them. The services likewise outlive the kernel.
  platform::TTempFolder folder{"pelk-files"};
  platform::TTempFolder elsewhere{"pelk-elsewhere"};
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scopedDialogs{dialogs};
  platform::TRecordingShellService shell;
  platform::TScopedShellService scopedShell{shell};
  pelk_test::TKernelFixture k;

  TFilesFixture() {
    std::ofstream(folder / "manual.pdf") << "%PDF-1.4\n";
    std::ofstream(folder / "photo.png") << "png";
    std::ofstream(folder / "setup.exe") << "MZ";
    std::ofstream(folder / "run.sh") << "#!/bin/sh\necho hi\n";
    std::ofstream(elsewhere / "other.pdf") << "%PDF-1.4\n";
    // The folder given to the document is the base for the relative names below.
    auto doc = NewDocument(folder.Text());
    KelmBuilder b(doc.get());
    TUParagraph* p = b.Paragraph(doc.get(), {"files"});
    // The order of these calls sets the numbers the tests use: attachments 0 manual.pdf, 1
    // setup.exe, 2 run.sh, 3 the absolute path elsewhere, 4 the path that climbs out of the
    // folder. The image is counted separately.
    b.Media<TUAttach>(p, "manual.pdf");
    b.Media<TUAttach>(p, "setup.exe");
    b.Media<TUAttach>(p, "run.sh");
    TUAttach* outside = b.Media<TUAttach>(p, (elsewhere / "other.pdf").string());
    outside->File->AbsPath = true;
    b.Media<TUAttach>(p, "..\\pelk-elsewhere-x\\other.pdf");
    b.Media<TUImage>(p, "photo.png");
    k.k.Open(std::move(doc), "", true, "");
  }
  template <class T>
  T* Block(int n) {
    // Counts only objects of type T: seen++ runs after the cast has succeeded, so n = 0 gives the
    // first T however many others stand before it. Too large an n gives null.
    int seen = 0;
    for (TUObject* obj : k.k.UDocument->Children())
      if (auto* t = dynamic_cast<T*>(obj); t && seen++ == n) return t;
    return nullptr;
  }
};

TEST(PelkFiles, AttachmentWithoutAHandlerGoesToTheGuardedShell) {
  // Only the document inside the folder reaches the shell. The program, the script and the two
  // files outside the folder are each refused with one message.
  const struct {
    int block;
    bool opened;
  } rows[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.block);
    TFilesFixture f;
    TUAttach* attach = f.Block<TUAttach>(row.block);
    ASSERT_TRUE(attach);
    f.k.k.PopupActivateAttach(nullptr, attach);
    if (row.opened) {
      ASSERT_EQ(f.shell.Opened.size(), 1u);
      // Compared as a canonical path, since the temporary folder may itself be reached through a
      // symbolic link.
      EXPECT_EQ(f.shell.Opened[0], std::filesystem::canonical(f.folder / "manual.pdf"));
      EXPECT_TRUE(f.dialogs.Messages.empty());
    } else {
      EXPECT_TRUE(f.shell.Opened.empty());
      EXPECT_EQ(f.dialogs.Messages.size(), 1u) << "a refusal is told";
    }
  }
}

TEST(PelkFiles, HandlerThatProcessesTheFileKeepsTheShellOut) {
  for (bool processed : {true, false}) {
    SCOPED_TRACE(processed);
    TFilesFixture f;
    std::vector<std::string> attachAsked, imageAsked;
    f.k.k.OnWishToOpenAttach = [&](TPelkSender Sender, const std::string& Name, bool& Processed) {
      EXPECT_EQ(Sender, &f.k.k);
      attachAsked.push_back(Name);
      Processed = processed;
    };
    f.k.k.OnWishToOpenImage = [&](TPelkSender, const std::string& Name, bool& Processed) {
      imageAsked.push_back(Name);
      Processed = processed;
    };
    f.k.k.PopupActivateAttach(nullptr, f.Block<TUAttach>(0));
    f.k.k.PopupActivateImage(nullptr, f.Block<TUImage>(0));
    // The handler gets the full name, the document's folder and the file joined with a backslash,
    // whichever platform this runs on.
    EXPECT_EQ(attachAsked, std::vector<std::string>{f.folder.Text() + "\\manual.pdf"});
    EXPECT_EQ(imageAsked, std::vector<std::string>{f.folder.Text() + "\\photo.png"});
    // An unprocessed file goes on to the shell, one for the attachment and one for the image, so
    // two in all. A processed one does not go there.
    EXPECT_EQ(f.shell.Opened.size(), processed ? 0u : 2u);
    EXPECT_TRUE(f.dialogs.Messages.empty());
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------
// A picture of the component showing a document, for a person to look at.

TEST(PelkScreenshot, HeadingsTablePictureLinkAndRevisionBar) {
  platform::TTempFolder folder{"pelk-shot"};
  {
    QImage picture(120, 70, QImage::Format_RGB32);
    picture.fill(QColor(230, 240, 255));
    QPainter p(&picture);
    p.setPen(QPen(QColor(30, 60, 150), 3));
    p.drawEllipse(QRect(20, 10, 50, 50));
    p.drawLine(70, 35, 110, 35);
    // The painter has to finish before the image is saved, which is why it is ended here and not
    // left to its destructor.
    p.end();
    picture.save(platform::PathToQString(folder / "pump.png"));
  }
  auto doc = NewDocument(folder.Text());
  KelmBuilder b(doc.get());
  RunStyle h1;
  h1.Size = 26;
  h1.Bold = true;
  RunStyle h2;
  h2.Size = 19;
  h2.Bold = true;
  TUParagraph* title = b.Paragraph(doc.get(), {}, false);
  b.Run(title, "Fuel pump - removal", h1);
  b.EndRun(title);
  TUParagraph* intro = b.Paragraph(doc.get(), {}, false);
  b.Run(intro, "Before you start, read the safety notes in ");
  RunStyle link;
  link.Link = kLink;
  link.Underline = true;
  link.Color = CreateTUColor(0, 0, 255);
  b.Run(intro, "the general data module", link);
  b.Run(intro, ". Keep the work area clean.");
  b.EndRun(intro);
  TUParagraph* changed = b.Paragraph(doc.get(), {"The pump is held by four bolts; torque them to 12 N m when refitting."});
  changed->Revision = "R2";
  TUParagraph* tools = b.Paragraph(doc.get(), {}, false);
  b.Run(tools, "Tools", h2);
  b.EndRun(tools);
  TUParagraph* tablePara = b.Paragraph(doc.get(), {}, false);
  // The first inner list is the heading row. The cells get their spans and borders in the loop
  // below.
  TUTable* table = b.Table(tablePara, {{"Item", "Tool", "Qty"}, {"1", "Socket wrench 10 mm", "1"},
                                       {"2", "Torque wrench", "1"}});
  for (TURow* row : table->Rows)
    for (TUCell* cell : row->Cells) {
      cell->ColSpan = cell->RowSpan = 1;
      // Width, style and colour are set on every side of every cell, so the picture shows a full
      // grid whichever neighbour draws a shared line.
      for (TUSideType side : {cuSide_Top, cuSide_Bottom, cuSide_Left, cuSide_Right}) {
        cell->BorderWidth[side] = 1;
        cell->BorderStyle[side] = cuBorder_Solid;
        cell->BorderColor[side] = CreateTUColor(0, 0, 0);
      }
    }
  b.EndRun(tablePara);
  TUParagraph* figure = b.Paragraph(doc.get(), {}, false);
  b.Media<TUImage>(figure, "pump.png");
  b.EndRun(figure);
  b.Paragraph(doc.get(), {"Figure 1 Fuel pump"});

  // Declared after doc and therefore destroyed before it.
  TPelk pelk;
  pelk.SetBounds(0, 0, 520, 420);
  pelk.show();
  // Opened after the view has its size and is shown, so the grab below catches a finished layout.
  pelk.OpenUDocument(doc.get(), "", true, "");
  const QImage shot = pelk.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(520, 420));
  const std::filesystem::path file = pelk_test::Screenshot("pelk_read_only_document");
  ASSERT_TRUE(shot.save(platform::PathToQString(file)));
  // The frame shown is the engine's.
  EXPECT_EQ(pelk.PaintBox().LastFrame.size(), QSize(pelk.PaintBox().Width, pelk.PaintBox().Height));
}

}  // namespace
