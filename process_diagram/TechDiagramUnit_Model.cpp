// The diagram's elements: setters, connectors and their vertices, explanations, and the three text forms.
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <string_view>

#include "Kelm_SDK_Edit.h"
#include "MiniPelkUnit.h"
#include "Platform_Errors.h"
#include "Platform_Numbers.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "TechDiagramUnit.h"

using platform::TPoint;

namespace {

// The largest coordinate, size or anchor a form gives, and the most bend points it gives a connector.
constexpr int kMaxFormValue = 10'000'000;
constexpr std::size_t kMaxBendPoints = 10'000;

// Reads a form token by token: a token is the text before the next comma (the rest when no comma follows).
class TFormReader {
 public:
  // The reader holds a view and copies nothing, so the text handed in must outlive the reader and
  // the tokens taken from it.
  explicit TFormReader(std::string_view S) : s_(S) {}
  bool AtEnd() const { return pos_ >= s_.size(); }
  std::string_view Token() {
    // Reading past the end gives empty tokens and does not raise here. A missing word thus falls
    // to its reader's default, while a missing number reaches Number as empty text.
    if (AtEnd()) return {};
    const std::size_t comma = s_.find(',', pos_);
    const std::size_t end = comma == std::string_view::npos ? s_.size() : comma;
    std::string_view t = s_.substr(pos_, end - pos_);
    // The position moves past the comma. With "10,20," it goes from 0 to 3 and then to 6, which is
    // the size, so the closing comma leaves no extra empty token behind.
    pos_ = comma == std::string_view::npos ? s_.size() : comma + 1;
    return t;
  }
  // The next token without taking it.
  std::string_view Peek() const {
    // The copy's position moves and this reader's own stays, so the next Token or Pair returns the
    // same text.
    TFormReader copy = *this;
    return copy.Token();
  }
  int Int() { return Number(Token()); }
  // "a b": the two numbers split at the first blank; raises when either is no integer.
  TPoint Pair() { return SplitPair(Token()); }
  static TPoint SplitPair(std::string_view t) {
    // Only the first blank splits: "50 100" gives 50 and 100, and a further blank would stay in
    // the second number's text.
    const std::size_t blank = t.find(' ');
    if (blank == std::string_view::npos) {
      // Before a missing blank stands nothing: the first number reads as empty.
      return {Number(std::string_view{}), 0};
    }
    return {Number(t.substr(0, blank)), Number(t.substr(blank + 1))};
  }
  // A decimal integer within the diagram's range (so that scaled values stay within int).
  static int Number(std::string_view t) {
    const int v = platform::StrToInt(t);
    if (v < -kMaxFormValue || v > kMaxFormValue)
      throw platform::EConvertError("'" + std::string(t) + "' is out of the diagram's range");
    return v;
  }
  // Tells a bend point from the style word that follows the bends: "120 80" is a pair, "asRect"
  // has no blank and is not. The range is not tested here, so a pair of too large numbers still
  // counts as one and then raises in Pair instead of being taken for a word.
  static bool IsPair(std::string_view t) {
    const std::size_t blank = t.find(' ');
    int a = 0, b = 0;
    return blank != std::string_view::npos && platform::TryStrToInt(t.substr(0, blank), a) &&
           platform::TryStrToInt(t.substr(blank + 1), b);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

std::string Num(int V) { return std::to_string(V); }
// PairText(50, 100) gives "50 100,". The closing comma is what TFormReader splits at, so pieces
// can be joined without further separators.
std::string PairText(int A, int B) { return Num(A) + " " + Num(B) + ","; }

const char* StyleWord(AreaNoteStyle S) {
  switch (S) {
    case asCircle: return "asCircle,";
    case asClear: return "asClear,";
    case asRect: break;
  }
  // asRect and any value outside the cases share this word. TTkExpl::FromString compares with the
  // same spellings, so both sides must change together.
  return "asRect,";
}

}  // namespace

// ---- Memo ----------------------------------------------------------------------------------------------------------

TTkMemo::TTkMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // WrappedLines subtracts only the frame and the margins from the width. A visible scroll bar
  // would take further room and make its line breaks differ from the memo's.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TTkMemo::SetText(const std::string& Text) { setPlainText(platform::ToQString(Text)); }

// Lays each paragraph out anew with the memo's font and inner width and cuts the text where the
// layout breaks it. Font, size and text must therefore be set before the call, as WriteMemoLines
// does.
std::vector<std::string> TTkMemo::WrappedLines() const {
  std::vector<std::string> lines;
  const double margin = document()->documentMargin();
  // A memo 100 wide with a frame of 1 and a margin of 4 leaves 100 - 2 - 8 = 90. The lower limit
  // of 1 keeps the width positive for a tiny memo.
  const double lineWidth = std::max(1.0, width() - 2.0 * frameWidth() - 2.0 * margin);
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    QTextLayout layout(text, font());
    QTextOption option;
    // Breaks between words where possible, and inside a word that is longer than a whole line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      lines.push_back(platform::FromQString(text.mid(line.textStart(), line.textLength())));
      any = true;
    }
    layout.endLayout();
    // A paragraph without any layout line still counts as an empty one, so the lines below it keep
    // their place.
    if (!any) lines.emplace_back();
  }
  return lines;
}

// ---- Box-like elements ---------------------------------------------------------------------------------------------

std::string TTkObject::ToString() { return Num(Left) + "," + Num(Top) + "," + Num(Width) + "," + Num(Height) + ","; }

void TTkObject::FromString(const std::string& S) {
  TFormReader r(S);
  // The four numbers are read in the order ToString writes them and before any field changes, so a
  // form that raises halfway leaves the element as it was.
  const int l = r.Int(), t = r.Int(), w = r.Int(), h = r.Int();
  Left = l;
  Top = t;
  Width = w;
  Height = h;
}

// Makes this element the diagram's selected one and takes the mark from the element and the
// connector selected before. SelectedObject points here even when Value is false, so a caller that
// wants no selection clears the pointer afterwards, as WrkMouseDown does.
void TTkObject::SetSelected(bool Value) {
  if (!Diagram) {
    Selected = Value;
    return;
  }
  // The old mark goes before the new one is set: when this element is already the selected one,
  // the other order would wipe out Value.
  if (Diagram->SelectedObject) Diagram->SelectedObject->Selected = false;
  if (Diagram->SelectedConnector) Diagram->SelectedConnector->IsSelected = false;
  Diagram->SelectedObject = this;
  Selected = Value;
  Diagram->Refresh();
}

void TTkObject::SetBold(bool Value) {
  Bold = Value;
  if (Diagram) Diagram->Refresh();
}

void TTkTaskBox::SetShowAttr(bool Value) {
  ShowAttr = Value;
  if (Diagram) Diagram->Refresh();
}

TTkExplBeg::TTkExplBeg(platform::TColor AColor, AreaNoteStyle AStyle, TTkDiagram* ADiagram)
    : Style(AStyle), Color(AColor) {
  Diagram = ADiagram;
}

// Stores the text and fits the shape round it. Without a diagram or an active canvas there is
// nothing to measure with, and the old size stays.
void TTkExplBeg::SetText(const std::string& S) {
  Text = S;
  platform::TCanvas* canvas = Diagram ? Diagram->ActiveCanvas : nullptr;
  if (!canvas) return;
  const int saved = canvas->Font.Size;
  // Size 11 is what SetTextFont gives at scale 1, so the measured pixels serve as diagram units
  // whatever the current scale. The canvas is shared, hence the old size is put back.
  canvas->Font.Size = 11;
  const int cx = canvas->TextWidth(Text), cy = canvas->TextHeight(Text);
  canvas->Font.Size = saved;
  if (Style == asCircle) {
    // The diameter is the diagonal of the text, so that its corners stay within the circle: a text
    // of 30 x 40 gives 50, and 52 with the margin. The products are taken in double so that they
    // cannot overflow int.
    const int d = static_cast<int>(std::trunc(std::sqrt(static_cast<double>(cx) * cx + static_cast<double>(cy) * cy)));
    Width = Height = d + 2;
  } else {
    Width = cx + 2;
    Height = cy + 2;
  }
}

TTkExplEnd::TTkExplEnd(platform::TColor AColor, AreaNoteStyle AStyle, TTkDiagram* ADiagram)
    : Style(AStyle), Color(AColor) {
  Diagram = ADiagram;
  Width = 5;
  Height = 5;
}

// ---- Connectors ----------------------------------------------------------------------------------------------------

bool LabelHasCaption(const TTkLabel& Label) {
  // The answer is kept together with the caption it was found for. Painting asks at each draw, and
  // GetPlainString runs again only when the caption has changed.
  if (!Label.Tested || Label.TestedCaption != Label.Caption) {
    const std::string plain = TUEdit::GetPlainString(Label.Caption);
    // A caption whose plain text is a lone line end counts as none, so no label box is drawn for
    // it.
    Label.TestedAnswer = !plain.empty() && plain != "\r\n";
    Label.TestedCaption = Label.Caption;
    Label.Tested = true;
  }
  return Label.TestedAnswer;
}

TTkConnector::TTkConnector(platform::TCanvas* ACanvas) : Canvas(ACanvas) {
  Label = new TTkLabel;
  Label->Width = 50;
  Label->Height = 20;
  Label->CaptionColor = CaptionColor;
  Label->Caption = GetEmptyMiniPelkString();
  Label->BackGroundColor = platform::RGBColor(250, 255, 200);
  Label->Connector = this;
}

TTkConnector::~TTkConnector() {
  if (Label) {
    // A label found in the diagram's list is taken out there and not deleted again here. One that
    // is in no list, or whose connector has no diagram, is deleted directly.
    if (!(Diagram && Diagram->FLabels.Remove(Label))) delete Label;
    Label = nullptr;
  }
}

// Inserts an attached vertex when Obj is given, and a free point at (X, Y) otherwise. An attached
// vertex ignores X and Y: its place comes from the element and the anchors, which are percentages
// of the element's size, with 50 and 50 as the middle.
void TTkConnector::AddVertex(int X, int Y, int Index, TTkObject* Obj) {
  auto v = std::make_unique<TVertex>();
  if (Obj) {
    v->Obj = Obj;
    v->AnchorX = v->AnchorY = 50;
  } else {
    v->X = X;
    v->Y = Y;
  }
  // An index outside the list goes to the nearer end: with two vertices, 5 appends and -1 puts the
  // vertex first.
  const int at = std::clamp(Index, 0, static_cast<int>(Vertices.size()));
  Vertices.insert(Vertices.begin() + at, std::move(v));
}

std::string TTkConnector::GetCaption() const { return Label ? Label->Caption : Caption; }

// The text is kept in both places because GetCaption reads the label's copy while there is a label
// and the connector's own otherwise.
void TTkConnector::SetCaption(const std::string& S) {
  Caption = S;
  if (Label) Label->Caption = S;
}

void TTkConnector::SetCaptionColor(platform::TColor Value) {
  CaptionColor = Value;
  if (Label) Label->CaptionColor = Value;
}

void TTkConnector::SetBold(bool Value) {
  Bold = Value;
  if (Diagram) Diagram->Refresh();
}

// Writes the begin anchor, the end anchor, the label's offset and then the inner vertices, as in
// "50 50,50 50,0 0,120 80,". The ends are written as anchors only, since their place follows from
// their elements. With fewer than two vertices the form is empty.
std::string TTkConnector::ToString() {
  if (Vertices.size() < 2) return {};
  const TVertex& a = *Vertices.front();
  const TVertex& b = *Vertices.back();
  std::string s = PairText(a.AnchorX, a.AnchorY) + PairText(b.AnchorX, b.AnchorY) +
                  PairText(Label ? Label->OffsetX : 0, Label ? Label->OffsetY : 0);
  for (std::size_t i = 1; i + 1 < Vertices.size(); ++i) s += PairText(Vertices[i]->X, Vertices[i]->Y);
  return s;
}

namespace {

struct TConnectorForm {
  TPoint From, To, Offset;
  std::vector<TPoint> Bends;
};

// The three pairs, then bend points while Bend says the next token is one.
template <class BendTest>
TConnectorForm ReadConnectorForm(TFormReader& r, BendTest Bend) {
  TConnectorForm f;
  f.From = r.Pair();
  f.To = r.Pair();
  f.Offset = r.Pair();
  while (!r.AtEnd() && Bend(r.Peek())) {
    // Tested before the point is stored, so exactly kMaxBendPoints points are still accepted. No
    // connector has been changed at this stage.
    if (f.Bends.size() >= kMaxBendPoints) throw platform::EConvertError("too many bend points");
    f.Bends.push_back(r.Pair());
  }
  return f;
}

void ApplyConnectorForm(TTkConnector& C, const TConnectorForm& f) {
  // The lines below take the first and last vertex and erase what lies between, which needs two
  // separate ends.
  if (C.Vertices.size() < 2) throw platform::EConvertError("connector without both ends");
  TVertex& a = *C.Vertices.front();
  TVertex& b = *C.Vertices.back();
  a.AnchorX = f.From.X;
  a.AnchorY = f.From.Y;
  b.AnchorX = f.To.X;
  b.AnchorY = f.To.Y;
  if (C.Label) {
    C.Label->OffsetX = f.Offset.X;
    C.Label->OffsetY = f.Offset.Y;
  }
  // The form's bend points replace the old ones.
  C.Vertices.erase(C.Vertices.begin() + 1, C.Vertices.end() - 1);
  // Bend i goes to index i + 1: the first directly behind the begin vertex, each next one behind
  // the last, and the end vertex stays at the back.
  for (std::size_t i = 0; i < f.Bends.size(); ++i)
    C.AddVertex(f.Bends[i].X, f.Bends[i].Y, static_cast<int>(i) + 1, nullptr);
}

}  // namespace

void TTkConnector::FromString(const std::string& S) {
  if (Vertices.size() < 2) throw platform::EConvertError("connector without both ends");
  TFormReader r(S);
  // In a connector's own form nothing follows the bend points, so each remaining token must be a
  // pair and anything else raises. An explanation has words after them and passes IsPair instead.
  const TConnectorForm f = ReadConnectorForm(r, [](std::string_view) { return true; });
  ApplyConnectorForm(*this, f);
}

// ---- Explanations --------------------------------------------------------------------------------------------------

TTkExpl::TTkExpl(TTkDiagram* ADiagram, const std::string& Text, AreaNoteStyle BegStyle, AreaNoteStyle EndStyle,
                 bool Arrow, platform::TColor AColor)
    : Color(AColor), Diagram(ADiagram) {
  // The diagram makes the three parts, and each gets a pointer back to this explanation. The
  // connector comes last because it is made between the two shapes.
  Beg = Diagram->AddExplBeg(10, 10, BegStyle, Text, AColor);
  Beg->Expl = this;
  End = Diagram->AddExplEnd(120, 120, EndStyle, AColor);
  End->Expl = this;
  Connector = Diagram->AddConnector(Beg, End, Arrow);
  Connector->Expl = this;
  SetArrow(Arrow);
}

TTkExpl::~TTkExpl() {
  if (!Diagram) return;
  // The connector goes first, while the two shapes it was made between still exist.
  if (Connector) Diagram->FConnectors.Remove(Connector);
  if (Beg) Diagram->FExplBegs.Remove(Beg);
  if (End) Diagram->FExplEnds.Remove(End);
  Connector = nullptr;
  Beg = nullptr;
  End = nullptr;
}

bool TTkExpl::GetArrow() const { return Connector && Connector->ArrowInd; }

void TTkExpl::SetArrow(bool Value) {
  if (Connector) Connector->ArrowInd = Value;
  Diagram->Refresh();
}

AreaNoteStyle TTkExpl::GetBegObjStyle() const { return Beg->Style; }
AreaNoteStyle TTkExpl::GetEndObjStyle() const { return End->Style; }
std::string TTkExpl::GetBegObjText() const { return Beg->Text; }

void TTkExpl::SetBegStyle(AreaNoteStyle Style) {
  Beg->Style = Style;
  // The size depends on the style, because a circle needs the text's diagonal, so the unchanged
  // text is set again to measure it.
  Beg->SetText(Beg->Text);
  Diagram->Refresh();
}

void TTkExpl::SetEndStyle(AreaNoteStyle Style) {
  End->Style = Style;
  Diagram->Refresh();
}

void TTkExpl::SetColor(platform::TColor Value) {
  Color = Value;
  Beg->Color = Value;
  End->Color = Value;
  Diagram->Refresh();
}

void TTkExpl::SetSelected(bool Value) {
  Selected = Value;
  // Only the begin shape carries the mark, and through it the explanation becomes the diagram's
  // selection.
  Beg->SetSelected(Value);
  Diagram->Refresh();
}

void TTkExpl::SetText(const std::string& S) {
  Beg->SetText(S);
  Diagram->Refresh();
}

// Begin box, end box, connector form, two style words and the arrow word, in the order FromString
// reads them. The qualified calls pick the plain four-number form of the box even if a shape has a
// text form of its own.
std::string TTkExpl::ToString() {
  return Beg->TTkObject::ToString() + End->TTkObject::ToString() + Connector->ToString() + StyleWord(Beg->Style) +
         StyleWord(End->Style) + (Connector->ArrowInd ? "true," : "false,");
}

void TTkExpl::FromString(const std::string& S) {
  TFormReader r(S);
  const int bl = r.Int(), bt = r.Int();
  r.Token();  // the begin shape's size follows from its text
  r.Token();
  const int el = r.Int(), et = r.Int(), ew = r.Int(), eh = r.Int();
  // The number of bend points is not written down, so reading stops at the first token that is no
  // pair, the begin shape's style word.
  const TConnectorForm f = ReadConnectorForm(r, [](std::string_view t) { return TFormReader::IsPair(t); });
  const std::string_view begWord = r.Token(), endWord = r.Token(), arrowWord = r.Token();
  const AreaNoteStyle begStyle = begWord == "asCircle" ? asCircle : begWord == "asClear" ? asClear : asRect;
  // An unknown or missing word gives asClear for the end shape but asRect for the begin shape.
  const AreaNoteStyle endStyle = endWord == "asCircle" ? asCircle : endWord == "asRect" ? asRect : asClear;
  const bool arrow = arrowWord == "true";

  // The tokens have all been read by now, so a number that cannot be read raises before anything
  // changes. The lock holds back the repaints that the setters below ask for.
  Diagram->BeginUpdate();
  Beg->Left = bl;
  Beg->Top = bt;
  End->Left = el;
  End->Top = et;
  End->Width = ew;
  End->Height = eh;
  ApplyConnectorForm(*Connector, f);
  // Also measures the begin shape anew, which is why its written size could be skipped above.
  SetBegStyle(begStyle);
  SetEndStyle(endStyle);
  SetArrow(arrow);
  Diagram->EndUpdate();
}
