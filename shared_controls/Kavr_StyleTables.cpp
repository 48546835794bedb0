/*
 * Keeps a table of font, paragraph and combined styles with their groups, icons and shortcuts, and
 * reads and writes it as an ini file. The table owns its styles and groups; combined styles point
 * at a font and a paragraph style, and display names point at groups, so a deletion first
 * redirects or removes those pointers. Icons are two lists: names sorted without regard to letter
 * case, and pictures the names refer to by index. Loading replaces the contents and links combined
 * styles by name once the styles are read. Saving writes names instead of pointers, so a renamed
 * style needs UpdateComboStylesNames first.
 */
#include "Kavr_StyleTables.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "Platform_Errors.h"
#include "Platform_IniFiles.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

using namespace platform;

namespace {

// Also fixes the layout of the picture text: 16 * 16 pixels at 8 hex digits each make 2048
// characters, so another size could not read existing files.
constexpr int kIconSize = 16;

// Case-insensitive maps for the lookups of one load.
struct TNameHash : TextHash {
  using is_transparent = void;
};
// The hash and the equality must both be transparent; otherwise a find with a string_view, as
// LoadStyleTable does for group names, would not compile.
struct TNameEqual : TextEqual {
  using is_transparent = void;
};
template <class T>
using TNameMap = std::unordered_map<std::string, T, TNameHash, TNameEqual>;

// Makes the name absolute against the current directory; if that fails, the path is used as given
// instead of raising an error.
std::filesystem::path FullPath(std::string_view fileName) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(ToFsPath(fileName), ec);
  return ec ? ToFsPath(fileName) : p;
}

// The indexes i below count for which prefix + i is among names (first-match lookups read them later), ascending.
// Looping over these instead of 0 .. count - 1 gives the same entries while a count read from the file cannot make
// the load run longer than the file is big.
std::vector<int> PresentIndexes(const std::vector<std::string>& names, std::string_view prefix, int count) {
  // Works on names already read, so a count of 2000000000 with three sections costs three steps.
  // With the prefix "Name", "Name0" passes, while "NamesCount" fails the digit test and a bare
  // "Name" the length test.
  std::vector<int> found;
  for (const std::string& name : names) {
    if (name.size() <= prefix.size() || !StartsWithText(name, prefix)) continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    // Ten digits at most keep std::stoll from overflowing. A leading zero is refused because
    // Indexed never builds such a name: "Style01" would be taken for 1 and then looked up as
    // "Style1".
    if (digits.size() > 10 || (digits.size() > 1 && digits.front() == '0')) continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return IsAsciiDigit(Byte(c)); })) continue;
    const long long index = std::stoll(std::string(digits));
    // The count is an int, so an index below it fits the cast; a zero or negative count lets
    // nothing through.
    if (index < count) found.push_back(static_cast<int>(index));
  }
  // File order does not matter: entries come back by number, and a name that occurs twice is
  // loaded once.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string Indexed(std::string_view prefix, int index) { return std::string(prefix) + IntToStr(index); }

// The value of two hex digits in either letter case, or -1 if one of them is not a hex digit: "1F"
// gives 1 * 16 + 15 = 31.
int HexPair(char hi, char lo) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  const int h = digit(hi), l = digit(lo);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// TColor $TTBBGGRR <-> the ARGB32 pixel that keeps it (alpha TT, red RR, green GG, blue BB).
QRgb PixelOfColor(std::uint32_t c) { return qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24); }
// Exact inverse of PixelOfColor: the color $00FF8040 becomes red $40, green $80, blue $FF, alpha
// 0, and comes back as $00FF8040. It needs an unpremultiplied format such as ARGB32, or colors
// with a low alpha would lose bits.
std::uint32_t ColorOfPixel(QRgb p) {
  return (static_cast<std::uint32_t>(qAlpha(p)) << 24) | (static_cast<std::uint32_t>(qBlue(p)) << 16) |
         (static_cast<std::uint32_t>(qGreen(p)) << 8) | static_cast<std::uint32_t>(qRed(p));
}

}  // namespace

// ---- styles and groups

void TKavrStyleGroup::CopyTo(TKavrStyleGroup& Dest) const {
  Dest.Name = Name;
  Dest.Comment = Comment;
}

// Names are copied with their group pointers, not the groups, so both styles then refer to the
// same groups, which must outlive the copy too.
void TKavrStyle::CopyTo(TKavrStyle& Dest) const {
  if (&Dest == this) return;
  Dest.Name = Name;
  Dest.Icon = Icon;
  Dest.Visible = Visible;
  Dest.Names = Names;
  Dest.ShortCuts = ShortCuts;
}

// Dest may be of another kind: it then gets just the common part from TKavrStyle::CopyTo, and its
// own kind's fields stay as they were. The paragraph and combined versions work the same way.
void TKavrFontStyle::CopyTo(TKavrStyle& Dest) const {
  TKavrStyle::CopyTo(Dest);
  if (auto* d = dynamic_cast<TKavrFontStyle*>(&Dest)) {
    d->FontName = FontName;
    d->FontSize = FontSize;
    d->Bold = Bold;
    d->Italic = Italic;
    d->Underline = Underline;
    d->Color = Color;
    d->VAlign = VAlign;
  }
}

void TKavrParaStyle::CopyTo(TKavrStyle& Dest) const {
  TKavrStyle::CopyTo(Dest);
  if (auto* d = dynamic_cast<TKavrParaStyle*>(&Dest)) {
    d->HAlign = HAlign;
    d->MarginLeft = MarginLeft;
    d->MarginRight = MarginRight;
    d->MarginTop = MarginTop;
    d->MarginBottom = MarginBottom;
    d->Indent = Indent;
    d->LinesSpacing = LinesSpacing;
    d->Clear = Clear;
    d->Revision = Revision;
  }
}

// The two references are copied as plain pointers; the copy shares the font and paragraph style
// and owns neither.
void TKavrComboStyle::CopyTo(TKavrStyle& Dest) const {
  TKavrStyle::CopyTo(Dest);
  if (auto* d = dynamic_cast<TKavrComboStyle*>(&Dest)) {
    d->FontStyle = FontStyle;
    d->FontStyleRef = FontStyleRef;
    d->ParaStyle = ParaStyle;
    d->ParaStyleRef = ParaStyleRef;
  }
}

// ---- the table

TKavrStyleTable::TKavrStyleTable() {
  // The three default styles are members, not entries of Styles_: they have no index, are not
  // found by StyleByName and are not saved. They serve as fallbacks and, for fonts and paragraphs,
  // as templates for AddStyle.
  DefaultFontStyle.Name = "DefaultFontStyle";
  DefaultFontStyle.FontName = "Times New Roman";
  DefaultFontStyle.FontSize = 16.0;
  DefaultParaStyle.Name = "DefaultParaStyle";
  DefaultParaStyle.MarginLeft = 10.0;
  DefaultParaStyle.MarginRight = 10.0;
  DefaultComboStyle.Name = "DefaultComboStyle";
  // Points at members of this same table, so these two references stay valid as long as the table
  // lives.
  DefaultComboStyle.FontStyleRef = &DefaultFontStyle;
  DefaultComboStyle.ParaStyleRef = &DefaultParaStyle;
  Images_.Width = kIconSize;
  Images_.Height = kIconSize;
}

TKavrStyleTable::~TKavrStyleTable() { Clear(); }

// Visits the listed styles and then the three defaults. Group removal relies on this, because a
// default style can also hold display names that point at a group.
template <class F>
void TKavrStyleTable::ForEachStyle(F f) {
  for (auto& s : Styles_) f(*s);
  f(DefaultFontStyle);
  f(DefaultParaStyle);
  f(DefaultComboStyle);
}

// Finds the first style of that kind whose name matches in any letter case. Names need not be
// unique: a font and a paragraph style may share one, and of two fonts with the same name the
// earlier is found. Style is nil whenever the result is False.
bool TKavrStyleTable::StyleByName(TKavrStyleType Type, std::string_view Name, TKavrStyle*& Style) const {
  Style = nullptr;
  if (Name.empty() || Type > kstCombo) return false;
  for (const auto& s : Styles_)
    if (ClassToStyleType(s.get()) == Type && SameText(s->Name, Name)) {
      Style = s.get();
      return true;
    }
  return false;
}

bool TKavrStyleTable::StyleExists(TKavrStyleType Type, std::string_view Name) const {
  TKavrStyle* s = nullptr;
  return StyleByName(Type, Name, s);
}

// Style is set in either case: to the match, or to the default style with the result False. The
// static_cast holds because StyleByName compares the actual class. ParaStyle and ComboStyle follow
// the same pattern.
bool TKavrStyleTable::FontStyle(std::string_view Name, TKavrFontStyle*& Style) {
  TKavrStyle* s = nullptr;
  const bool found = StyleByName(kstFont, Name, s);
  Style = found ? static_cast<TKavrFontStyle*>(s) : &DefaultFontStyle;
  return found;
}

bool TKavrStyleTable::ParaStyle(std::string_view Name, TKavrParaStyle*& Style) {
  TKavrStyle* s = nullptr;
  const bool found = StyleByName(kstPara, Name, s);
  Style = found ? static_cast<TKavrParaStyle*>(s) : &DefaultParaStyle;
  return found;
}

bool TKavrStyleTable::ComboStyle(std::string_view Name, TKavrComboStyle*& Style) {
  TKavrStyle* s = nullptr;
  const bool found = StyleByName(kstCombo, Name, s);
  Style = found ? static_cast<TKavrComboStyle*>(s) : &DefaultComboStyle;
  return found;
}

// An index out of range gives nil; DeleteStyle uses that as its range check.
TKavrStyle* TKavrStyleTable::GetStyle(int Index) const {
  return Index >= 0 && Index < static_cast<int>(Styles_.size()) ? Styles_[static_cast<std::size_t>(Index)].get()
                                                                 : nullptr;
}

// A type past kstCombo counts the styles of every kind.
int TKavrStyleTable::StylesCount(TKavrStyleType Type) const {
  if (Type > kstCombo) return static_cast<int>(Styles_.size());
  return static_cast<int>(std::count_if(Styles_.begin(), Styles_.end(),
                                        [&](const auto& s) { return ClassToStyleType(s.get()) == Type; }));
}

int TKavrStyleTable::IndexOfStyle(const TKavrStyle* Style) const {
  for (std::size_t i = 0; i < Styles_.size(); ++i)
    if (Styles_[i].get() == Style) return static_cast<int>(i);
  return -1;
}

// Appends a style and returns a pointer the table keeps owning; nil for a type past kstCombo.
// Pointers to other styles stay valid, since the list holds pointers and only those move when it
// grows.
TKavrStyle* TKavrStyleTable::AddStyle(TKavrStyleType Type) {
  if (Type > kstCombo) return nullptr;
  std::unique_ptr<TKavrStyle> s = StyleTypeToClass(Type)();
  // The copy takes everything the default has, its name included, so a new font style is called
  // "DefaultFontStyle" until the caller renames it. A combined style stays as its constructor
  // makes it.
  if (Type == kstFont) DefaultFontStyle.CopyTo(*s);
  if (Type == kstPara) DefaultParaStyle.CopyTo(*s);
  Styles_.push_back(std::move(s));
  return Styles_.back().get();
}

// An index out of range raises EListError before anything changes. Pointers to the deleted style
// held by callers are invalid afterwards, and later styles move down by one.
void TKavrStyleTable::DeleteStyle(int Index) {
  TKavrStyle* s = GetStyle(Index);
  if (!s) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  // Must run before the erase: combined styles using this one switch to the default font or
  // paragraph style, or they would be left pointing at freed memory.
  for (const auto& other : Styles_)
    if (auto* combo = dynamic_cast<TKavrComboStyle*>(other.get())) {
      if (combo->FontStyleRef == s) combo->FontStyleRef = &DefaultFontStyle;
      if (combo->ParaStyleRef == s) combo->ParaStyleRef = &DefaultParaStyle;
    }
  Styles_.erase(Styles_.begin() + Index);
}

void TKavrStyleTable::ClearStyles() {
  // Every style goes, so no reference to one of them remains to be redirected.
  while (!Styles_.empty()) Styles_.pop_back();
}

TKavrStyle* TKavrStyleTable::GetDefaultStyle(TKavrStyleType Type) {
  switch (Type) {
    case kstFont: return &DefaultFontStyle;
    case kstPara: return &DefaultParaStyle;
    case kstCombo: return &DefaultComboStyle;
    default: return nullptr;
  }
}

// Gives a factory function, not an object. Each call makes a fresh style that the caller owns and
// that is not yet in the table.
TKavrStyleClass TKavrStyleTable::StyleTypeToClass(TKavrStyleType Type) {
  switch (Type) {
    case kstFont: return [] { return std::unique_ptr<TKavrStyle>(new TKavrFontStyle); };
    case kstPara: return [] { return std::unique_ptr<TKavrStyle>(new TKavrParaStyle); };
    case kstCombo: return [] { return std::unique_ptr<TKavrStyle>(new TKavrComboStyle); };
    default: return [] { return std::make_unique<TKavrStyle>(); };
  }
}

// The kind comes from the actual class and is not stored in the style; nil gives kstNone.
TKavrStyleType TKavrStyleTable::ClassToStyleType(const TKavrStyle* Style) {
  if (dynamic_cast<const TKavrFontStyle*>(Style)) return kstFont;
  if (dynamic_cast<const TKavrParaStyle*>(Style)) return kstPara;
  if (dynamic_cast<const TKavrComboStyle*>(Style)) return kstCombo;
  return kstNone;
}

// To be called after a font or paragraph style is renamed. The file stores the FontStyle and
// ParaStyle texts, so with an old name there the combined style would not find its part on the
// next load and would be dropped. Users are found by pointer, which a rename does not affect.
void TKavrStyleTable::UpdateComboStylesNames(const TKavrStyle* Style) {
  const TKavrStyleType type = ClassToStyleType(Style);
  if (type != kstFont && type != kstPara) return;
  for (const auto& s : Styles_)
    if (auto* combo = dynamic_cast<TKavrComboStyle*>(s.get())) {
      if (type == kstFont && combo->FontStyleRef == Style) combo->FontStyle = Style->Name;
      if (type == kstPara && combo->ParaStyleRef == Style) combo->ParaStyle = Style->Name;
    }
}

// ---- groups

TKavrStyleGroup* TKavrStyleTable::GetGroup(int Index) const {
  return Index >= 0 && Index < GetGroupsCount() ? Groups_[static_cast<std::size_t>(Index)].get() : nullptr;
}

// Looks up by name in any letter case, while IndexOfGroup compares addresses; both give -1 for no
// match.
int TKavrStyleTable::GroupIndex(std::string_view Name) const {
  for (std::size_t i = 0; i < Groups_.size(); ++i)
    if (SameText(Groups_[i]->Name, Name)) return static_cast<int>(i);
  return -1;
}

int TKavrStyleTable::IndexOfGroup(const TKavrStyleGroup* Group) const {
  for (std::size_t i = 0; i < Groups_.size(); ++i)
    if (Groups_[i].get() == Group) return static_cast<int>(i);
  return -1;
}

// ASCII letters, digits and underscore only. With no colon in a group name, the "group::text"
// entries SaveStyleTable writes can be split at the first "::".
bool TKavrStyleTable::CheckAvailableName(std::string_view Name) {
  return !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  });
}

// Returns nil for an unfit name or one already taken in any letter case; otherwise the new group,
// which the table owns.
TKavrStyleGroup* TKavrStyleTable::AddGroup(std::string_view Name) {
  if (!CheckAvailableName(Name) || GroupIndex(Name) >= 0) return nullptr;
  auto g = std::make_unique<TKavrStyleGroup>();
  g->Name = std::string(Name);
  Groups_.push_back(std::move(g));
  return Groups_.back().get();
}

void TKavrStyleTable::DeleteGroup(int Index) {
  TKavrStyleGroup* g = GetGroup(Index);
  if (!g) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  // Display names of the group go first, from the default styles as well, and DefaultGroup is
  // reset; a pointer left behind would refer to a freed group.
  ForEachStyle([g](TKavrStyle& s) {
    std::erase_if(s.Names, [g](const TKavrStyleName& n) { return n.Group == g; });
  });
  if (DefaultGroup == g) DefaultGroup = nullptr;
  Groups_.erase(Groups_.begin() + Index);
}

void TKavrStyleTable::ClearGroups() {
  // Every group goes, so every display name that has one goes with it.
  ForEachStyle([](TKavrStyle& s) {
    std::erase_if(s.Names, [](const TKavrStyleName& n) { return n.Group != nullptr; });
  });
  DefaultGroup = nullptr;
  while (!Groups_.empty()) Groups_.pop_back();
}

// The display name of the style in that group, matched by the group's address; the first entry
// counts. Empty if there is none or an argument is nil.
std::string TKavrStyleTable::GetActualName(const TKavrStyle* Style, const TKavrStyleGroup* Group) {
  if (!Style || !Group) return {};
  for (const TKavrStyleName& n : Style->Names)
    if (n.Group == Group) return n.Text;
  return {};
}

// ---- icons

std::size_t TKavrStyleTable::IconPosition(std::string_view Name) const {
  return static_cast<std::size_t>(
      std::lower_bound(IconNames_.begin(), IconNames_.end(), Name,
                       [](const TIconName& n, std::string_view key) { return CompareText(n.Name, key) < 0; }) -
      IconNames_.begin());
}

// The result is a position in the sorted name list, not a picture index; GetIconImage turns one
// into the other.
int TKavrStyleTable::IndexOfIcon(std::string_view Name) const {
  const std::size_t at = IconPosition(Name);
  return at < IconNames_.size() && SameText(IconNames_[at].Name, Name) ? static_cast<int>(at) : -1;
}

// Builds a picture from its hex text and puts it at Index, or at the end for -1. Returns its
// position, or -1 if the text is too short, which is tested before the index. It adds no icon
// name; that is left to the caller.
int TKavrStyleTable::InsertImage(std::string_view Text, int Index) {
  if (Text.size() < ImageTextLength) return -1;
  const int count = Images_.Count();
  if (Index != -1 && (Index < 0 || Index > count))
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  QImage picture(kIconSize, kIconSize, QImage::Format_ARGB32);
  for (int x = 0; x < kIconSize; ++x)
    for (int y = 0; y < kIconSize; ++y) {
      // Pixels are stored column by column: pixel (1, 2) starts at character (1 * 16 + 2) * 8 =
      // 144. GetImageString must use the same order.
      const char* d = Text.data() + static_cast<std::size_t>((x * kIconSize + y) * 8);
      std::uint32_t value = 0;
      for (int k = 0; k < 4; ++k) {
        const int byte = HexPair(d[k * 2], d[k * 2 + 1]);
        // One bad digit turns this whole pixel into 0; the other pixels are still read.
        if (byte < 0) {
          value = 0;
          break;
        }
        value = (value << 8) | static_cast<std::uint32_t>(byte);
      }
      picture.setPixel(x, y, PixelOfColor(value));
    }
  if (Index == -1 || Index == count) {
    Images_.Pictures.push_back(std::move(picture));
    return count;
  }
  Images_.Pictures.insert(Images_.Pictures.begin() + Index, std::move(picture));
  // Pictures from Index on have moved up by one, so the names that refer to them follow; without
  // this, icons would show their neighbor's picture.
  for (TIconName& n : IconNames_)
    if (n.Image >= Index) ++n.Image;
  return Index;
}

// Stores the name in upper case and refuses an empty or taken name or a bitmap that is not 16 x
// 16. False means nothing was changed.
bool TKavrStyleTable::AddIcon(std::string_view Name, const QImage& Bitmap) {
  const std::string name = UpperCase(Name);
  if (name.empty() || IndexOfIcon(name) >= 0 || Bitmap.width() != kIconSize || Bitmap.height() != kIconSize)
    return false;
  QImage picture(kIconSize, kIconSize, QImage::Format_ARGB32);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      const QRgb p = Bitmap.pixel(x, y);
      // The alpha is set to 0 so that the pixel reads back as a plain $00BBGGRR color in the
      // picture text.
      picture.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), 0));
    }
  Images_.Pictures.push_back(std::move(picture));
  // The picture was appended just before, hence Count() - 1. The name goes to its sorted place,
  // which keeps the binary search working.
  IconNames_.insert(IconNames_.begin() + static_cast<std::ptrdiff_t>(IconPosition(name)),
                    TIconName{name, Images_.Count() - 1});
  return true;
}

// Copies into RGB32, which has no alpha: the stored pixels usually carry alpha 0 and would be
// drawn fully transparent. An unknown name gives a null image.
QImage TKavrStyleTable::GetIcon(std::string_view Name) const {
  const int at = IndexOfIcon(Name);
  if (at < 0) return {};
  const QImage& raw = Images_.Pictures[static_cast<std::size_t>(IconNames_[static_cast<std::size_t>(at)].Image)];
  QImage icon(kIconSize, kIconSize, QImage::Format_RGB32);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) icon.setPixel(x, y, qRgb(qRed(raw.pixel(x, y)), qGreen(raw.pixel(x, y)),
                                                                  qBlue(raw.pixel(x, y))));
  return icon;
}

// Index is a position in the name list; the picture to remove is found through it. Styles that
// name this icon keep the text until SaveStyleTable clears it.
void TKavrStyleTable::DeleteIcon(int Index) {
  if (Index < 0 || Index >= GetIconsCount()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  const int image = IconNames_[static_cast<std::size_t>(Index)].Image;
  Images_.Pictures.erase(Images_.Pictures.begin() + image);
  IconNames_.erase(IconNames_.begin() + Index);
  // Closes the gap in the picture numbers: after picture 2 is removed, a name with image 5 refers
  // to 4.
  for (TIconName& n : IconNames_)
    if (n.Image > image) --n.Image;
}

std::string TKavrStyleTable::GetIconName(int Index) const {
  return Index >= 0 && Index < GetIconsCount() ? IconNames_[static_cast<std::size_t>(Index)].Name : std::string();
}

int TKavrStyleTable::GetIconImage(int Index) const {
  return Index >= 0 && Index < GetIconsCount() ? IconNames_[static_cast<std::size_t>(Index)].Image : -1;
}

void TKavrStyleTable::ClearImages() {
  Images_.Pictures.clear();
  IconNames_.clear();
}

// Inverse of InsertImage, with the same column order. An index out of range gives an empty string.
std::string TKavrStyleTable::GetImageString(int Index) const {
  if (Index < 0 || Index >= Images_.Count()) return {};
  const QImage& picture = Images_.Pictures[static_cast<std::size_t>(Index)];
  static const char kHex[] = "0123456789ABCDEF";
  std::string text(ImageTextLength, '0');
  for (int x = 0; x < kIconSize; ++x)
    for (int y = 0; y < kIconSize; ++y) {
      std::uint32_t value = 0;
      if (x < picture.width() && y < picture.height()) value = ColorOfPixel(picture.pixel(x, y));
      char* d = text.data() + static_cast<std::size_t>((x * kIconSize + y) * 8);
      // Digits are filled from the right, lowest four bits first, so the text reads from the
      // highest digit down.
      for (int k = 7; k >= 0; --k, value >>= 4) d[k] = kHex[value & 0xF];
    }
  return text;
}

// ---- shortcuts

bool TKavrStyleTable::CorrectShortCut(std::string_view Code) {
  if (Code.size() != 6 || Code[0] < '0' || Code[0] > '7' || Code[1] != '-') return false;
  const int hi = HexPair(Code[2], Code[3]), lo = HexPair(Code[4], Code[5]);
  if (hi < 0 || lo < 0) return false;
  const int key = hi * 256 + lo;
  if (key == 0) return false;
  return Code[0] != '0' || (key >= VK_F1 && key <= VK_F10);
}

// The modifiers add up as Ctrl 1, Alt 2, Shift 4: Ctrl+Shift+S gives 1 + 4 = 5 and key $53, so
// "5-0053". What CorrectShortCut would refuse for its key or missing modifier gives an empty
// string.
std::string TKavrStyleTable::CreateShortCut(TKeyWord Key, TShiftState Shift) {
  const int d = (Shift.Contains(ssCtrl) ? 1 : 0) + (Shift.Contains(ssAlt) ? 2 : 0) + (Shift.Contains(ssShift) ? 4 : 0);
  if (Key == 0 || (d == 0 && (Key < VK_F1 || Key > VK_F10))) return {};
  return IntToStr(d) + "-" + IntToHex(Key, 4);
}

// Key 0 signals an incorrect code, which is unambiguous because CorrectShortCut accepts no code
// with key 0.
void TKavrStyleTable::ParseShortCut(std::string_view Code, TKeyWord& Key, TShiftState& Shift) {
  Key = 0;
  Shift = TShiftState();
  if (!CorrectShortCut(Code)) return;
  const int d = Code[0] - '0';
  if (d & 1) Shift.Include(ssCtrl);
  if (d & 2) Shift.Include(ssAlt);
  if (d & 4) Shift.Include(ssShift);
  Key = static_cast<TKeyWord>(HexPair(Code[2], Code[3]) * 256 + HexPair(Code[4], Code[5]));
}

// Text for display: "5-0053" becomes "Ctrl - Shift - S". A correct code whose key has no name
// here, such as "1-007A" for Ctrl+F11, gives an empty string, so an empty result does not prove
// the code incorrect.
std::string TKavrStyleTable::GetShortCutUserStr(std::string_view Code) {
  TKeyWord key = 0;
  TShiftState shift;
  ParseShortCut(Code, key, shift);
  if (key == 0) return {};
  std::string name;
  // The virtual key codes of digits and letters equal their ASCII codes, so the key itself is the
  // character to show.
  if (key >= '0' && key <= '9') {
    name = std::string(1, static_cast<char>(key));
  } else if (key >= 'A' && key <= 'Z') {
    name = std::string(1, static_cast<char>(key));
  } else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    name = "(Num " + std::string(1, static_cast<char>('0' + key - VK_NUMPAD0)) + ")";
  } else if (key >= VK_F1 && key <= VK_F10) {
    name = "F" + IntToStr(key - VK_F1 + 1);
  } else {
    switch (key) {
      case 8: name = "BackSpc"; break;
      case 9: name = "Tab"; break;
      case 13: name = "Enter"; break;
      case 27: name = "Esc"; break;
      case 32: name = "Space"; break;
      case 33: name = "PageUp"; break;
      case 34: name = "PageDown"; break;
      case 35: name = "End"; break;
      case 36: name = "Home"; break;
      case 45: name = "Ins"; break;
      case 46: name = "Del"; break;
      case 106: name = "(Num *)"; break;
      case 107: name = "(Num +)"; break;
      case 109: name = "(Num -)"; break;
      case 110: name = "(Num .)"; break;
      case 111: name = "(Num /)"; break;
      case 186: name = ";"; break;
      case 187: name = "+"; break;
      case 188: name = ","; break;
      case 189: name = "-"; break;
      case 190: name = "."; break;
      case 191: name = "/"; break;
      case 192: name = "~"; break;
      case 219: name = "["; break;
      case 220: name = "\\"; break;
      case 221: name = "]"; break;
      case 222: name = "\""; break;
      default: return {};
    }
  }
  std::string text;
  if (shift.Contains(ssCtrl)) text += "Ctrl - ";
  if (shift.Contains(ssAlt)) text += "Alt - ";
  if (shift.Contains(ssShift)) text += "Shift - ";
  return text + name;
}

// Searches from the end, so if several styles share a code, the one added last wins. Codes are
// compared as exact text: the letter case of the hex digits must match the stored one.
TKavrStyle* TKavrStyleTable::StyleByShortCut(std::string_view Code) const {
  if (!CorrectShortCut(Code)) return nullptr;
  for (auto it = Styles_.rbegin(); it != Styles_.rend(); ++it)
    if (std::find((*it)->ShortCuts.begin(), (*it)->ShortCuts.end(), Code) != (*it)->ShortCuts.end())
      return it->get();
  return nullptr;
}

// Invalidates every pointer to a listed style or group. The default styles remain with their fonts
// and margins and lose only the display names that had a group.
void TKavrStyleTable::Clear() {
  ClearGroups();
  ClearStyles();
  ClearImages();
}

// ---- the file

bool TKavrStyleTable::LoadStyleTable(std::string_view FileName) {
  const std::filesystem::path path = FullPath(FileName);
  if (!FileExists(path)) return false;
  std::unique_ptr<TIniFile> file;
  try {
    file = std::make_unique<TIniFile>(path);
  } catch (const EStreamError&) {
    return false;  // there but unreadable or too large: the table stays as it was
  }
  const TIniFile& ini = *file;
  // Comes after the file has been opened, so the old contents survive a failed open.
  Clear();
  const std::vector<std::string> sections = ini.ReadSections();

  // Groups: the first of each name (in any letter case), never an unnamed one.
  TNameMap<TKavrStyleGroup*> groups;
  for (int i : PresentIndexes(sections, "Group", ini.ReadInteger("Options", "GroupsCount", 0))) {
    const std::string section = Indexed("Group", i);
    const std::string name = ini.ReadString(section, "Name", "");
    if (name.empty() || groups.contains(name)) continue;
    auto g = std::make_unique<TKavrStyleGroup>();
    g->Name = name;
    g->Comment = ini.ReadString(section, "Comment", "");
    groups.emplace(name, g.get());
    // Moving the unique_ptr leaves the group at its address, so the pointer just put into the map
    // stays valid for the styles below.
    Groups_.push_back(std::move(g));
  }
  // If no loaded group has that name, DefaultGroup stays nil, as Clear left it.
  if (const auto it = groups.find(ini.ReadString("Options", "DefaultGroup", "")); it != groups.end())
    DefaultGroup = it->second;

  // Images: the first of each upper-cased name; sorted once at the end.
  std::unordered_set<std::string> iconNames;
  for (int i : PresentIndexes(sections, "Image", ini.ReadInteger("Options", "ImagesCount", 0))) {
    const std::string section = Indexed("Image", i);
    const std::string name = UpperCase(ini.ReadString(section, "Name", ""));
    const std::string text = ini.ReadString(section, "Image", "");
    if (name.empty() || text.empty() || iconNames.contains(name)) continue;
    const int image = InsertImage(text, -1);
    if (image < 0) continue;
    // The name is taken only after its picture was accepted, so an entry with a too short text
    // does not block a later one of the same name.
    iconNames.insert(name);
    // Appended unsorted, which saves an insertion per icon; IndexOfIcon must not be used until the
    // sort below is done.
    IconNames_.push_back(TIconName{name, image});
  }
  std::stable_sort(IconNames_.begin(), IconNames_.end(),
                   [](const TIconName& a, const TIconName& b) { return CompareText(a.Name, b.Name) < 0; });

  // Styles.
  for (int i : PresentIndexes(sections, "Style", ini.ReadInteger("Options", "StylesCount", 0))) {
    const std::string section = Indexed("Style", i);
    const TKavrStyleType type = static_cast<TKavrStyleType>(ini.ReadInteger(section, "Type", kstNone) & 0xFF);
    // An unknown type drops the whole section, so later styles may get a lower index than the
    // number in their section name.
    if (type > kstCombo) continue;
    std::unique_ptr<TKavrStyle> style = StyleTypeToClass(type)();
    style->Name = ini.ReadString(section, "Name", section);
    style->Icon = ini.ReadString(section, "Icon", "");
    style->Visible = ini.ReadBool(section, "Visible", false);
    const std::vector<std::string> keys = ini.ReadSection(section);
    const int namesCount = ini.ReadInteger(section, "NamesCount", 0);
    // A style without display names is hidden, whatever its "Visible" entry says.
    if (namesCount <= 0) style->Visible = false;
    for (int j : PresentIndexes(keys, "Name", namesCount)) {
      const std::string entry = ini.ReadString(section, Indexed("Name", j), "");
      // The first "::" splits group from text, so the text may hold another: "Main::Body::1" is
      // the text "Body::1" in group "Main". An entry without "::" or with an unknown group is
      // skipped.
      const std::size_t split = entry.find("::");
      if (split == std::string::npos) continue;
      const auto g = groups.find(std::string_view(entry).substr(0, split));
      if (g == groups.end()) continue;
      style->Names.push_back(TKavrStyleName{entry.substr(split + 2), g->second});
    }
    for (int j : PresentIndexes(keys, "ShortCut", ini.ReadInteger(section, "ShortCutsCount", 0))) {
      std::string code = ini.ReadString(section, Indexed("ShortCut", j), "");
      if (CorrectShortCut(code)) style->ShortCuts.push_back(std::move(code));
    }
    // The style came from its constructor, not AddStyle, so the fallbacks here apply: a paragraph
    // style without margin entries gets 0, not the 10 of DefaultParaStyle.
    if (auto* f = dynamic_cast<TKavrFontStyle*>(style.get())) {
      f->FontName = ini.ReadString(section, "FontName", "Times New Roman");
      f->FontSize = ini.ReadFloat(section, "FontSize", 16.0);
      f->Bold = ini.ReadBool(section, "Bold", false);
      f->Italic = ini.ReadBool(section, "Italic", false);
      f->Underline = ini.ReadBool(section, "Underline", false);
      f->Color = ini.ReadInteger(section, "Color", 0);
      f->VAlign = static_cast<std::uint8_t>(ini.ReadInteger(section, "VAlign", 0) & 0xFF);
    } else if (auto* p = dynamic_cast<TKavrParaStyle*>(style.get())) {
      p->HAlign = static_cast<std::uint8_t>(ini.ReadInteger(section, "HAlign", 0) & 0xFF);
      p->MarginLeft = ini.ReadFloat(section, "MarginLeft", 0);
      p->MarginRight = ini.ReadFloat(section, "MarginRight", 0);
      p->MarginTop = ini.ReadFloat(section, "MarginTop", 0);
      p->MarginBottom = ini.ReadFloat(section, "MarginBottom", 0);
      p->Indent = ini.ReadFloat(section, "Indent", 0);
      p->LinesSpacing = ini.ReadFloat(section, "LinesSpacing", 0);
      p->Clear = ini.ReadBool(section, "Clear", false);
      p->Revision = ini.ReadString(section, "Revision", "");
    } else if (auto* c = dynamic_cast<TKavrComboStyle*>(style.get())) {
      c->FontStyle = ini.ReadString(section, "FontStyle", "");
      c->ParaStyle = ini.ReadString(section, "ParaStyle", "");
    }
    Styles_.push_back(std::move(style));
  }

  // Combined styles take their font and paragraph styles (the first of each name); one that names a missing style
  // is dropped.
  TNameMap<TKavrFontStyle*> fonts;
  TNameMap<TKavrParaStyle*> paras;
  // A separate pass, because a combined style may stand before the styles it names. emplace keeps
  // the first of equal names, as StyleByName would find it, and unnamed styles are left out, so an
  // empty reference counts as missing.
  for (const auto& s : Styles_) {
    if (auto* f = dynamic_cast<TKavrFontStyle*>(s.get()); f && !f->Name.empty()) fonts.emplace(f->Name, f);
    if (auto* p = dynamic_cast<TKavrParaStyle*>(s.get()); p && !p->Name.empty()) paras.emplace(p->Name, p);
  }
  std::erase_if(Styles_, [&](const std::unique_ptr<TKavrStyle>& s) {
    auto* c = dynamic_cast<TKavrComboStyle*>(s.get());
    if (!c) return false;
    const auto f = fonts.find(c->FontStyle);
    const auto p = paras.find(c->ParaStyle);
    // Both references are set before the result is returned, so each combined style that stays has
    // two valid pointers. Only combined styles are removed, which keeps the pointers in the two
    // maps valid.
    c->FontStyleRef = f == fonts.end() ? &DefaultFontStyle : f->second;
    c->ParaStyleRef = p == paras.end() ? &DefaultParaStyle : p->second;
    return f == fonts.end() || p == paras.end();
  });
  return true;
}

// Sections are numbered from 0 without gaps, as PresentIndexes expects them: an index not below
// the stored count would be ignored on loading.
void TKavrStyleTable::SaveStyleTable(std::string_view FileName) {
  TIniFile ini(FullPath(FileName), false);
  ini.WriteInteger("Options", "GroupsCount", GetGroupsCount());
  for (int i = 0; i < GetGroupsCount(); ++i) {
    const std::string section = Indexed("Group", i);
    ini.WriteString(section, "Name", Groups_[static_cast<std::size_t>(i)]->Name);
    ini.WriteString(section, "Comment", Groups_[static_cast<std::size_t>(i)]->Comment);
  }
  ini.WriteString("Options", "DefaultGroup", DefaultGroup ? DefaultGroup->Name : std::string());
  ini.WriteInteger("Options", "StylesCount", static_cast<std::int64_t>(Styles_.size()));

  // One flag per icon name, set when a style uses it; only these icons are written. Unused ones
  // remain in memory but are gone after the next load.
  std::vector<bool> used(IconNames_.size());
  for (std::size_t i = 0; i < Styles_.size(); ++i) {
    TKavrStyle& s = *Styles_[i];
    const std::string section = Indexed("Style", static_cast<int>(i));
    if (!s.Icon.empty()) {
      // Saving can change the table: an icon name that matches no icon is cleared in the style
      // itself, not just left out of the file.
      const int icon = IndexOfIcon(s.Icon);
      if (icon < 0)
        s.Icon.clear();
      else
        used[static_cast<std::size_t>(icon)] = true;
    }
    ini.WriteInteger(section, "Type", ClassToStyleType(&s));
    ini.WriteString(section, "Name", s.Name);
    ini.WriteString(section, "Icon", s.Icon);
    ini.WriteBool(section, "Visible", s.Visible);
    ini.WriteInteger(section, "NamesCount", 0);
    int names = 0;
    for (const TKavrStyleName& n : s.Names)
      if (n.Group) ini.WriteString(section, Indexed("Name", names++), n.Group->Name + "::" + n.Text);
    // Counts the entries really written. Names without a group are skipped and take no number, so
    // the index runs on without gaps; shortcuts are handled alike with empty codes.
    ini.WriteInteger(section, "NamesCount", names);
    ini.WriteInteger(section, "ShortCutsCount", 0);
    int shortCuts = 0;
    for (const std::string& code : s.ShortCuts)
      if (!code.empty()) ini.WriteString(section, Indexed("ShortCut", shortCuts++), code);
    ini.WriteInteger(section, "ShortCutsCount", shortCuts);
    if (const auto* f = dynamic_cast<const TKavrFontStyle*>(&s)) {
      ini.WriteString(section, "FontName", f->FontName);
      ini.WriteFloat(section, "FontSize", f->FontSize);
      ini.WriteBool(section, "Bold", f->Bold);
      ini.WriteBool(section, "Italic", f->Italic);
      ini.WriteBool(section, "Underline", f->Underline);
      ini.WriteInteger(section, "Color", f->Color);
      ini.WriteInteger(section, "VAlign", f->VAlign);
    } else if (const auto* p = dynamic_cast<const TKavrParaStyle*>(&s)) {
      ini.WriteInteger(section, "HAlign", p->HAlign);
      ini.WriteFloat(section, "MarginLeft", p->MarginLeft);
      ini.WriteFloat(section, "MarginRight", p->MarginRight);
      ini.WriteFloat(section, "MarginTop", p->MarginTop);
      ini.WriteFloat(section, "MarginBottom", p->MarginBottom);
      ini.WriteFloat(section, "Indent", p->Indent);
      ini.WriteFloat(section, "LinesSpacing", p->LinesSpacing);
      ini.WriteBool(section, "Clear", p->Clear);
      ini.WriteString(section, "Revision", p->Revision);
    } else if (const auto* c = dynamic_cast<const TKavrComboStyle*>(&s)) {
      // The stored text is written, not the name of the style FontStyleRef points at.
      ini.WriteString(section, "FontStyle", c->FontStyle);
      ini.WriteString(section, "ParaStyle", c->ParaStyle);
    }
  }

  // Used icons are renumbered as they are written: if the first and third of three are used, they
  // become "Image0" and "Image1". The count is therefore known only after the loop.
  int images = 0;
  for (std::size_t i = 0; i < IconNames_.size(); ++i) {
    if (!used[i]) continue;
    const std::string text = GetImageString(IconNames_[i].Image);
    if (text.empty()) continue;
    const std::string section = Indexed("Image", images++);
    ini.WriteString(section, "Name", IconNames_[i].Name);
    ini.WriteString(section, "Image", text);
  }
  ini.WriteInteger("Options", "ImagesCount", images);
  ini.UpdateFile();
}
