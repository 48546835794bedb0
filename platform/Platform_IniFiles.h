// INI files kept as written: sections and keys stay in file order, comments and blank lines survive a rewrite, and
// only the lines that change are rewritten. Names compare without letter case (the code page's folding); with a
// section or a key given twice, the first one is read and written. Values may be of any length. The whole file is
// held in memory; UpdateFile writes it back atomically with CRLF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform_Text.h"

namespace platform {

class TIniFile {
 public:
  // Files larger than this are refused (EFOpenError) rather than read.
  static constexpr std::uintmax_t MaxFileSize = 64u << 20;

  // With readExisting the file is read when it exists (EFOpenError when it exists but cannot be read or is larger
  // than MaxFileSize); otherwise, or when there is no file, the INI starts empty. Nothing is written before
  // UpdateFile.
  explicit TIniFile(std::filesystem::path fileName, bool readExisting = true);

  // An INI over the given text (lines end at LF; a CR before it is dropped), not tied to a file until UpdateFile.
  static TIniFile FromText(std::string_view text, std::filesystem::path fileName = {});

  const std::filesystem::path& FileName() const { return fileName_; }

  // The value of the first key of that name in the first section of that name, blanks around it trimmed; def when
  // there is none.
  std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
  // The value read as an integer (decimal, or hexadecimal after "$" or "0x"); def when missing or no integer.
  int ReadInteger(std::string_view section, std::string_view ident, int def) const;
  // An integer value other than 0 is true, 0 false; def when missing or no integer.
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
  // A real number with "." or "," as decimal separator; def when missing or no number.
  double ReadFloat(std::string_view section, std::string_view ident, double def) const;

  // Replaces the value of an existing key in place (the first of that name) or adds the key after the last
  // non-blank line of its section; a missing section is added at the end of the file. A line break in the value is
  // written as a blank, since it would start a stray line.
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, std::int64_t value);
  // "1" or "0".
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // The class library's general float form with ".".
  void WriteFloat(std::string_view section, std::string_view ident, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
  // Section names in file order, each as written (a repeated name is listed each time).
  std::vector<std::string> ReadSections() const;
  // Key names of the first section of that name, in file order, each as written.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Removes the first section of that name with all its lines.
  void EraseSection(std::string_view section);
  // Removes the first key of that name from the first section of that name.
  void DeleteKey(std::string_view section, std::string_view ident);
  // Forgets every line.
  void Clear();

  // The file's bytes as UpdateFile writes them: every line ends with CR LF.
  std::string Text() const;
  // Replaces the file atomically with Text(); EFCreateError / EWriteError on failure (the old file then stays).
  void UpdateFile() const;

 private:
  // Case-insensitive keys that string views look up without a copy.
  struct TNameHash : TextHash {
    using is_transparent = void;
  };
  struct TNameEqual : TextEqual {
    using is_transparent = void;
  };
  using TNameIndex = std::unordered_map<std::string, std::size_t, TNameHash, TNameEqual>;

  struct TLine {
    std::string Raw;    // as read, or as last written ("Key=Value")
    std::string Key;    // trimmed; empty for comments, blank and other lines
    std::string Value;  // trimmed
  };
  struct TSection {
    bool HasHeader = false;  // false only for the lines before the first section
    std::string Header;      // the header line as written
    std::string Name;        // trimmed, without brackets
    std::vector<TLine> Lines;
    TNameIndex Keys;  // first line of each key
    void IndexKeys();
  };

  void Parse(std::string_view text);
  void IndexSections();
  const TSection* Find(std::string_view section) const;
  TSection* Find(std::string_view section);
  static const TLine* FindKey(const TSection& s, std::string_view ident);

  std::filesystem::path fileName_;
  std::vector<TSection> sections_;
  TNameIndex index_;  // first section of each name
};

}  // namespace platform
