/*
 * Parses INI text into a list of sections holding their lines, answers reads and writes by name,
 * and turns the list back into text. A line keeps its raw text for output beside its trimmed key
 * and value for lookup. Two levels of index, section name to position and key to position, serve
 * the lookups. They hold positions in vectors, so removing a section or a line must be followed by
 * a rebuild of the index concerned. Writes change only memory until UpdateFile saves the result of
 * Text.
 */
#include "Platform_IniFiles.h"

#include <system_error>
#include <utility>

#include "Platform_Errors.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"

namespace platform {

namespace {

// A line break inside a name or value would end the line early and start a stray one: it becomes a blank.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one break, so "a\r\nb" becomes "a b" with a single blank.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// emplace leaves an existing entry alone, so of two lines with the same key the earlier one stays
// indexed. That is what makes the first duplicate win.
void TIniFile::TSection::IndexKeys() {
  Keys.clear();
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (!Lines[i].Key.empty()) Keys.emplace(Lines[i].Key, i);
}

TIniFile::TIniFile(std::filesystem::path fileName, bool readExisting) : fileName_(std::move(fileName)) {
  if (!readExisting || fileName_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(fileName_, ec)) return;
  const std::string shown = FromFsPath(fileName_);
  // The size is checked before reading, so an oversized file is never loaded; a file of exactly
  // MaxFileSize still passes.
  const std::uintmax_t size = std::filesystem::file_size(fileName_, ec);
  if (ec) throw EFOpenError("Cannot open file \"" + shown + "\"");
  if (size > MaxFileSize) throw EFOpenError("File \"" + shown + "\" is too large");
  const std::optional<std::string> bytes = ReadFileBytes(fileName_);
  if (!bytes) throw EFOpenError("Cannot open file \"" + shown + "\"");
  Parse(*bytes);
}

TIniFile TIniFile::FromText(std::string_view text, std::filesystem::path fileName) {
  // With false the constructor does not touch a file that may exist under this name; only the
  // given text counts.
  TIniFile ini(std::move(fileName), false);
  ini.Parse(text);
  return ini;
}

void TIniFile::Parse(std::string_view text) {
  sections_.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // After a final LF this equals the text size and the loop ends, so "a=1\n" gives one line and
    // no empty one after it.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    pos = next;

    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      TSection s;
      s.HasHeader = true;
      s.Header = std::string(line);
      const std::size_t close = trimmed.find(']');
      // Text after the bracket is left out of the name but stays in Header: for "[Main] ; x" the
      // bracket is at 5, and 4 characters from 1 give "Main". Without a closing bracket the rest
      // of the line is the name.
      s.Name = Trim(std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections_.push_back(std::move(s));
      continue;
    }
    if (sections_.empty()) sections_.emplace_back();  // lines before the first section
    TLine l;
    l.Raw = std::string(line);
    // Comments, lines without "=" and lines with nothing before it keep an empty key: they are
    // written back from Raw but no lookup finds them. Only the first "=" splits, so "a = b=c" has
    // key "a" and value "b=c".
    if (!trimmed.empty() && trimmed.front() != ';') {
      const std::size_t eq = trimmed.find('=');
      if (eq != std::string::npos) {
        l.Key = Trim(std::string_view(trimmed).substr(0, eq));
        if (!l.Key.empty()) l.Value = Trim(std::string_view(trimmed).substr(eq + 1));
      }
    }
    sections_.back().Lines.push_back(std::move(l));
  }
  for (TSection& s : sections_) s.IndexKeys();
  IndexSections();
}

// Lines before the first header are left out, so asking for an empty section name does not reach
// them.
void TIniFile::IndexSections() {
  index_.clear();
  for (std::size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].HasHeader) index_.emplace(sections_[i].Name, i);
}

const TIniFile::TSection* TIniFile::Find(std::string_view section) const {
  const auto it = index_.find(section);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

// The pointer goes into sections_ and holds only until a section is added or removed.
TIniFile::TSection* TIniFile::Find(std::string_view section) {
  const auto it = index_.find(section);
  return it == index_.end() ? nullptr : &sections_[it->second];
}

const TIniFile::TLine* TIniFile::FindKey(const TSection& s, std::string_view ident) {
  const auto it = s.Keys.find(ident);
  return it == s.Keys.end() ? nullptr : &s.Lines[it->second];
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) const {
  const TSection* s = Find(section);
  const TLine* l = s ? FindKey(*s, ident) : nullptr;
  return l ? l->Value : std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
  const TSection* s = Find(section);
  const TLine* l = s ? FindKey(*s, ident) : nullptr;
  int value = 0;
  return l && TryStrToInt(l->Value, value) ? value : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  // The default travels as 1 or 0, so a missing or non-integer value comes back as def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const {
  const TSection* s = Find(section);
  const TLine* l = s ? FindKey(*s, ident) : nullptr;
  double value = 0;
  return l && TryStrToFloat(l->Value, value, true) ? value : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  // Names are cleaned the way Parse trims them, before the lookup, so that a padded name finds the
  // existing entry instead of adding a second one.
  const std::string name = Trim(OneLine(section));
  const std::string key = Trim(OneLine(ident));
  const std::string text = OneLine(value);
  TSection* s = Find(name);
  if (!s) {
    TSection added;
    added.HasHeader = true;
    added.Header = "[" + name + "]";
    added.Name = name;
    sections_.push_back(std::move(added));
    index_.emplace(sections_.back().Name, sections_.size() - 1);
    // Taken only after push_back, which may move the sections in memory.
    s = &sections_.back();
  }
  if (const auto it = s->Keys.find(key); it != s->Keys.end()) {
    TLine& l = s->Lines[it->second];
    // The key keeps the spelling of the file, but blanks around "=" go: writing 7 over "Width = 5"
    // gives "Width=7".
    l.Raw = l.Key + "=" + text;
    l.Value = Trim(text);
    return;
  }
  // After the last line that is not blank, so that blank lines before the next section stay there.
  std::size_t at = s->Lines.size();
  while (at > 0 && Trim(s->Lines[at - 1].Raw).empty()) --at;
  TLine l;
  l.Key = key;
  l.Raw = l.Key + "=" + text;
  l.Value = Trim(text);
  // With the lines "a=1", blank, blank, at is 1 and the new line lands before both blanks.
  s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
  // Only blank lines follow the new one, so no other key moves.
  s->Keys.emplace(s->Lines[at].Key, at);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int64_t value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

bool TIniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  const TSection* s = Find(section);
  return s && FindKey(*s, ident);
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const TSection& s : sections_)
    if (s.HasHeader) names.push_back(s.Name);
  return names;
}

// Walks the lines rather than the index, so a key given twice is listed twice.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const TSection* s = Find(section))
    for (const TLine& l : s->Lines)
      if (!l.Key.empty()) keys.push_back(l.Key);
  return keys;
}

void TIniFile::EraseSection(std::string_view section) {
  const auto it = index_.find(section);
  if (it == index_.end()) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Later sections have moved down by one. If another section has the erased name, the rebuilt
  // index now finds that one.
  IndexSections();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  TSection* s = Find(section);
  if (!s) return;
  const auto it = s->Keys.find(ident);
  if (it == s->Keys.end()) return;
  s->Lines.erase(s->Lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  // The positions after the erased line have shifted; a later duplicate of the key, hidden until
  // now, becomes the one that is read.
  s->IndexKeys();
}

// The index must go together with the sections it points into. The file name stays, so a following
// UpdateFile writes an empty file.
void TIniFile::Clear() {
  sections_.clear();
  index_.clear();
}

std::string TIniFile::Text() const {
  // The first pass adds up the exact length, 2 for each CR LF, so the output is built in one
  // allocation.
  std::size_t size = 0;
  for (const TSection& s : sections_) {
    if (s.HasHeader) size += s.Header.size() + 2;
    for (const TLine& l : s.Lines) size += l.Raw.size() + 2;
  }
  std::string out;
  out.reserve(size);
  for (const TSection& s : sections_) {
    if (s.HasHeader) out.append(s.Header).append("\r\n");
    for (const TLine& l : s.Lines) out.append(l.Raw).append("\r\n");
  }
  return out;
}

void TIniFile::UpdateFile() const { WriteFileAtomic(fileName_, Text()); }

}  // namespace platform
