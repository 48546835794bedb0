// The markup container: a small tree of named elements with string attributes (no text content), and its three
// encodings in streams: text (".SGM"), binary with a table of shared strings (".KELM") and compressed text (".ZSG").
//
// Every failure raises EObservedException with the unit "Kelm_SDK_Kelm_MarkUps". Reading is safe on any input: a
// damaged or truncated stream ends the read with an exception, and the container under construction is freed.
//   "OEGeneral_FileReadError"        the stream yields no byte before its end (bytes read, stream class)
//   "OEGeneral_UnexpectedEOF"        the text or a binary record ends early (bytes read, stream class)
//   "OEGeneral_UnexpectedInFile"     a character, count, index, length or nesting other than required (expected,
//                                    found, bytes read, stream class); also a damaged zlib stream
//   "OEKelm_SDK_Kelm_NoVersionAttr"  the text header's attribute is not "Version" (bytes read, stream class)
//   "OEKelm_SDK_Kelm_NoEmptyElements" the header is not followed by the "EmptyElements" list (same)
//   "OEGeneral_FileWriteError"       a write stores fewer bytes than given (stream position, stream class)
//   "OEKelm_SDK_Kelm_BinaryLimit"    the binary form cannot hold the tree: more than 65535 strings, attributes of an
//                                    element or empty-element names (what, count, limit)
//   "OEKelm_SDK_Kelm_NestingLimit"   a writer is given a tree nested deeper than MaxMarkUpDepth, which no reader
//                                    would accept (depth, limit); nothing is written then
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform_Streams.h"

// Elements nested deeper than this (the root counts as level 1) are refused on reading, and on writing.
inline constexpr int MaxMarkUpDepth = 1000;

enum TMQuoteStyle {
  qsPlain,  // written bare; in double quotes when empty or holding a byte of 32 or less, ">" or a double quote
  qsQuoted  // written in double quotes, inner double quotes doubled
};

// One attribute.
class TMAttr {
 public:
  TMAttr(std::string name, std::string value, TMQuoteStyle quoteStyle)
      : Name(std::move(name)), Value(std::move(value)), QuoteStyle(quoteStyle) {}

  std::string Name;
  std::string Value;
  TMQuoteStyle QuoteStyle;
};

// One element: owns its attributes and its children. Freeing needs no deep recursion: a tree of any depth can be
// freed, and the writers take any depth too.
class TMElement {
 public:
  explicit TMElement(std::string name = {}) : Name(std::move(name)) {}
  ~TMElement();
  TMElement(const TMElement&) = delete;
  TMElement& operator=(const TMElement&) = delete;

  std::string Name;
  std::vector<TMAttr> Attrs;                         // in order
  std::vector<std::unique_ptr<TMElement>> Children;  // in order

  // Appends an attribute. An empty value is always qsQuoted, whatever style is asked. The reference stays valid
  // until the next change of Attrs.
  TMAttr& NewAttr(std::string name, std::string value, TMQuoteStyle quoteStyle);
  // The value of the first attribute whose name equals name exactly (letter case counts), else def.
  std::string GetAttrValue(std::string_view name, std::string_view def) const;

  // Appends a child and returns it.
  TMElement& AddChild(std::unique_ptr<TMElement> child);
  TMElement& NewChild(std::string name) { return AddChild(std::make_unique<TMElement>(std::move(name))); }

  // Frees and removes every descendant whose name is not in known (letter case ignored), with its subtree.
  void RemoveUnknownElements(const std::vector<std::string>& known);
};

// One markup document.
class TMMarkUp {
 public:
  TMMarkUp() = default;  // Root nil, EmptyElements empty
  TMMarkUp(TMMarkUp&&) noexcept = default;
  TMMarkUp& operator=(TMMarkUp&&) noexcept = default;

  std::unique_ptr<TMElement> Root;         // nil when empty
  std::vector<std::string> EmptyElements;  // elements that never have children or an end tag (letter case ignored)
  std::string Name;                        // the markup name, the first word of the text header
  std::string Version;

  // Readers, each from the stream's current position; on success the stream is left just behind the markup (the
  // white space after the root's last ">", the last element record, the end of the zlib stream).
  static TMMarkUp CreateFromStream(platform::TStream& stream);          // text
  static TMMarkUp CreateFromBinaryStream(platform::TStream& stream);    // binary
  static TMMarkUp CreateFromZLibSGMLStream(platform::TStream& stream);  // compressed text

  // Writers, at the stream's current position.
  void SaveToASCIIStream(platform::TStream& stream) const;
  void SaveToBinaryStream(platform::TStream& stream) const;
  void SaveToZLibSGMLStream(platform::TStream& stream) const;

  // When the root's name is not in known (letter case ignored) the root is freed and Root becomes nil; otherwise
  // TMElement::RemoveUnknownElements on the root.
  void RemoveUnknownElements(const std::vector<std::string>& known);
};

// Writes the bytes of s; "OEGeneral_FileWriteError" when the stream stores fewer.
void WriteToStream(platform::TStream& stream, std::string_view s);
// Writes s followed by CR LF.
void WriteLnToStream(platform::TStream& stream, std::string_view s);

// Reads a stream through a buffer, counting the bytes taken. The bytes available end at the stream's Size.
class TMBufferedInput {
 public:
  // routine: the routine named by "OEGeneral_FileReadError" when the stream yields no byte before its end.
  TMBufferedInput(platform::TStream& stream, const char* routine);
  TMBufferedInput(const TMBufferedInput&) = delete;
  TMBufferedInput& operator=(const TMBufferedInput&) = delete;

  // The next byte (0..255), or -1 at the end.
  int ReadByte() {
    if (pos_ == end_ && !Refill()) return -1;
    ++consumed_;
    return static_cast<unsigned char>(buffer_[pos_++]);
  }
  // Copies up to count bytes; returns how many were copied (fewer only at the end).
  std::size_t ReadBytes(void* target, std::size_t count);
  // Bytes taken so far.
  std::int64_t Consumed() const { return consumed_; }
  // Bytes still available before the end.
  std::int64_t Remaining() const { return left_ + static_cast<std::int64_t>(end_ - pos_); }
  // The bytes already buffered and not yet taken (may be empty), and taking count of them.
  std::string_view Buffered() const { return std::string_view(buffer_.data() + pos_, end_ - pos_); }
  void Skip(std::size_t count) {
    pos_ += count;
    consumed_ += static_cast<std::int64_t>(count);
  }
  // Moves the stream back to just behind the last byte taken (reading ahead is undone), or behind the first
  // `consumed` bytes taken.
  void ReturnUnused() { ReturnTo(consumed_); }
  void ReturnTo(std::int64_t consumed);
  platform::TStream& Stream() const { return stream_; }

 private:
  bool Refill();

  platform::TStream& stream_;
  const char* routine_;
  std::int64_t start_ = 0;
  std::int64_t left_ = 0;  // bytes not yet read from the stream
  std::int64_t consumed_ = 0;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// The lexer of the text encoding, with one character of lookahead. Every byte below 32 reads as a space; outside
// double quotes a run of white space reads as one space.
class TLR1 {
 public:
  explicit TLR1(platform::TStream& stream);

  char Ch = 0;      // the current character; 0 at the end of the stream
  char NextCh = 0;  // the lookahead
  bool OutsideQuotes = true;

  // Bytes read so far (the lookahead included).
  std::int64_t Count() const { return input_.Consumed(); }
  // Bytes before the current character (all bytes at the end), when the current character is no space outside
  // double quotes: only then is the lookahead one byte.
  std::int64_t CountBeforeCh() const { return Ch == 0 ? Count() : Count() - 1 - (NextCh != 0 ? 1 : 0); }
  const char* StreamClassName() const { return input_.Stream().ClassName(); }

  // Advances; "OEGeneral_UnexpectedEOF" when the current character is already the end.
  void Next() {
    if (Ch == 0) RaiseEOF();
    Advance();
  }
  // Advances when the current character is a space.
  void SkipSpace() {
    if (Ch == ' ') Next();
  }
  // Advances when the current character is c, else "OEGeneral_UnexpectedInFile".
  void Expect(char c) {
    if (Ch != c) RaiseUnexpected(c);
    Next();
  }
  // One byte of the stream, a byte below 32 given as a space; 0 at the end.
  char FGetC() {
    const int b = input_.ReadByte();
    if (b < 0) return 0;
    return b < 32 ? ' ' : static_cast<char>(b);
  }

  // Appends characters to out and advances while the current character is neither a space nor stop: the same as
  // that loop of Next calls, but runs of plain bytes in the buffer are taken at once.
  void ReadRun(std::string& out, char stop);
  // Appends characters to out and advances while the current character is not a double quote.
  void ReadQuotedRun(std::string& out);

  // Moves the stream back to just behind the first count bytes the lexer has read.
  void ReturnTo(std::int64_t count) { input_.ReturnTo(count); }

 private:
  // Next without the end test.
  void Advance() {
    Ch = NextCh;
    if (Ch == 0) return;
    if (Ch == '"') OutsideQuotes = !OutsideQuotes;
    if (Ch != ' ' || !OutsideQuotes) {
      NextCh = FGetC();
      return;
    }
    // White space outside double quotes: the lookahead passes over the rest of the run.
    int b;
    do b = input_.ReadByte();
    while (b >= 0 && b < 33);
    NextCh = b < 0 ? '\0' : static_cast<char>(b);
  }
  // Takes the plain bytes after the lookahead that satisfy plain(byte) at once: the lookahead and all of them but
  // the last are appended, the last becomes the current character. False when there is none.
  template <class TPlain>
  bool TakePlainBytes(std::string& out, TPlain plain);
  [[noreturn]] void RaiseEOF() const;
  [[noreturn]] void RaiseUnexpected(char expected) const;

  TMBufferedInput input_;
};

// The shared-string table of the binary encoding: strings cut to 31 characters, found through a hash index.
class TVocabulary {
 public:
  static constexpr int MaxCount = 65535;
  static constexpr std::size_t ItemLength = 31;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<std::string>& Items() const { return items_; }
  // The index of the entry equal to s cut to 31 characters; when there is none, the cut s is appended. Raises
  // "OEKelm_SDK_Kelm_BinaryLimit" when the table would exceed MaxCount entries.
  int NewItem(std::string_view s);

 private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> items_;
  std::unordered_map<std::string, int, THash, std::equal_to<>> index_;
};
