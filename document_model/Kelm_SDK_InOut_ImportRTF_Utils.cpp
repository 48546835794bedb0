// The RTF reader: tokenizer, property state with its group stack, font and colour tables, and the building of
// paragraphs, runs, tables and pictures.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <unordered_set>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_InOut_ImportRTF_Consts.h"
#include "Kelm_SDK_InOut_Utils.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Pictures.h"
#include "Platform_Text.h"

namespace fs = std::filesystem;
using namespace rtf_consts;

namespace {

TRTFRandomSource& RandomSource() {
  static TRTFRandomSource source;
  return source;
}


void Report(const char* id, const char* unit, const char* routine, std::vector<std::string> args) {
  EObservedException(id, unit, routine, std::move(args)).NotifyExceptionObserver();
}

// Raised by the tokenizer when input stops at a "\" followed by an upper-case letter, a digit or another character
// that starts nothing: the import ends there.
struct TStopHere {};

struct TState {
  int Common[cmCount] = {0, 0};
  int Char[chCount] = {0, 0, 0, 24, 0, 0, 0, 2};
  int Para[paCount] = {0, 0, 0, 0};
  int Table[tbCount] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 15, 15, 15, 15, -1, 0, 0, 0, 0, 0};
  int Pict[pcCount] = {-1, -1, -1, -1, 100, 100, -1, 0};
  int UnicodeSkip = 1;  // fallback characters after "\u"
};

void ResetChar(TState& s) {
  const TState d;
  std::copy(std::begin(d.Char), std::end(d.Char), s.Char);
}
void ResetPara(TState& s) {
  const TState d;
  std::copy(std::begin(d.Para), std::end(d.Para), s.Para);
}
// A cell's borders, shading and alignment hold for one "\cellx" only; the row's offset and height stay.
void ResetCell(TState& s) {
  const TState d;
  for (int i = tbStyle; i <= tbSide; ++i) s.Table[i] = d.Table[i];
  s.Table[tbVAlign] = d.Table[tbVAlign];
}
bool SameChar(const int* a, const int* b) { return std::equal(a, a + chCount, b); }

struct TColorInfo {
  std::uint8_t R = 0, G = 0, B = 0;
};

struct TCellDef {
  TUVCellAlignType VCellAlign = cuVCellAlign_Top;
  bool Transparent = true;
  TUColor BgColor;
  TUSideArray<double> BorderWidth{};
  TUSideArray<TUBorderType> BorderStyle{};
  TUSideArray<TUColor> BorderColor{};
  int Edge = 0;
};

TUBorderType BorderStyleOf(int code) {
  switch (code) {
    case 1: return cuBorder_Solid;
    case 2: return cuBorder_Double;
    default: return cuBorder_None;
  }
}

// RTF sides in the order the table slots keep them (top, right, bottom, left) as the model's sides.
constexpr TUSideType kSides[4] = {cuSide_Top, cuSide_Right, cuSide_Bottom, cuSide_Left};

class TReader {
 public:
  TReader(platform::TStream& stream, std::string_view imageDir, double ppi)
      : stream_(stream), imageDir_(platform::ExcludeTrailingBackslash(imageDir)), ppp_(ppi / 72.0) {
    segment_ = TUSegment::CreateDefault();
    size_ = stream_.Size();
    stream_.SetPosition(0);
    r_ = DrawRTFRandomNumber();
    NewParagraph();
  }

  TUPtr<TUSegment> Run() {
    try {
      MainLoop();
      Finish();
    } catch (const TStopHere&) {
      Finish();
      ReportStop();
    } catch (...) {
      Fail();
    }
    return std::move(segment_);
  }

 private:
  // ---- Input ---------------------------------------------------------------------------------------------------

  bool AtLastByte() const { return stream_.Position() >= size_ - 1; }
  bool AtEnd() const { return stream_.Position() >= size_; }
  int Get() {
    unsigned char b;
    return stream_.Read(&b, 1) == 1 ? b : -1;
  }
  int Peek() {
    const std::int64_t pos = stream_.Position();
    const int b = Get();
    stream_.SetPosition(pos);
    return b;
  }
  [[noreturn]] void InvalidFormat(const char* routine) {
    throw EObservedException("OEGeneral_InvalidFileFormat", kUnitImportRTFUtils, routine, {stream_.ClassName()});
  }

  // One token (the tokenizer of the reader).
  TLexem ReadLexem(bool collectText = true) {
    TLexem lex;
    int b;
    do {
      if (AtEnd()) {
        lex.SetValue("\\");
        return lex;
      }
      if (AtLastByte()) {  // the closing brace of a file is never read as content
        stream_.SetPosition(size_);
        lex.SetValue("\\");
        return lex;
      }
      b = Get();
    } while (b == '\r' || b == '\n');

    if (b == '\\') {
      const int c = Get();
      if (c < 0) {
        lex.SetValue("\\");
        return lex;
      }
      static const std::string_view symbols = "'*-:\\_{|}~";
      if (symbols.find(static_cast<char>(c)) != std::string_view::npos) {
        lex.SetValue(std::string("\\") + static_cast<char>(c));
        ApplyDefault(lex);
        return lex;
      }
      if (c == '\r' || c == '\n') {
        // A backslash before a line end is a paragraph end.
        if (c == '\r' && Peek() == '\n') Get();
        lex.SetValue("\\par");
        ApplyDefault(lex);
        return lex;
      }
      if (c >= 'a' && c <= 'z') {
        // After the first lower-case letter, letters of either case belong to the word ("\mmathPr").
        auto letter = [](int x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); };
        std::string word(1, static_cast<char>(c));
        int n = 1;
        int next = Peek();
        while (letter(next) && n < 32) {
          word += static_cast<char>(Get());
          ++n;
          next = Peek();
        }
        lex.SetValue("\\" + word);
        if (word.size() == 1) lex.Type = ltControlSymbol;
        if (next == '-' || (next >= '0' && next <= '9')) {
          // The parameter saturates at the integer range: every digit is read, none is left as text.
          const bool negative = next == '-';
          if (negative) Get();
          bool any = false;
          std::int64_t value = 0;
          while (Peek() >= '0' && Peek() <= '9') {
            value = std::min<std::int64_t>(value * 10 + (Get() - '0'), std::int64_t{1} << 40);
            any = true;
          }
          if (!any) InvalidFormat("ReadLexem");
          if (negative) value = -value;
          lex.Param = static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                                std::numeric_limits<int>::max()));
          lex.HasParam = true;
          if (Peek() == ' ') Get();
        } else {
          if (next == ' ') Get();
          ApplyDefault(lex);
        }
        return lex;
      }
      throw TStopHere{};  // an upper-case letter, a digit or anything else: reading stops here
    }
    if (b == '{') {
      lex.SetValue("{");
      return lex;
    }
    if (b == '}') {
      lex.SetValue("}");
      return lex;
    }
    std::string text;
    if (collectText) text += static_cast<char>(b);
    while (!AtEnd() && !AtLastByte()) {
      const int c = Peek();
      if (c == '\\' || c == '{' || c == '}') break;
      Get();
      if (c != '\r' && c != '\n' && collectText) text += static_cast<char>(c);
    }
    lex.Value = std::move(text);
    lex.Type = ltText;
    return lex;
  }

  static void ApplyDefault(TLexem& lex) {
    const TKwdInfo* info = FindRTFKeyword(lex.Value);
    lex.Param = info ? info->Default : 0;
    lex.HasParam = false;
  }

  // Reads past the rest of the current group (its closing brace included).
  void SkipCurrentGroup() {
    int depth = 0;
    while (true) {
      TLexem lex = ReadLexem(false);
      switch (lex.Type) {
        case ltUnknown: InvalidFormat("SkipCurrentGroup");
        case ltGroupOpen: ++depth; break;
        case ltGroupClose:
          if (depth == 0) return;
          --depth;
          break;
        case ltControlWord:
        case ltControlSymbol:
          if (lex.Value == "bin") SkipBytes(lex.HasParam ? lex.Param : 0);
          break;
        default: break;
      }
    }
  }

  // "\bin": skips N bytes forward; never seeks back.
  void SkipBytes(int n) {
    if (n <= 0) return;
    const std::int64_t to = std::min<std::int64_t>(size_, stream_.Position() + n);
    stream_.SetPosition(to);
  }

  // ---- Groups --------------------------------------------------------------------------------------------------

  void Push() { stack_.push_back(state_); }
  void Pop() {
    if (stack_.empty()) return;  // a "}" with no open group
    const int depth = static_cast<int>(stack_.size());
    state_ = stack_.back();
    stack_.pop_back();
    charChanged_ = true;
    skipUnicode_ = 0;  // the fallback of a "\u" ends with its group
    if (depth == shapeDepth_) shapeDepth_ = -1;
    if (depth == nonShapeDepth_) {
      // The alternative of a shape picture gave nothing: the shape's own picture stands.
      nonShapeDepth_ = -1;
      FlushShapePicture();
    }
  }

  // ---- Tables of the header --------------------------------------------------------------------------------------

  void ReadFontTable() {
    int depth = 0;
    bool nameNext = false;
    std::string key;
    while (true) {
      TLexem lex = ReadLexem();
      switch (lex.Type) {
        case ltUnknown: InvalidFormat("RTFFontTable");
        case ltGroupOpen: ++depth; break;
        case ltGroupClose:
          if (depth == 0) return;
          --depth;
          break;
        case ltControlWord:
        case ltControlSymbol:
          if (lex.Value == "f") {
            key = platform::IntToStr(lex.Param);
            fonts_[key] = "";
            nameNext = true;
          } else if (lex.Value == "*") {
            SkipCurrentGroup();
            if (depth > 0) --depth;
          } else if (lex.Value == "bin") {
            SkipBytes(lex.HasParam ? lex.Param : 0);
          }
          break;
        case ltText:
          if (nameNext) {
            std::string name = lex.Value;
            if (!name.empty() && name.back() == ';') name.pop_back();
            if (name.size() >= 4 && platform::UpperCase(name.substr(name.size() - 4)) == " CYR")
              name.resize(name.size() - 4);
            fonts_[key] = platform::LowerCase(name);
            nameNext = false;
          }
          break;
        default: break;
      }
    }
  }

  void ReadColorTable() {
    TColorInfo c;
    while (true) {
      TLexem lex = ReadLexem();
      switch (lex.Type) {
        case ltUnknown: InvalidFormat("RTFColorTable");
        case ltGroupClose: return;
        case ltControlWord:
        case ltControlSymbol:
          if (lex.Value == "red") c.R = static_cast<std::uint8_t>(lex.Param & 0xFF);
          else if (lex.Value == "green") c.G = static_cast<std::uint8_t>(lex.Param & 0xFF);
          else if (lex.Value == "blue") c.B = static_cast<std::uint8_t>(lex.Param & 0xFF);
          break;
        case ltText:
          for (char ch : lex.Value)
            if (ch == ';') {
              colors_.push_back(c);
              c = TColorInfo{};
            }
          break;
        default: break;
      }
    }
  }

  // ---- Main loop -------------------------------------------------------------------------------------------------

  void MainLoop() {
    while (true) {
      TLexem lex = ReadLexem();
      if (lex.Type == ltUnknown) return;
      if (lex.Type == ltGroupOpen) {
        if (static_cast<int>(stack_.size()) >= kRTFMaxGroupDepth) {
          if (!depthReported_) Report("OEGeneral_InvalidFileFormat", kUnitImportRTFUtils, "RTFFile", {stream_.ClassName()});
          depthReported_ = true;
          SkipCurrentGroup();
          continue;
        }
        Push();
        continue;
      }
      if (lex.Type == ltGroupClose) {
        Pop();
        continue;
      }
      if (lex.Type == ltText) {
        AddText(lex.Value);
        continue;
      }
      if (lex.Type != ltControlWord && lex.Type != ltControlSymbol) continue;
      if (skipUnicode_ > 0) {
        // A "\'hh" stands for one fallback character of a "\u".
        if (lex.Value == "'") {
          Get();
          Get();
          --skipUnicode_;
          continue;
        }
      }
      if (lex.Value == "u" && lex.HasParam) {
        AddUnicode(lex.Param);
        state_.Common[cmDestination] = 0;
        continue;
      }
      const TKwdInfo* info = FindRTFKeyword(lex.Value);
      if (!info) {
        if (state_.Common[cmDestination]) {
          SkipCurrentGroup();
          Pop();
        }
        continue;
      }
      Keyword(lex, *info);
      const bool keepsMarker = lex.Value == "*" || info->Index == spFontTable || info->Index == spColorTable ||
                               (info->KeywordType == kwdSpec && info->Index == spSkipGroup);
      if (info->KeywordType == kwdSpec && (info->Index == spFontTable || info->Index == spColorTable)) continue;
      if (!keepsMarker) state_.Common[cmDestination] = 0;
    }
  }

  void Keyword(const TLexem& lex, const TKwdInfo& info) {
    const int value = info.PassDefault ? info.Default : lex.Param;
    switch (info.KeywordType) {
      case kwdChar: AddText(std::string(1, static_cast<char>(info.Index))); return;
      case kwdCommProp: state_.Common[info.Index] = value; return;
      case kwdCharProp:
        state_.Char[info.Index] = value;
        charChanged_ = true;
        return;
      case kwdParaProp:
        state_.Para[info.Index] = value;
        ApplyParagraph(current_);
        return;
      case kwdTableProp: state_.Table[info.Index] = value; return;
      case kwdPictProp: state_.Pict[info.Index] = value; return;
      case kwdSpec: Special(info.Index, value, lex); return;
      default: return;
    }
  }

  void Special(int action, int value, const TLexem& lex) {
    const int side = std::clamp(state_.Table[tbSide], 0, 3);
    switch (action) {
      case spFontTable:
        ReadFontTable();
        Pop();
        return;
      case spColorTable:
        ReadColorTable();
        Pop();
        return;
      case spBin: SkipBytes(lex.HasParam ? lex.Param : 0); return;
      case spHex: {
        const int h = Get(), l = Get();
        auto hex = [](int c) {
          if (c >= '0' && c <= '9') return c - '0';
          if (c >= 'a' && c <= 'f') return c - 'a' + 10;
          if (c >= 'A' && c <= 'F') return c - 'A' + 10;
          return -1;
        };
        if (hex(h) < 0 || hex(l) < 0) InvalidFormat("RTFFile");
        AddText(std::string(1, static_cast<char>(hex(h) << 4 | hex(l))));
        return;
      }
      case spSkipGroup:
        SkipCurrentGroup();
        Pop();
        return;
      case spPar: EndParagraph(); return;
      case spPard:
        ResetPara(state_);
        ApplyParagraph(current_);
        if (!inTable_) textEnabled_ = true;
        return;
      case spPlain:
        ResetChar(state_);
        charChanged_ = true;
        return;
      case spRow:
        // Writers repeat the row definition before "\row": the text after the row is shown again.
        inTable_ = false;
        textEnabled_ = true;
        row_ = nullptr;
        cell_ = nullptr;
        return;
      case spCell:
        EndParagraph();
        cell_ = nullptr;
        return;
      case spInTable:
        inTable_ = true;
        textEnabled_ = true;
        return;
      case spRowDefinition:
        defs_.clear();
        if (!table_) edges_.Clear();
        textEnabled_ = false;
        return;
      case spBorderStyle: state_.Table[tbStyle + side] = value; return;
      case spBorderWidth: state_.Table[tbWidth + side] = value; return;
      case spBorderColor: state_.Table[tbColor + side] = value; return;
      case spCellX: CellDefinition(value); return;
      case spPicture: ReadPicture(); return;
      case spUnicodeSkip: state_.UnicodeSkip = std::max(0, value); return;
      case spRaise:
      case spLower:
        state_.Char[chVAlign] = value == 0 ? 2 : action == spRaise ? 1 : 0;
        charChanged_ = true;
        return;
      case spShapePicture: shapeDepth_ = static_cast<int>(stack_.size()); return;
      case spNonShapePicture: nonShapeDepth_ = static_cast<int>(stack_.size()); return;
      case spReadGroup: return;
      default: return;
    }
  }

  // ---- Units -----------------------------------------------------------------------------------------------------

  int Pixels(int twips) const { return static_cast<int>(platform::Floor(ppp_ * twips / 12 + 0.500001)); }
  static int ColumnPixels(int twips) { return static_cast<int>(platform::Floor(twips / 15.0 + 0.500001)); }
  double FontSize(int halfPoints) const { return static_cast<double>(platform::Round(ppp_ * (halfPoints / 2))); }

  TUColor Color(int index) const {
    if (index < 0 || index >= static_cast<int>(colors_.size())) return CreateTUColor(0, 0, 0);
    const TColorInfo& c = colors_[static_cast<std::size_t>(index)];
    return CreateTUColor(c.R, c.G, c.B);
  }

  std::string FontName(int number) const {
    if (auto it = fonts_.find(platform::IntToStr(number)); it != fonts_.end()) return it->second;
    if (auto it = fonts_.find(platform::IntToStr(state_.Common[cmDefaultFont])); it != fonts_.end()) return it->second;
    return "Arial";
  }

  // ---- Building --------------------------------------------------------------------------------------------------

  void ApplyParagraph(TUParagraph* p) const {
    if (!p) return;
    p->Margin[cuSide_Left] = std::max(Pixels(state_.Para[paLeft]), 10);
    p->Margin[cuSide_Right] = std::max(Pixels(state_.Para[paRight]), 10);
    p->Margin[cuSide_Top] = 0;
    p->Margin[cuSide_Bottom] = 0;
    p->Indent = std::max(10.0 - p->Margin[cuSide_Left], static_cast<double>(Pixels(state_.Para[paFirst])));
    switch (state_.Para[paAlign]) {
      case 1: p->HAlign = cuHAlign_Right; break;
      case 2: p->HAlign = cuHAlign_Center; break;
      case 3: p->HAlign = cuHAlign_Justify; break;
      default: p->HAlign = cuHAlign_Left; break;
    }
  }

  void NewParagraph() {
    paragraph_ = TUParagraph::CreateDefault();
    current_ = paragraph_.get();
    ApplyParagraph(current_);
  }

  void SetCharProperties(TUChars* run) const {
    run->Font = FontName(state_.Char[chFont]);
    run->Bold = state_.Char[chBold] == 1;
    run->Italic = state_.Char[chItalic] == 1;
    run->Underline = state_.Char[chUnderline] == 1;
    run->Size = FontSize(state_.Char[chSize]);
    run->VAlign = state_.Char[chVAlign] == 0 ? cuVAlign_Sub : state_.Char[chVAlign] == 1 ? cuVAlign_Super : cuVAlign_Base;
    run->Color = colors_.empty() ? CreateTUColor(0, 0, 0) : Color(state_.Char[chColor]);
  }

  void AddText(const std::string& text) {
    // The fallback characters of a "\u" are passed over whether or not the text is shown.
    if (skipUnicode_ > 0) {
      std::size_t skip = std::min<std::size_t>(static_cast<std::size_t>(skipUnicode_), text.size());
      skipUnicode_ -= static_cast<int>(skip);
      if (skip == text.size()) return;
      return AddText(text.substr(skip));
    }
    if (!textEnabled_ || state_.Char[chHidden]) return;
    // Control codes never enter a run (a carriage return there would read as a paragraph end): a tab is a blank.
    std::string shown;
    shown.reserve(text.size());
    for (char ch : text) {
      const unsigned char b = platform::Byte(ch);
      if (b >= 32) shown += ch;
      else if (b == 9) shown += ' ';
    }
    if (shown.empty()) return;
    FlushShapePicture();
    const bool newRun = !run_ || (charChanged_ && (runParagraph_ != current_ || !SameChar(runProps_, state_.Char)));
    if (newRun) {
      TUPtr<TUChars> run = TUChars::CreateDefault();
      SetCharProperties(run.get());
      run_ = current_->AddTo(current_->Fragments, std::move(run));
      runParagraph_ = current_;
      std::copy(std::begin(state_.Char), std::end(state_.Char), runProps_);
      charChanged_ = false;
    }
    run_->Text += shown;
  }

  void AddUnicode(int code) {
    const char32_t cp = code < 0 ? static_cast<char32_t>(code + 65536) : static_cast<char32_t>(code);
    const int b = platform::UnicodeToCp1251(cp);
    AddText(std::string(1, static_cast<char>(b < 0 ? '?' : b)));
    skipUnicode_ = state_.UnicodeSkip;
  }

  TUPtr<TUChars> EndRun() const {
    TUPtr<TUChars> eop;
    if (run_) {
      eop = CloneUObject(run_);
    } else {
      eop = TUChars::CreateDefault();
      eop->Font = FontName(state_.Common[cmDefaultFont]);
      eop->Size = 16.0;
    }
    eop->Link.clear();
    eop->Text = "\r";
    return eop;
  }

  void EndParagraph() {
    FlushShapePicture();
    current_->AddTo(current_->Fragments, EndRun());
    if (inTable_) {
      if (!table_) {
        TUPtr<TUParagraph> holder = TUParagraph::CreateDefault();
        ApplyParagraph(holder.get());
        table_ = holder->AddTo(holder->Fragments, TUTable::CreateDefault());
        holder->AddTo(holder->Fragments, EndRun());
        segment_->AddTo(segment_->Objects, std::move(holder));
      }
      if (!row_) {
        row_ = table_->AddTo(table_->Rows, TURow::CreateDefault());
        cellNumber_ = -1;
      }
      if (!cell_ && row_->Cells.Count() >= kMaxTableEdges) {
        // A row holds at most as many cells as a table has columns: the text of any further cell joins the last.
        cell_ = row_->Cells.Last();
      }
      if (!cell_) {
        ++cellNumber_;
        cell_ = row_->AddTo(row_->Cells, TUCell::CreateDefault());
        while (cellNumber_ >= static_cast<int>(defs_.size())) {
          // A cell beyond the row definition gets a column of its own, after the row's last defined edge (so rows
          // of one definition share their columns).
          TCellDef extra = defs_.empty() ? TCellDef{} : defs_.back();
          extra.Edge = (defs_.empty() ? 0 : defs_.back().Edge) + 1440;
          AddEdge(extra.Edge);
          defs_.push_back(extra);
        }
        const TCellDef& def = defs_[static_cast<std::size_t>(cellNumber_)];
        cell_->VCellAlign = def.VCellAlign;
        cell_->Transparent = def.Transparent;
        cell_->BgColor = def.BgColor;
        cell_->BorderWidth = def.BorderWidth;
        cell_->BorderStyle = def.BorderStyle;
        cell_->BorderColor = def.BorderColor;
        cell_->ColSpan = def.Edge;  // the edge, until the table is finished
      }
      cell_->AddTo(cell_->Parts, std::move(paragraph_));
    } else {
      FinishTable();
      segment_->AddTo(segment_->Objects, std::move(paragraph_));
    }
    charChanged_ = true;
    NewParagraph();
  }

  void CellDefinition(int edge) {
    TCellDef def;
    def.VCellAlign = state_.Table[tbVAlign] == 1   ? cuVCellAlign_Middle
                     : state_.Table[tbVAlign] == 2 ? cuVCellAlign_Bottom
                                                   : cuVCellAlign_Top;
    const int bg = state_.Table[tbBackground];
    def.Transparent = bg == -1 || colors_.empty();
    def.BgColor = def.Transparent ? CreateTUColor(255, 255, 255) : Color(bg);
    for (int i = 0; i < 4; ++i) {
      def.BorderWidth[kSides[i]] = Pixels(state_.Table[tbWidth + i]);
      def.BorderStyle[kSides[i]] = BorderStyleOf(state_.Table[tbStyle + i]);
      def.BorderColor[kSides[i]] = colors_.empty() ? CreateTUColor(0, 0, 0) : Color(state_.Table[tbColor + i]);
    }
    def.Edge = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(edge) - state_.Table[tbLeft],
                                                         -(1 << 30), 1 << 30));
    ResetCell(state_);
    if (static_cast<int>(defs_.size()) >= kMaxTableEdges) return;  // the row's cells beyond share the last column
    AddEdge(def.Edge);
    defs_.push_back(def);
  }

  // A new column edge of the table. A table keeps at most kMaxTableEdges distinct edges, since every row gets a cell
  // per edge: past the bound, between rows, the table is finished and the next row starts a new one with the edges
  // of its own definition; within a row the edge is left out and the cell takes the nearest column.
  void AddEdge(int edge) {
    int position = 0;
    if (edges_.IndexOf(edge, position)) return;
    if (edges_.Count() >= kMaxTableEdges) {
      if (row_) return;
      FinishTable();
      edges_.Clear();
      for (const TCellDef& def : defs_) edges_.Add(def.Edge);
      if (edges_.Count() >= kMaxTableEdges) return;
    }
    edges_.Add(edge);
  }

  // Cells hold their right edges in ColSpan until here: spans from the sorted edges, covered and filler cells, one
  // column per edge. Cells out of order still take one position each, so the table stays rectangular.
  void FinishTable() {
    if (!table_) return;
    TUTable* table = table_;
    table_ = nullptr;
    row_ = nullptr;
    cell_ = nullptr;
    for (TURow* row : table->Rows.Items()) {
      int previous = -1;
      for (int i = 0; i < row->Cells.Count(); ++i) {
        TUCell* cell = row->Cells[i];
        int q = 0;
        if (!edges_.IndexOf(cell->ColSpan, q)) q = std::min(q, edges_.Count() - 1);
        if (q <= previous) q = previous + 1;
        while (q >= edges_.Count()) edges_.Add((edges_.Count() ? edges_.GetItem(edges_.Count() - 1) : 0) + 1440);
        cell->ColSpan = q - previous;
        for (int k = 0; k < q - previous - 1; ++k) row->AddTo(row->Cells, TUCell::CreateDefault(), ++i);
        previous = q;
      }
    }
    for (TURow* row : table->Rows.Items()) {
      while (row->Cells.Count() < edges_.Count()) {
        TUCell* filler = row->AddTo(row->Cells, TUCell::CreateDefault());
        filler->Transparent = true;
        filler->BorderWidth.fill(0);
        filler->BorderStyle.fill(cuBorder_None);
      }
    }
    int last = 0;
    for (int i = 0; i < edges_.Count(); ++i) {
      TUCol* col = table->AddTo(table->Cols, TUCol::CreateDefault());
      // Edges at or left of the row's start give empty columns, never negative ones.
      col->Width = CreateTUSize(cuSize_Abs, std::max(0, ColumnPixels(edges_.GetItem(i) - last)));
      last = edges_.GetItem(i);
    }
  }

  // ---- Pictures --------------------------------------------------------------------------------------------------

  // After "\pict": the picture group's own words and its data, up to the group's closing brace. Nested groups
  // ("\*\picprop", "\*\blipuid") are skipped whole, so their braces never end the picture early.
  void ReadPicture() {
    int props[pcCount];
    std::copy(std::begin(state_.Pict), std::end(state_.Pict), props);
    std::string data;
    bool closed = false;
    while (!closed) {
      TLexem lex = ReadLexem();
      switch (lex.Type) {
        case ltUnknown: closed = true; break;  // the input ended inside the picture
        case ltGroupOpen: SkipCurrentGroup(); break;
        case ltGroupClose:
          Pop();
          closed = true;
          break;
        case ltText: data += lex.Value; break;
        case ltControlWord:
        case ltControlSymbol:
          if (lex.Value == "bin") {
            SkipBytes(lex.HasParam ? lex.Param : 0);
          } else if (lex.Value == "'") {
            Get();
            Get();
          } else if (const TKwdInfo* info = FindRTFKeyword(lex.Value); info && info->KeywordType == kwdPictProp) {
            props[info->Index] = info->PassDefault ? info->Default : lex.Param;
          }
          break;
        default: break;
      }
    }
    EndPicture(props, data);
  }

  void EndPicture(const int* props, const std::string& data) {
    if (data.empty()) return;
    // Only the picture of a "\nonshppict" group stands for a waiting shape picture; any other comes after it.
    if (nonShapeDepth_ < 0) FlushShapePicture();
    if (props[pcMetafile] == 0) {
      MetafilePicture(props, data);
    } else if (props[pcBlip] != 0) {
      std::string bytes;
      bytes.reserve(data.size() / 2);
      int high = -1;
      for (char c : data) {
        const unsigned char b = platform::Byte(c);
        if (!platform::IsHexDigit(b)) continue;
        const int v = b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10;
        if (high < 0) {
          high = v;
        } else {
          bytes += static_cast<char>(high << 4 | v);
          high = -1;
        }
      }
      std::optional<platform::TRasterImage> image = platform::DecodePicture(bytes);
      if (!image) return;
      FlushShapePicture();  // a shape picture still waiting had no alternative
      shapePicture_ = std::move(image);
      // A shape picture waits for its metafile alternative, which is taken when it plays.
      if (shapeDepth_ < 0) FlushShapePicture();
    }
  }

  void MetafilePicture(const int* props, const std::string& data) {
    auto twips = [](int goal, int size) {
      if (goal >= 0) return goal;
      return static_cast<int>(platform::Round(size / 1.76333));
    };
    int w = twips(props[pcWidthGoal], props[pcWidth]);
    int h = twips(props[pcHeightGoal], props[pcHeight]);
    w = static_cast<int>(platform::Round(static_cast<double>(w) * props[pcScaleX] / 100));
    h = static_cast<int>(platform::Round(static_cast<double>(h) * props[pcScaleY] / 100));
    std::string name;
    if (!PictureName(name)) return;
    if (!CreatePicture(w, h, data, imageDir_ + "\\" + name)) {
      if (shapePicture_) return FlushShapePicture();  // the shape's own picture stands for the alternative
      Report("OEGeneral_InvalidFileFormat", kUnitImportRTFUtils, "CreatePicture", {name});
      return;
    }
    shapePicture_.reset();
    AddImage(name);
  }

  // The shape picture read last, when its metafile alternative did not replace it, written as a JPEG under the
  // picture name.
  void FlushShapePicture() {
    if (!shapePicture_) return;
    const platform::TRasterImage image = std::move(*shapePicture_);
    shapePicture_.reset();
    std::string name;
    if (!PictureName(name)) return;
    if (!platform::SaveJpegFile(image, platform::ToFsPath(imageDir_ + "\\" + name), 100)) {
      Report("OEGeneral_InvalidFileFormat", kUnitImportRTFUtils, "CreatePicture", {name});
      return;
    }
    AddImage(name);
  }

  // The next free picture name ("Img" R "_" counter ".jpg", its metafile name free too), from one listing of the
  // folder; false, reported, without an image folder.
  bool PictureName(std::string& name) {
    if (imageDir_.empty()) {
      Report("OEKelm_SDK_InOut_NoTargetFolder", kUnitImportRTFUtils, "RTFFile", {"Img"});
      return false;
    }
    std::unordered_set<std::string, platform::TextHash, platform::TextEqual> taken;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::ToFsPath(imageDir_), ec))
      taken.insert(platform::Cp1251FromUtf8Bytes(entry.path().filename().string()));
    while (true) {
      name = "Img" + platform::IntToStr(r_) + "_" + platform::IntToStr(counter_) + ".jpg";
      if (!taken.count(name) && !taken.count(platform::ChangeFileExt(name, ".wmf"))) return true;
      ++counter_;
    }
  }

  void AddImage(const std::string& name) {
    TUPtr<TUImage> image = TUImage::CreateDefault();
    TUPtr<TUFile> file = TUFile::Create();
    file->Name = name;
    file->AbsPath = false;
    image->SetChild(image->File, std::move(file));
    current_->AddTo(current_->Fragments, std::move(image));
    run_ = nullptr;
    runParagraph_ = nullptr;
    ++counter_;
  }

  // ---- End and failure ---------------------------------------------------------------------------------------------

  void Finish() {
    FlushShapePicture();
    FinishTable();
    if (paragraph_ && !paragraph_->Fragments.empty()) segment_->AddTo(segment_->Objects, std::move(paragraph_));
    paragraph_.reset();
    TUEdit::UniteAllSimilarUChars(segment_->Objects);
  }

  void ReportStop() {
    Report("OEGeneral_InvalidFileFormat", kUnitImportRTFUtils, "ReadLexem", {stream_.ClassName()});
  }

  void Fail() {
    try {
      FinishTable();
    } catch (...) {
    }
    paragraph_.reset();
    TUPtr<TUParagraph> blank = TUParagraph::CreateDefault();
    TUPtr<TUChars> eop = TUChars::CreateDefault();
    eop->Font = "Arial";
    eop->Size = 16.0;
    eop->Text = "\r";
    blank->AddTo(blank->Fragments, std::move(eop));
    segment_->AddTo(segment_->Objects, std::move(blank));
    try {
      TUEdit::UniteAllSimilarUChars(segment_->Objects);
    } catch (...) {
    }
    DoNotifyExceptionObserver("ImportRTF Internal Error", kUnitImportRTFUtils, "RTFFile", {});
  }

  platform::TStream& stream_;
  std::string imageDir_;
  double ppp_;
  std::int64_t size_ = 0;
  int r_ = 0;
  int counter_ = 0;

  TUPtr<TUSegment> segment_;
  TUPtr<TUParagraph> paragraph_;  // the current paragraph until it is placed
  TUParagraph* current_ = nullptr;
  TUChars* run_ = nullptr;
  TUParagraph* runParagraph_ = nullptr;
  int runProps_[chCount] = {};
  bool charChanged_ = true;

  TState state_;
  std::vector<TState> stack_;
  bool depthReported_ = false;
  int skipUnicode_ = 0;

  std::map<std::string, std::string> fonts_;
  std::vector<TColorInfo> colors_;

  bool inTable_ = false;
  bool textEnabled_ = true;
  TUTable* table_ = nullptr;
  TURow* row_ = nullptr;
  TUCell* cell_ = nullptr;
  int cellNumber_ = -1;
  std::vector<TCellDef> defs_;
  TSortedIntList edges_;

  // Group depths of an open "\shppict" and "\nonshppict" group (-1: none), and the shape picture that waits for
  // its metafile alternative.
  int shapeDepth_ = -1;
  int nonShapeDepth_ = -1;
  std::optional<platform::TRasterImage> shapePicture_;
};

}  // namespace

int DrawRTFRandomNumber() {
  if (RandomSource()) return ((RandomSource()() % 10000) + 10000) % 10000;
  std::mt19937 gen(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  return static_cast<int>(gen() % 10000);
}

TRTFRandomSource SetRTFRandomSource(TRTFRandomSource Source) {
  TRTFRandomSource previous = std::move(RandomSource());
  RandomSource() = std::move(Source);
  return previous;
}

TUPtr<TUSegment> RTFFile(platform::TStream& Stream, std::string_view ImageDir, double PixelsPerInch) {
  TReader reader(Stream, ImageDir, PixelsPerInch);
  return reader.Run();
}
