// Style tables: libraries of named font, paragraph and combined styles with icons, display names per style group and
// keyboard shortcuts, read from and written to the INI-format style-table file.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform_Colors.h"
#include "Platform_Keys.h"
#include "TDImageButtonUnit.h"

// Style types as the file stores them; kstNone stands for anything else.
using TKavrStyleType = std::uint8_t;
constexpr TKavrStyleType kstFont = 0;
constexpr TKavrStyleType kstPara = 1;
constexpr TKavrStyleType kstCombo = 2;
constexpr TKavrStyleType kstNone = 255;

class TKavrStyleGroup {
 public:
  virtual ~TKavrStyleGroup() = default;
  virtual void CopyTo(TKavrStyleGroup& Dest) const;

  std::string Name;
  std::string Comment;
};

// A style's display name in one group.
struct TKavrStyleName {
  std::string Text;
  TKavrStyleGroup* Group = nullptr;  // the table's, not owned
};

class TKavrStyle {
 public:
  TKavrStyle() = default;
  virtual ~TKavrStyle() = default;
  TKavrStyle(const TKavrStyle&) = delete;
  TKavrStyle& operator=(const TKavrStyle&) = delete;

  // Copies Name, Icon, Visible, Names (with their groups) and ShortCuts over Dest's; a subclass adds its own fields
  // when Dest is of its class.
  virtual void CopyTo(TKavrStyle& Dest) const;

  std::string Name;  // compared without letter case
  std::string Icon;  // an icon name of the table, or empty
  bool Visible = false;
  std::vector<TKavrStyleName> Names;
  std::vector<std::string> ShortCuts;  // codes "d-hhhh"
};

class TKavrFontStyle : public TKavrStyle {
 public:
  void CopyTo(TKavrStyle& Dest) const override;

  std::string FontName;
  double FontSize = 0;
  bool Bold = false, Italic = false, Underline = false;
  platform::TColor Color = 0;
  std::uint8_t VAlign = 0;  // 0 base line, 1 superscript, 2 subscript (GetUVAlign)
};

class TKavrParaStyle : public TKavrStyle {
 public:
  void CopyTo(TKavrStyle& Dest) const override;

  std::uint8_t HAlign = 0;  // 0 left, 1 right, 2 centre, 3 justify (GetUHAlign)
  double MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0, Indent = 0, LinesSpacing = 0;
  bool Clear = false;
  std::string Revision;
};

class TKavrComboStyle : public TKavrStyle {
 public:
  void CopyTo(TKavrStyle& Dest) const override;

  std::string FontStyle;                   // the font style's name
  TKavrFontStyle* FontStyleRef = nullptr;  // not owned; none in a new combined style
  std::string ParaStyle;
  TKavrParaStyle* ParaStyleRef = nullptr;
};

// Makes a new style of one class (what a type stands for).
using TKavrStyleClass = std::unique_ptr<TKavrStyle> (*)();

class TKavrStyleTable {
 public:
  // The picture text of an icon: 256 pixels of 8 hexadecimal digits, column by column.
  static constexpr std::size_t ImageTextLength = 2048;

  TKavrStyleTable();
  ~TKavrStyleTable();
  TKavrStyleTable(const TKavrStyleTable&) = delete;
  TKavrStyleTable& operator=(const TKavrStyleTable&) = delete;

  // Reads the whole table from a style-table file (a CP1251 name). False, with the table unchanged, when the file
  // is missing, unreadable or too large; bad content never fails (defaults, skipped entries).
  bool LoadStyleTable(std::string_view FileName);
  // Writes the whole table, replacing the file atomically: on failure it raises (platform::EStreamError) and the
  // old file stays. Clears the icon of a style whose icon is not in the table; icons no style uses are not written.
  void SaveStyleTable(std::string_view FileName);

  // The style of that type and name (any letter case); the type's default style and false when there is none.
  bool FontStyle(std::string_view Name, TKavrFontStyle*& Style);
  bool ParaStyle(std::string_view Name, TKavrParaStyle*& Style);
  bool ComboStyle(std::string_view Name, TKavrComboStyle*& Style);
  // The first style of the type whose name matches in any letter case; false with an empty name or a type above 2.
  bool StyleByName(TKavrStyleType Type, std::string_view Name, TKavrStyle*& Style) const;
  bool StyleExists(TKavrStyleType Type, std::string_view Name) const;

  // Styles in table order (the default styles are never among them).
  TKavrStyle* GetStyle(int Index) const;
  // Every style for a type above 2, else those of the type.
  int StylesCount(TKavrStyleType Type) const;
  int IndexOfStyle(const TKavrStyle* Style) const;
  // A new style appended; none for a type above 2. A font or paragraph style starts as a copy of its type's default
  // style (name included), a combined style empty.
  TKavrStyle* AddStyle(TKavrStyleType Type);
  // Frees the style. Combined styles that referred to it refer to the default style of its type instead; their
  // name fields stay, so the file still names the missing style.
  void DeleteStyle(int Index);
  void ClearStyles();
  // The default style of the type; none for a type above 2.
  TKavrStyle* GetDefaultStyle(TKavrStyleType Type);
  static TKavrStyleClass StyleTypeToClass(TKavrStyleType Type);
  static TKavrStyleType ClassToStyleType(const TKavrStyle* Style);
  // After a rename: every combined style referring to this font or paragraph style takes its current name.
  void UpdateComboStylesNames(const TKavrStyle* Style);

  // Groups.
  TKavrStyleGroup* GetGroup(int Index) const;
  int GetGroupsCount() const { return static_cast<int>(Groups_.size()); }
  // The first group of that name in any letter case, -1 when none.
  int GroupIndex(std::string_view Name) const;
  int IndexOfGroup(const TKavrStyleGroup* Group) const;
  // A new group appended; none when the name is not available (CheckAvailableName) or taken.
  TKavrStyleGroup* AddGroup(std::string_view Name);
  // Removes every display name in the group, then the group; the default group when it was that one.
  void DeleteGroup(int Index);
  void ClearGroups();
  // Not empty, and only "0"-"9", "A"-"Z", "a"-"z" and "_".
  static bool CheckAvailableName(std::string_view Name);
  // The style's display name in the group; empty when it has none there.
  static std::string GetActualName(const TKavrStyle* Style, const TKavrStyleGroup* Group);

  // Icons. Pictures are kept with their 32-bit colour values as read (see Images()), so a picture text reads back
  // exactly as it was written.
  // Decodes a picture text (characters past 2048 ignored) and appends it (Index -1) or inserts it at Index (names
  // of later pictures move up with them); the picture's index, -1 for a text shorter than 2048 characters.
  // platform::EListError for an Index out of range.
  int InsertImage(std::string_view Text, int Index);
  // Adds a 16 x 16 picture under the upper-cased name; false for an empty or existing name or another size.
  bool AddIcon(std::string_view Name, const QImage& Bitmap);
  // A new 16 x 16 opaque 32-bit picture of the icon; a null image when there is none.
  QImage GetIcon(std::string_view Name) const;
  // By position in the icon names: removes the picture and the name; names of later pictures move down with them.
  void DeleteIcon(int Index);
  std::string GetIconName(int Index) const;
  int GetIconsCount() const { return static_cast<int>(IconNames_.size()); }
  // The position of the name among the icon names (any letter case), -1 when none.
  int IndexOfIcon(std::string_view Name) const;
  // The picture index that the icon name at a position refers to, -1 out of range.
  int GetIconImage(int Index) const;
  void ClearImages();
  // The picture text of a picture (8 upper-case digits per pixel); empty out of range.
  std::string GetImageString(int Index) const;
  // The pictures: 16 x 16, QImage::Format_ARGB32 holding each TColor $TTBBGGRR as alpha TT, red RR, green GG,
  // blue BB (the top byte, normally 0, rides in the alpha channel: draw the pictures through GetIcon or with the
  // alpha made opaque).
  const TImageList& Images() const { return Images_; }

  // Shortcut codes "d-hhhh": d a bit set (1 Ctrl, 2 Alt, 4 Shift), hhhh the virtual key in hexadecimal.
  static bool CorrectShortCut(std::string_view Code);
  // Empty for key 0, or without a modifier for any key but F1 to F10.
  static std::string CreateShortCut(platform::TKeyWord Key, platform::TShiftState Shift);
  // Key 0 and no modifiers for an invalid code.
  static void ParseShortCut(std::string_view Code, platform::TKeyWord& Key, platform::TShiftState& Shift);
  // "Ctrl - Alt - Shift - F1"; empty for an invalid code or a key without a name.
  static std::string GetShortCutUserStr(std::string_view Code);
  // The last style in table order holding exactly that code; none for an invalid code.
  TKavrStyle* StyleByShortCut(std::string_view Code) const;

  // Groups, styles and images.
  void Clear();

  TKavrFontStyle DefaultFontStyle;
  TKavrParaStyle DefaultParaStyle;
  TKavrComboStyle DefaultComboStyle;
  TKavrStyleGroup* DefaultGroup = nullptr;  // one of the groups, or none

 private:
  struct TIconName {
    std::string Name;  // upper case
    int Image = 0;     // index in Images_
  };
  // The position where an icon name is or would go in the sorted names.
  std::size_t IconPosition(std::string_view Name) const;
  // Every style the table holds names of groups in, the default styles included.
  template <class F>
  void ForEachStyle(F f);

  std::vector<std::unique_ptr<TKavrStyle>> Styles_;
  std::vector<std::unique_ptr<TKavrStyleGroup>> Groups_;
  TImageList Images_;
  std::vector<TIconName> IconNames_;  // sorted without letter case
};
