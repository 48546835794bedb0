// A shown TPelk driven by real Qt mouse and key events, with the points of laid-out characters and cells and the
// caret and selection written as "ID:index" for the tests.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KelmBuilders.h"
#include "Pelk.h"
#include "Platform_Services.h"
#include "Platform_TestSupport.h"

// A shown 500 x 300 view of: "Hello world" / "Part AAA and BBB." with two fields / two more plain paragraphs; or
// of the document a filler makes.
struct TEditPelk {
  using TFill = std::function<void(TUDocument* Doc, kelm_test::KelmBuilder& B)>;

  // The order of these three members matters: scopedDialogs binds to dialogs as it is built, and
  // destruction runs backwards, so the view goes before the dialog service it may call.
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scopedDialogs{dialogs};
  TPelk pelk;

  explicit TEditPelk(bool ReadOnly = false) : TEditPelk(DefaultText, ReadOnly) {}
  // Fill runs before OpenUDocument, so the view opens a finished document. A test that adds to
  // pelk.UDocument() later has to rebuild the layout itself with BuildVDocument.
  explicit TEditPelk(const TFill& Fill, bool ReadOnly = false) {
    pelk.SetBounds(0, 0, 500, 300);
    pelk.show();
    auto doc = kelm_test::NewDocument();
    kelm_test::KelmBuilder b(doc.get());
    Fill(doc.get(), b);
    pelk.OpenUDocument(doc.get(), "", ReadOnly, "");
  }
  // Tests address these runs by index: in paragraph 1 "AAA" is run 1 and "BBB" is run 3, and in
  // paragraph 0 the end run is run 1. A new run here shifts those numbers.
  static void DefaultText(TUDocument* Doc, kelm_test::KelmBuilder& b) {
    b.Paragraph(Doc, {"Hello world"});
    TUParagraph* fields = b.Paragraph(Doc, {}, false);
    b.Run(fields, "Part ");
    TUChars* a = b.Run(fields, "AAA");
    a->Source = "S-A";
    a->SourceFlags = 3;
    b.Run(fields, " and ");
    TUChars* c = b.Run(fields, "BBB");
    c->Source = "S-B";
    c->SourceFlags = 3;
    b.Run(fields, ".");
    b.EndRun(fields);
    b.Paragraph(Doc, {"Third line of text"});
    b.Paragraph(Doc, {"Fourth line"});
  }

  TPelkKernel& K() { return *pelk.Kernel; }
  // Looks the index up afresh, so after Enter splits paragraph 0, Para(1) is its second half. The
  // cast is unchecked.
  TUParagraph* Para(int i) { return static_cast<TUParagraph*>(pelk.UDocument()->Parts[i]); }
  TUFragment* Run(int para, int run) { return Para(para)->Fragments[run]; }
  QWidget* Paint() { return pelk.PaintBox().Widget; }

  // The pixel edges of character k of a run (from the last render), as the hit test counts them.
  std::pair<int, int> CharEdges(int para, int run, int k) { return CharEdgesOf(Run(para, run), k); }
  // A run may be laid out in several blocks, so the one whose inclusive StartIndex..EndIndex holds
  // k is searched for. With StartIndex 0, EndIndex 2, LastPxX 100, CaretArray {8, 16}, LastPxWidth
  // 24 and scale 1 the edges are 100, 108, 116, 124, and k = 1 gives {108, 116}.
  std::pair<int, int> CharEdgesOf(const TUFragment* F, int k) {
    for (TVBlock* b : *F->VBlocks) {
      auto* t = dynamic_cast<TVText*>(b);
      if (!t || k < t->StartIndex || k > t->EndIndex) continue;
      std::vector<int> edges{t->LastPxX};
      // CaretArray holds unscaled offsets from the block's left, while LastPxX is already in
      // pixels.
      for (double c : t->CaretArray) edges.push_back(t->LastPxX + static_cast<int>(std::lround(c * K().Scale_PPL)));
      edges.push_back(t->LastPxX + t->LastPxWidth);
      const int j = k - t->StartIndex;
      return {edges[j], edges[j + 1]};
    }
    // This failure does not stop the test, which goes on with the edges {0, 0}.
    ADD_FAILURE() << "no laid-out character " << k;
    return {0, 0};
  }
  int MidY(int para, int run) { return MidYOf(Run(para, run)); }
  // Takes the run's first block, so the run must be laid out and the character aimed at should
  // stand in that block's line.
  int MidYOf(const TUFragment* F) {
    TVBlock* b = F->VBlocks->front();
    return b->LastPxY + b->LastPxHeight / 2;
  }
  // One pixel inside the right edge, where a press puts the caret at k + 1; the left half gives k.
  QPoint RightHalfOf(const TUFragment* F, int k) { return {CharEdgesOf(F, k).second - 1, MidYOf(F)}; }
  // Points in the left and right half of character k.
  QPoint LeftHalf(int para, int run, int k) { return {CharEdges(para, run, k).first + 1, MidY(para, run)}; }
  QPoint RightHalf(int para, int run, int k) { return {CharEdges(para, run, k).second - 1, MidY(para, run)}; }

  void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButtons Held, Qt::KeyboardModifiers M = Qt::NoModifier) {
    QMouseEvent e(Type, QPointF(P), Paint()->mapToGlobal(QPointF(P)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, M);
    QApplication::sendEvent(Paint(), &e);
  }
  void Hover(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) { Mouse(QEvent::MouseMove, P, Qt::NoButton, M); }
  void Press(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
    // The pointer arrives with no button held before the press, as with a real mouse.
    Hover(P, M);
    Mouse(QEvent::MouseButtonPress, P, Qt::LeftButton, M);
  }
  void Drag(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) { Mouse(QEvent::MouseMove, P, Qt::LeftButton, M); }
  void Release(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
    // Qt reports the buttons still held after the event, hence none on release.
    Mouse(QEvent::MouseButtonRelease, P, Qt::NoButton, M);
  }
  void Click(QPoint P) {
    Press(P);
    Release(P);
  }
  void Key(int Key, Qt::KeyboardModifiers M = Qt::NoModifier, const QString& Text = {}) {
    QKeyEvent press(QEvent::KeyPress, Key, M, Text);
    QApplication::sendEvent(&pelk, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, M, Text);
    QApplication::sendEvent(&pelk, &release);
  }
  void Type(const QString& Text) {
    // The character travels only as the event's text, with key code 0.
    for (QChar c : Text) Key(0, Qt::NoModifier, QString(c));
  }

  std::string Caret() {
    const TUCursorPos* c = K().UCursorPos.get();
    if (!c || c->Kind == cuCursorPos_None) return "none";
    return c->Fragment->ID + ":" + std::to_string(c->Index);
  }
  // Both ends are inclusive, so one selected character reads "ID:1-ID:1". A cell selection also
  // gives "none".
  std::string Selection() {
    const TUSelection* s = K().USelection.get();
    if (!s || s->Kind != cuSelection_Range) return "none";
    return s->StartFragment->ID + ":" + std::to_string(s->StartIndex) + "-" + s->EndFragment->ID + ":" +
           std::to_string(s->EndIndex);
  }
  std::string At(int para, int run, int index) { return Run(para, run)->ID + ":" + std::to_string(index); }
};

