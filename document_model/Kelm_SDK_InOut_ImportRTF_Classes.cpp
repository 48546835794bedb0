// The RTF reader's tokens, keyword table and sorted integer list.
#include <algorithm>

#include "Kelm_SDK_InOut_ImportRTF.h"
#include "Kelm_SDK_InOut_ImportRTF_Consts.h"
#include "Platform_Errors.h"

using namespace rtf_consts;

// Classifies raw tokens, maps keywords to what the reader does with them, and keeps the ordered
// integers it uses as column edges. The backslash is stripped here because the bare Value is the
// key that FindRTFKeyword looks up. The entry found names a property slot, a character or a
// special action, plus the value to use when the token has no parameter. The table is built once,
// on first lookup, and must be sorted because it is searched by halving.
void TLexem::SetValue(std::string_view S) {
  if (S.empty()) {
    Value.clear();
    Type = ltEmpty;
  } else if (S == "\\") {
    // Tested before the general backslash case, which would leave an empty Value; the reader takes
    // this type as the end of input.
    Value = "\\";
    Type = ltUnknown;
  } else if (S[0] == '\\') {
    Value = std::string(S.substr(1));
    // One-letter words count as symbols too: "\b" is a symbol, "\par" a word.
    Type = S.size() == 2 ? ltControlSymbol : ltControlWord;
  } else if (S == "{") {
    Value = "{";
    Type = ltGroupOpen;
  } else if (S == "}") {
    Value = "}";
    Type = ltGroupClose;
  } else {
    Value = std::string(S);
    Type = ltText;
  }
}

namespace {

using TEntry = std::pair<std::string, TKwdInfo>;

std::vector<TEntry> BuildTable() {
  std::vector<TEntry> t;
  auto add = [&](const char* word, TKeywordType kind, int index, int def, bool pass) {
    TKwdInfo info;
    info.Default = def;
    info.PassDefault = pass;
    info.KeywordType = kind;
    info.Index = index;
    t.emplace_back(word, info);
  };
  add("fonttbl", kwdSpec, spFontTable, 1, false);
  add("colortbl", kwdSpec, spColorTable, 1, false);
  add("bin", kwdSpec, spBin, 0, false);
  add("'", kwdSpec, spHex, 0, false);
  add("par", kwdSpec, spPar, 0, false);
  add("pard", kwdSpec, spPard, 0, false);
  add("plain", kwdSpec, spPlain, 0, false);
  add("row", kwdSpec, spRow, 0, false);
  add("cell", kwdSpec, spCell, 0, false);
  add("intbl", kwdSpec, spInTable, 1, true);
  add("trowd", kwdSpec, spRowDefinition, 0, false);
  // Both styles share one action, so the fixed default tells them apart: BorderStyleOf reads 1 as
  // solid and 2 as double.
  add("brdrs", kwdSpec, spBorderStyle, 1, true);
  add("brdrdb", kwdSpec, spBorderStyle, 2, true);
  add("brdrw", kwdSpec, spBorderWidth, 15, false);
  add("brdrcf", kwdSpec, spBorderColor, 0, false);
  add("cellx", kwdSpec, spCellX, 0, false);
  add("pict", kwdSpec, spPicture, 0, false);
  for (const char* word : {"stylesheet", "filetbl", "listtable", "listoverride", "info", "header", "headerl", "headerr",
                           "headerf", "footer", "footerl", "footerr", "footerf", "shp", "shpgrp",
                           // Word processors write these groups without "\\*": none of their text is the body's.
                           "footnote", "annotation", "mmathPr", "fldinst", "nonesttables", "themedata", "colorschememapping",
                           "latentstyles", "datastore", "xmlnstbl", "pgdsctbl", "rsidtbl", "generator"})
    add(word, kwdSpec, spSkipGroup, 0, false);
  const char* pict[] = {"picw", "pich", "picwgoal", "pichgoal", "picscalex", "picscaley"};
  // The loop index is the slot, so the words must stay in the order of pcWidth to pcScaleY.
  for (int i = 0; i < 6; ++i) add(pict[i], kwdPictProp, i, 0, false);
  // The slot starts at -1 and EndPicture tests for 0, so the parameter is ignored: "\wmetafile8"
  // must still store 0.
  add("wmetafile", kwdPictProp, pcMetafile, 0, true);
  add("deff", kwdCommProp, cmDefaultFont, 0, false);
  // Raises a flag that makes the main loop skip the whole group if the next keyword is unknown.
  add("*", kwdCommProp, cmDestination, 1, true);
  // Without a parameter the switch turns on; "\b0" stores 0 and turns it off.
  add("b", kwdCharProp, chBold, 1, false);
  add("i", kwdCharProp, chItalic, 1, false);
  add("u", kwdCharProp, chUnderline, 1, false);
  add("fs", kwdCharProp, chSize, 24, false);
  add("f", kwdCharProp, chFont, 0, false);
  add("cf", kwdCharProp, chColor, 0, false);
  add("v", kwdCharProp, chHidden, 1, false);
  add("sub", kwdCharProp, chVAlign, 0, true);
  add("super", kwdCharProp, chVAlign, 1, true);
  add("nosupersub", kwdCharProp, chVAlign, 2, true);
  // Underline as word processors write it: "\ul" and "\ul0" like "\u", "\ulnone" off.
  add("ul", kwdCharProp, chUnderline, 1, false);
  add("ulnone", kwdCharProp, chUnderline, 0, true);
  // The fallback count of "\u" characters.
  add("uc", kwdSpec, spUnicodeSkip, 1, false);
  add("li", kwdParaProp, paLeft, 0, false);
  add("ri", kwdParaProp, paRight, 0, false);
  add("fi", kwdParaProp, paFirst, 0, false);
  const char* q[] = {"ql", "qr", "qc", "qj"};
  const char* trq[] = {"trql", "trqr", "trqc", "trqj"};
  // Here i is the stored value, not the slot: "\qc" puts 2 into paAlign, which ApplyParagraph
  // reads as centred. The row words write the same slot.
  for (int i = 0; i < 4; ++i) {
    add(q[i], kwdParaProp, paAlign, i, true);
    add(trq[i], kwdParaProp, paAlign, i, true);
  }
  const char* sides[] = {"clbrdrt", "clbrdrr", "clbrdrb", "clbrdrl"};
  // Selects the side that later border words apply to: "\clbrdrb\brdrdb" sets side 2, then stores
  // 2 in slot tbStyle + 2, the bottom style.
  for (int i = 0; i < 4; ++i) add(sides[i], kwdTableProp, tbSide, i, true);
  add("clcbpat", kwdTableProp, tbBackground, 0, false);
  add("trrh", kwdTableProp, tbRowHeight, 0, false);
  const char* valign[] = {"clvertalt", "clvertalc", "clvertalb"};
  for (int i = 0; i < 3; ++i) add(valign[i], kwdTableProp, tbVAlign, i, true);
  add("trleft", kwdTableProp, tbLeft, 0, false);
  // Raising and lowering in half-points: a non-zero amount is a super- or subscript.
  add("up", kwdSpec, spRaise, 6, false);
  add("dn", kwdSpec, spLower, 6, false);
  // Destinations whose content is read: a field's result, a shape picture, a nested cell's end.
  add("fldrslt", kwdSpec, spReadGroup, 0, false);
  add("shppict", kwdSpec, spShapePicture, 0, false);
  add("nonshppict", kwdSpec, spNonShapePicture, 0, false);
  add("nestcell", kwdSpec, spPar, 0, false);
  add("pngblip", kwdPictProp, pcBlip, 1, true);
  add("jpegblip", kwdPictProp, pcBlip, 2, true);
  // For kwdChar entries the index is the character itself, added as text.
  add("tab", kwdChar, ' ', 0, false);
  add("line", kwdChar, ' ', 0, false);
  add("lquote", kwdChar, 0x91, 0, false);
  add("rquote", kwdChar, 0x92, 0, false);
  add("bullet", kwdChar, 0x95, 0, false);
  add("endash", kwdChar, 0x96, 0, false);
  add("emdash", kwdChar, 0x97, 0, false);
  add("ldblquote", kwdChar, '"', 0, false);
  add("rdblquote", kwdChar, '"', 0, false);
  // Escaped braces arrive as control symbols, so they become text and do not open or close a
  // group.
  add("{", kwdChar, '{', 0, false);
  add("}", kwdChar, '}', 0, false);
  add("\\", kwdChar, '\\', 0, false);
  // The order must match the comparison in FindRTFKeyword. Keep words distinct: with a duplicate,
  // it would be open which entry is found.
  std::sort(t.begin(), t.end(), [](const TEntry& a, const TEntry& b) { return a.first < b.first; });
  return t;
}

}  // namespace

const std::vector<std::pair<std::string, TKwdInfo>>& RTFKeywordTable() {
  static const std::vector<TEntry> table = BuildTable();
  return table;
}

const TKwdInfo* FindRTFKeyword(std::string_view Keyword) {
  const auto& t = RTFKeywordTable();
  auto it = std::lower_bound(t.begin(), t.end(), Keyword,
                             [](const TEntry& e, std::string_view k) { return std::string_view(e.first) < k; });
  // The search stops at the first word not less than the key, so "bo" lands on "brdrcf" and needs
  // this equality test to give nullptr.
  return it != t.end() && it->first == Keyword ? &it->second : nullptr;
}

// With 1440 and 2880 held, adding 2000 returns 1 and moves 2880 to position 2, so positions taken
// earlier may no longer hold.
int TSortedIntList::Add(int N) {
  int pos = 0;
  if (IndexOf(N, pos)) return pos;
  items_.insert(items_.begin() + pos, N);
  return pos;
}

// For a value above all others, or an empty list, Position equals Count(), which GetItem rejects;
// FinishTable caps it before use.
bool TSortedIntList::IndexOf(int N, int& Position) const {
  const auto it = std::lower_bound(items_.begin(), items_.end(), N);
  Position = static_cast<int>(it - items_.begin());
  return it != items_.end() && *it == N;
}

void TSortedIntList::Check(int Position) const {
  if (Position < 0 || Position >= Count())
    throw platform::EPlatformError("Index (" + std::to_string(Position) + ") out of bounds");
}

int TSortedIntList::GetItem(int Position) const {
  Check(Position);
  return items_[static_cast<std::size_t>(Position)];
}

// Nothing is reordered here, so the caller must pick a value that keeps the list ascending and
// distinct, or IndexOf will miss entries.
void TSortedIntList::SetItem(int Position, int Value) {
  Check(Position);
  items_[static_cast<std::size_t>(Position)] = Value;
}
