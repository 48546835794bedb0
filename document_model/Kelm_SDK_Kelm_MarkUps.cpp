#include "Kelm_SDK_Kelm_MarkUps.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"

using platform::IntToStr;
using platform::TStream;

namespace {

constexpr const char* kUnit = "Kelm_SDK_Kelm_MarkUps";
constexpr const char* kBinaryRoutine = "TMMarkUp.CreateFromBinaryStream";
constexpr const char* kZLibRoutine = "TMMarkUp.CreateFromZLibSGMLStream";
constexpr std::size_t kBufferSize = 64 * 1024;

// Entry sizes of the binary encoding: a length byte and the characters, zero-filled.
constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kVersionEntrySize = 28;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kRecordSize = 8;
// Deflate never expands more than 1032 to 1; a longer text than this ratio allows cannot be in the stream.
constexpr std::int64_t kMaxInflateRatio = 1032;

[[noreturn]] void Raise(const char* id, const char* routine, std::vector<std::string> args) {
  throw EObservedException(id, kUnit, routine, std::move(args));
}

// A character as an error argument; the end of the text (0) and control bytes are written as "#<code>".
std::string CharArg(char c) {
  const unsigned char b = platform::Byte(c);
  if (b >= 32) return std::string(1, c);
  std::string s = "#";
  s += IntToStr(b);
  return s;
}

using TNameSet = std::unordered_set<std::string, platform::TextHash, platform::TextEqual>;

TNameSet MakeNameSet(const std::vector<std::string>& names) { return TNameSet(names.begin(), names.end()); }

bool IsEndTagName(const std::string& name) { return !name.empty() && name[0] == '/'; }

// ---- little-endian records

void PutU16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void PutI32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// A length byte and up to size - 1 characters (cut), zero-filled to size.
void PutEntry(std::string& out, std::string_view s, std::size_t size) {
  const std::size_t n = std::min(s.size(), size - 1);
  out += static_cast<char>(n);
  out.append(s.data(), n);
  out.append(size - 1 - n, '\0');
}

[[noreturn]] void RaiseBinaryLimit(const char* routine, const std::string& what, std::size_t count, std::size_t limit) {
  Raise("OEKelm_SDK_Kelm_BinaryLimit", routine,
        {what, IntToStr(static_cast<std::int64_t>(count)), IntToStr(static_cast<std::int64_t>(limit))});
}

// The nesting depth a writer would write (the root counts as level 1). With emptyElements (the text encoding) the
// children of an empty element and of a stray end tag are not written and do not count.
std::size_t WrittenDepth(const TMElement& root, const TNameSet* emptyElements) {
  struct TFrame {
    const TMElement* Element;
    std::size_t Next;
  };
  auto opens = [&](const TMElement& e) {
    return !emptyElements || (!emptyElements->count(e.Name) && !IsEndTagName(e.Name));
  };
  std::size_t deepest = 1;
  std::vector<TFrame> open;
  if (opens(root)) open.push_back({&root, 0});
  while (!open.empty()) {
    TFrame& top = open.back();
    if (top.Next == top.Element->Children.size()) {
      open.pop_back();
      continue;
    }
    const TMElement& child = *top.Element->Children[top.Next++];
    deepest = std::max(deepest, open.size() + 1);
    if (opens(child)) open.push_back({&child, 0});
  }
  return deepest;
}

// A tree nested deeper than the readers accept is refused before anything is written, so that no file is made that
// cannot be read back.
void CheckWrittenDepth(const TMMarkUp& m, const TNameSet* emptyElements, const char* routine) {
  if (!m.Root) return;
  const std::size_t depth = WrittenDepth(*m.Root, emptyElements);
  if (depth > static_cast<std::size_t>(MaxMarkUpDepth)) {
    Raise("OEKelm_SDK_Kelm_NestingLimit", routine,
          {IntToStr(static_cast<std::int64_t>(depth)), IntToStr(MaxMarkUpDepth)});
  }
}

// ---- text writer

// A value written bare must not hold what ends or changes the reading of a bare value: white space and control
// bytes, ">" and the double quote. Such a value, and an empty one, is written in double quotes.
bool NeedsQuotes(const TMAttr& attr) {
  if (attr.QuoteStyle == qsQuoted || attr.Value.empty()) return true;
  for (char c : attr.Value) {
    const unsigned char b = platform::Byte(c);
    if (b <= 32 || c == '>' || c == '"') return true;
  }
  return false;
}

// Collects the text in a buffer that goes to the stream in large pieces.
class TTextOutput {
 public:
  explicit TTextOutput(TStream& stream) : stream_(stream) { buffer_.reserve(kBufferSize + 4096); }
  std::string& Buffer() { return buffer_; }
  void Line() {
    buffer_ += "\r\n";
    if (buffer_.size() >= kBufferSize) Flush();
  }
  void Flush() {
    WriteToStream(stream_, buffer_);
    buffer_.clear();
  }

 private:
  TStream& stream_;
  std::string buffer_;
};

// A value in double quotes, every inner double quote doubled.
void AppendQuoted(std::string& out, std::string_view value) {
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void WriteStartTag(std::string& out, const TMElement& e, std::size_t indent) {
  out.append(indent, ' ');
  out += '<';
  out += e.Name;
  for (const TMAttr& a : e.Attrs) {
    out += "  ";
    out += a.Name;
    out += " = ";
    if (!NeedsQuotes(a)) {
      out += a.Value;
      continue;
    }
    AppendQuoted(out, a.Value);
  }
  if (!e.Attrs.empty()) out += ' ';
  out += '>';
}

// ---- text parser

class TTextParser {
 public:
  TTextParser(TLR1& lexer, const TNameSet& emptyElements) : L(lexer), empty_(emptyElements) {}

  // The element rule, iteratively: an element with its children up to its own end tag. The children of each open
  // element are gathered at its level and handed over at its end tag, so every list is allocated once at its size.
  std::unique_ptr<TMElement> ReadElement() {
    std::unique_ptr<TMElement> root = ReadTag();
    if (IsEndTagName(root->Name) || IsEmptyElement(root->Name)) return root;
    std::vector<TMElement*> open{root.get()};
    while (!open.empty()) {
      std::unique_ptr<TMElement> child = ReadTag();
      TMElement* parent = open.back();
      std::vector<std::unique_ptr<TMElement>>& gathered = levels_[open.size() - 1];
      if (IsEndTagName(child->Name) && std::string_view(child->Name).substr(1) == parent->Name) {
        parent->Children.reserve(gathered.size());
        for (auto& c : gathered) parent->Children.push_back(std::move(c));
        gathered.clear();
        open.pop_back();
        continue;
      }
      if (open.size() >= static_cast<std::size_t>(MaxMarkUpDepth)) {
        Raise("OEGeneral_UnexpectedInFile", "TMMarkUp.CreateFromStream",
              {"</" + parent->Name + ">", "<" + child->Name, IntToStr(L.Count()), L.StreamClassName()});
      }
      const bool container = !IsEndTagName(child->Name) && !IsEmptyElement(child->Name);
      TMElement* added = gathered.emplace_back(std::move(child)).get();
      if (container) {
        open.push_back(added);
        if (levels_.size() < open.size()) levels_.emplace_back();
      }
    }
    return root;
  }

  void Blank() { L.SkipSpace(); }

  // Whether name is in the list of empty elements (letter case ignored). A document uses few element names, so the
  // answers are kept per exact name.
  bool IsEmptyElement(const std::string& name) {
    for (const auto& [known, empty] : seen_) {
      if (known == name) return empty;
    }
    const bool empty = empty_.count(name) != 0;
    if (seen_.size() < 64) seen_.emplace_back(name, empty);
    return empty;
  }

  // Characters up to a space or stop.
  void ReadName(std::string& out, char stop) {
    out.clear();
    L.ReadRun(out, stop);
  }

  // An attribute value: in double quotes (a doubled one standing for one) or bare up to ">" or a space.
  TMQuoteStyle ReadValue(std::string& out) {
    out.clear();
    if (L.Ch != '"') {
      ReadName(out, '>');
      return qsPlain;
    }
    L.Next();
    for (;;) {
      L.ReadQuotedRun(out);
      if (L.NextCh != '"') {
        L.Next();
        return qsQuoted;
      }
      out += '"';
      L.Next();
      L.Next();
    }
  }

 private:
  // A start tag with its attributes, or an end tag (its name beginning with "/").
  std::unique_ptr<TMElement> ReadTag() {
    Blank();
    L.Expect('<');
    Blank();
    auto e = std::make_unique<TMElement>();
    ReadName(e->Name, '>');
    if (!IsEndTagName(e->Name)) {
      // Attributes are read into scratch entries that keep their room from tag to tag, so the element's list is
      // allocated once at its size and each string is copied once.
      std::size_t n = 0;
      while (L.Ch != '>' && !(L.Ch == ' ' && L.NextCh == '>')) {
        L.Expect(' ');
        if (n == attrs_.size()) attrs_.emplace_back();
        TScratchAttr& a = attrs_[n];
        ReadName(a.Name, '=');
        Blank();
        L.Expect('=');
        Blank();
        a.Style = ReadValue(a.Value);
        ++n;
      }
      e->Attrs.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const TScratchAttr& a = attrs_[i];
        e->Attrs.emplace_back(a.Name, a.Value, a.Value.empty() ? qsQuoted : a.Style);
      }
    }
    Blank();
    L.Expect('>');
    Blank();
    return e;
  }

  struct TScratchAttr {
    std::string Name, Value;
    TMQuoteStyle Style = qsPlain;
  };

  TLR1& L;
  const TNameSet& empty_;
  std::vector<TScratchAttr> attrs_;
  std::vector<std::vector<std::unique_ptr<TMElement>>> levels_ =
      std::vector<std::vector<std::unique_ptr<TMElement>>>(1);
  std::vector<std::pair<std::string, bool>> seen_;
};

// ---- binary reader

class TBinaryReader {
 public:
  explicit TBinaryReader(TStream& stream) : in_(stream, kBinaryRoutine) {}

  TMMarkUp Read() {
    TMMarkUp m;
    unsigned char header[kHeaderSize];
    Take(header, kHeaderSize);
    m.Name = Entry(header, kEntrySize);
    m.Version = Entry(header + kEntrySize, kVersionEntrySize);
    const unsigned vocabularyCount = U16(header + 60);
    const unsigned emptyCount = U16(header + 62);
    unsigned char entry[kEntrySize];
    m.EmptyElements.reserve(emptyCount);
    for (unsigned i = 0; i < emptyCount; ++i) {
      Take(entry, kEntrySize);
      m.EmptyElements.push_back(Entry(entry, kEntrySize));
    }
    vocabulary_.reserve(vocabularyCount);
    for (unsigned i = 0; i < vocabularyCount; ++i) {
      Take(entry, kEntrySize);
      vocabulary_.push_back(Entry(entry, kEntrySize));
    }
    m.Root = ReadTree();
    in_.ReturnUnused();
    return m;
  }

 private:
  struct TFrame {
    TMElement* Element;
    std::int32_t Left;  // children still to read
  };

  std::unique_ptr<TMElement> ReadTree() {
    std::int32_t count = 0;
    std::unique_ptr<TMElement> root = ReadElementRecord(count);
    std::vector<TFrame> open;
    if (count > 0) open.push_back({root.get(), count});
    while (!open.empty()) {
      TFrame& top = open.back();
      if (top.Left == 0) {
        open.pop_back();
        continue;
      }
      --top.Left;
      if (open.size() >= static_cast<std::size_t>(MaxMarkUpDepth)) {
        Fail("element nesting of at most " + IntToStr(MaxMarkUpDepth), IntToStr(MaxMarkUpDepth + 1));
      }
      TMElement& child = top.Element->AddChild(ReadElementRecord(count));
      if (count > 0) open.push_back({&child, count});
    }
    return root;
  }

  std::unique_ptr<TMElement> ReadElementRecord(std::int32_t& childCount) {
    unsigned char scratch[kRecordSize];
    const unsigned char* r = Record(scratch);
    auto e = std::make_unique<TMElement>(Word(U16(r)));
    const unsigned attrCount = U16(r + 2);
    childCount = I32(r + 4);
    if (childCount < 0) Fail("child count", IntToStr(childCount));
    // Every attribute and every child takes at least one record.
    if ((static_cast<std::int64_t>(attrCount) + childCount) * static_cast<std::int64_t>(kRecordSize) >
        in_.Remaining()) {
      Fail("records for " + IntToStr(attrCount) + " attributes and " + IntToStr(childCount) + " children",
           IntToStr(in_.Remaining()) + " bytes");
    }
    e->Attrs.reserve(attrCount);
    for (unsigned i = 0; i < attrCount; ++i) ReadAttrRecord(*e);
    // Counts are checked against the bytes left, not against the records still to come: a bounded reserve keeps a
    // chain of false counts from claiming memory at every level.
    e->Children.reserve(static_cast<std::size_t>(std::min<std::int32_t>(childCount, 1024)));
    return e;
  }

  void ReadAttrRecord(TMElement& e) {
    unsigned char scratch[kRecordSize];
    const unsigned char* r = Record(scratch);
    const std::string& name = Word(U16(r));
    if (r[2] > 1) Fail("quote style 0 or 1", IntToStr(r[2]));
    const TMQuoteStyle style = r[2] == 0 ? qsPlain : qsQuoted;
    switch (r[3]) {
      case 0: {
        const std::string& value = Word(U16(r + 4));
        e.Attrs.emplace_back(name, value, value.empty() ? qsQuoted : style);
        break;
      }
      case 1: {
        // As everywhere, an empty value is always quoted.
        const auto length = static_cast<std::size_t>(std::find(r + 4, r + 8, 0) - (r + 4));
        e.Attrs.emplace_back(name, std::string(reinterpret_cast<const char*>(r + 4), length),
                             length == 0 ? qsQuoted : style);
        break;
      }
      case 2: {
        const std::int32_t length = I32(r + 4);
        if (length < 0) Fail("value length", IntToStr(length));
        if (length > in_.Remaining()) Truncated();
        const auto n = static_cast<std::size_t>(length);
        std::string value;
        if (const std::string_view ahead = in_.Buffered(); ahead.size() >= n) {
          value.assign(ahead.data(), n);
          in_.Skip(n);
        } else {
          value.resize(n);
          Take(value.data(), n);
        }
        e.Attrs.emplace_back(name, std::move(value), n == 0 ? qsQuoted : style);
        break;
      }
      default:
        Fail("value kind 0, 1 or 2", IntToStr(r[3]));
    }
  }

  const std::string& Word(unsigned index) {
    if (index >= vocabulary_.size()) {
      Fail("vocabulary index below " + IntToStr(static_cast<std::int64_t>(vocabulary_.size())), IntToStr(index));
    }
    return vocabulary_[index];
  }

  std::string Entry(const unsigned char* p, std::size_t size) {
    if (p[0] > size - 1)
      Fail("string length of at most " + IntToStr(static_cast<std::int64_t>(size - 1)), IntToStr(p[0]));
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
  }

  // The next record, in the buffer when it lies there whole, else copied to scratch. Valid until the next read.
  const unsigned char* Record(unsigned char* scratch) {
    const std::string_view ahead = in_.Buffered();
    if (ahead.size() < kRecordSize) {
      Take(scratch, kRecordSize);
      return scratch;
    }
    in_.Skip(kRecordSize);
    return reinterpret_cast<const unsigned char*>(ahead.data());
  }

  void Take(void* target, std::size_t count) {
    if (in_.ReadBytes(target, count) != count) Truncated();
  }

  static unsigned U16(const unsigned char* p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }
  static std::int32_t I32(const unsigned char* p) {
    const std::uint32_t u = p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
                            (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
  }

  [[noreturn]] void Truncated() {
    Raise("OEGeneral_UnexpectedEOF", kBinaryRoutine, {IntToStr(in_.Consumed()), in_.Stream().ClassName()});
  }
  [[noreturn]] void Fail(const std::string& expected, const std::string& found) {
    Raise("OEGeneral_UnexpectedInFile", kBinaryRoutine,
          {expected, found, IntToStr(in_.Consumed()), in_.Stream().ClassName()});
  }

  TMBufferedInput in_;
  std::vector<std::string> vocabulary_;
};

// ---- zlib

// Owns a z_stream for deflate or inflate.
class TZStream {
 public:
  explicit TZStream(bool inflating) : inflating_(inflating) { std::memset(&z, 0, sizeof z); }
  ~TZStream() {
    if (!started_) return;
    if (inflating_) {
      inflateEnd(&z);
    } else {
      deflateEnd(&z);
    }
  }
  TZStream(const TZStream&) = delete;
  TZStream& operator=(const TZStream&) = delete;
  void Started() { started_ = true; }
  std::string Message(int code) const { return z.msg ? z.msg : zError(code); }

  z_stream z;

 private:
  bool inflating_;
  bool started_ = false;
};

}  // namespace

// ---- streams

void WriteToStream(TStream& stream, std::string_view s) {
  std::size_t done = 0;
  while (done < s.size()) {
    // Streams take counts as int64; pieces keep every count far inside that.
    const std::size_t piece = std::min<std::size_t>(s.size() - done, std::size_t{1} << 30);
    const std::int64_t n = stream.Write(s.data() + done, static_cast<std::int64_t>(piece));
    if (n != static_cast<std::int64_t>(piece)) {
      Raise("OEGeneral_FileWriteError", "WriteToStream", {IntToStr(stream.Position()), stream.ClassName()});
    }
    done += piece;
  }
}

void WriteLnToStream(TStream& stream, std::string_view s) {
  std::string line;
  line.reserve(s.size() + 2);
  line.append(s);
  line += "\r\n";
  WriteToStream(stream, line);
}

// ---- TMBufferedInput

TMBufferedInput::TMBufferedInput(TStream& stream, const char* routine) : stream_(stream), routine_(routine) {
  start_ = stream.Position();
  left_ = std::max<std::int64_t>(0, stream.Size() - start_);
}

bool TMBufferedInput::Refill() {
  if (left_ <= 0) return false;
  if (buffer_.empty()) buffer_.resize(static_cast<std::size_t>(std::min<std::int64_t>(left_, kBufferSize)));
  const std::int64_t want = std::min<std::int64_t>(left_, static_cast<std::int64_t>(buffer_.size()));
  const std::int64_t got = stream_.Read(buffer_.data(), want);
  if (got <= 0) Raise("OEGeneral_FileReadError", routine_, {IntToStr(consumed_), stream_.ClassName()});
  left_ -= got;
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

std::size_t TMBufferedInput::ReadBytes(void* target, std::size_t count) {
  auto* out = static_cast<char*>(target);
  std::size_t done = 0;
  while (done < count) {
    if (pos_ == end_ && !Refill()) break;
    const std::size_t n = std::min(count - done, end_ - pos_);
    std::memcpy(out + done, buffer_.data() + pos_, n);
    pos_ += n;
    done += n;
  }
  consumed_ += static_cast<std::int64_t>(done);
  return done;
}

void TMBufferedInput::ReturnTo(std::int64_t consumed) { stream_.Seek(start_ + consumed, platform::soBeginning); }

// ---- TLR1

TLR1::TLR1(TStream& stream) : input_(stream, "TLR1.FGetC") {
  NextCh = FGetC();
  Advance();
}

void TLR1::RaiseEOF() const { Raise("OEGeneral_UnexpectedEOF", "TLR1.Next", {IntToStr(Count()), StreamClassName()}); }

void TLR1::RaiseUnexpected(char expected) const {
  Raise("OEGeneral_UnexpectedInFile", "Expect", {CharArg(expected), CharArg(Ch), IntToStr(Count()), StreamClassName()});
}

// A plain byte neither toggles the quotes nor reads as white space, so each of them would become the current
// character in turn with the next byte as its lookahead: the state after the last one is known without the steps.
template <class TPlain>
bool TLR1::TakePlainBytes(std::string& out, TPlain plain) {
  const std::string_view ahead = input_.Buffered();
  std::size_t k = 0;
  while (k < ahead.size() && plain(platform::Byte(ahead[k]))) ++k;
  if (k == 0) return false;
  out += NextCh;
  out.append(ahead.data(), k - 1);
  Ch = ahead[k - 1];
  input_.Skip(k);
  NextCh = FGetC();
  return true;
}

void TLR1::ReadRun(std::string& out, char stop) {
  const auto plain = [stop](unsigned char b) { return b > 32 && b != '"' && b != platform::Byte(stop); };
  while (Ch != ' ' && Ch != stop) {
    out += Ch;
    if (NextCh != 0 && plain(platform::Byte(NextCh)) && TakePlainBytes(out, plain)) continue;
    Next();
  }
}

void TLR1::ReadQuotedRun(std::string& out) {
  // Inside double quotes spaces and control bytes are plain characters; outside (after an odd quote in a name)
  // white space would be folded, so only the single steps apply there.
  const auto plain = [](unsigned char b) { return b >= 32 && b != '"'; };
  while (Ch != '"') {
    out += Ch;
    if (!OutsideQuotes && NextCh != 0 && plain(platform::Byte(NextCh)) && TakePlainBytes(out, plain)) continue;
    Next();
  }
}

// ---- TVocabulary

int TVocabulary::NewItem(std::string_view s) {
  const std::string_view cut = s.substr(0, std::min(s.size(), ItemLength));
  if (auto it = index_.find(cut); it != index_.end()) return it->second;
  if (Count() >= MaxCount) {
    RaiseBinaryLimit("TVocabulary.NewItem", "vocabulary entries", static_cast<std::size_t>(Count()) + 1,
                     static_cast<std::size_t>(MaxCount));
  }
  const int index = Count();
  items_.emplace_back(cut);
  index_.emplace(items_.back(), index);
  return index;
}

// ---- TMElement

TMElement::~TMElement() {
  Attrs.clear();
  // Children are freed recursively while the chain of elements being freed is short, which keeps the allocator's
  // order; deeper down, without recursion: each child's children move to a work list before it is freed.
  static thread_local int freeingDepth = 0;
  if (freeingDepth < 64) {
    ++freeingDepth;
    Children.clear();
    --freeingDepth;
    return;
  }
  std::vector<std::unique_ptr<TMElement>> pending = std::move(Children);
  while (!pending.empty()) {
    std::unique_ptr<TMElement> e = std::move(pending.back());
    pending.pop_back();
    for (auto& c : e->Children) pending.push_back(std::move(c));
    e->Children.clear();
  }
}

TMAttr& TMElement::NewAttr(std::string name, std::string value, TMQuoteStyle quoteStyle) {
  if (value.empty()) quoteStyle = qsQuoted;
  return Attrs.emplace_back(std::move(name), std::move(value), quoteStyle);
}

std::string TMElement::GetAttrValue(std::string_view name, std::string_view def) const {
  for (const TMAttr& a : Attrs) {
    if (a.Name == name) return a.Value;
  }
  return std::string(def);
}

TMElement& TMElement::AddChild(std::unique_ptr<TMElement> child) { return *Children.emplace_back(std::move(child)); }

void TMElement::RemoveUnknownElements(const std::vector<std::string>& known) {
  const TNameSet set = MakeNameSet(known);
  std::vector<TMElement*> work{this};
  while (!work.empty()) {
    TMElement* e = work.back();
    work.pop_back();
    std::erase_if(e->Children, [&](const std::unique_ptr<TMElement>& c) { return !set.count(c->Name); });
    for (auto& c : e->Children) work.push_back(c.get());
  }
}

// ---- TMMarkUp

void TMMarkUp::RemoveUnknownElements(const std::vector<std::string>& known) {
  if (!Root) return;
  if (!MakeNameSet(known).count(Root->Name)) {
    Root.reset();
    return;
  }
  Root->RemoveUnknownElements(known);
}

TMMarkUp TMMarkUp::CreateFromStream(TStream& stream) {
  TMMarkUp m;
  TLR1 lexer(stream);
  const TNameSet none;
  TTextParser p(lexer, none);
  // Header: "<" name "Version" "=" value ">".
  p.Blank();
  lexer.Expect('<');
  p.Blank();
  while (lexer.Ch != ' ') {
    m.Name += lexer.Ch;
    lexer.Next();
  }
  p.Blank();
  std::string word;
  p.ReadName(word, '=');
  if (word != "Version") {
    Raise("OEKelm_SDK_Kelm_NoVersionAttr", "TMMarkUp.CreateFromStream",
          {IntToStr(lexer.Count()), lexer.StreamClassName()});
  }
  p.Blank();
  lexer.Expect('=');
  p.Blank();
  p.ReadValue(m.Version);
  p.Blank();
  lexer.Expect('>');
  // The list of empty elements.
  p.Blank();
  lexer.Expect('<');
  p.Blank();
  p.ReadName(word, '>');
  if (word != "EmptyElements") {
    Raise("OEKelm_SDK_Kelm_NoEmptyElements", "TMMarkUp.CreateFromStream",
          {IntToStr(lexer.Count()), lexer.StreamClassName()});
  }
  p.Blank();
  lexer.Expect('>');
  for (;;) {
    p.Blank();
    lexer.Expect('<');
    p.Blank();
    p.ReadName(word, '>');
    p.Blank();
    lexer.Expect('>');
    if (word == "/EmptyElements") break;
    m.EmptyElements.push_back(word);
  }
  const TNameSet empty = MakeNameSet(m.EmptyElements);
  TTextParser elements(lexer, empty);
  m.Root = elements.ReadElement();
  // After the closing blank the current character is the first byte behind the markup.
  lexer.ReturnTo(lexer.CountBeforeCh());
  return m;
}

TMMarkUp TMMarkUp::CreateFromBinaryStream(TStream& stream) { return TBinaryReader(stream).Read(); }

TMMarkUp TMMarkUp::CreateFromZLibSGMLStream(TStream& stream) {
  TMBufferedInput in(stream, kZLibRoutine);
  unsigned char prefix[4];
  if (in.ReadBytes(prefix, 4) != 4) {
    Raise("OEGeneral_UnexpectedEOF", kZLibRoutine, {IntToStr(in.Consumed()), stream.ClassName()});
  }
  const auto length = static_cast<std::int32_t>(prefix[0] | (static_cast<std::uint32_t>(prefix[1]) << 8) |
                                                (static_cast<std::uint32_t>(prefix[2]) << 16) |
                                                (static_cast<std::uint32_t>(prefix[3]) << 24));
  if (length < 0 || length > in.Remaining() * kMaxInflateRatio) {
    Raise("OEGeneral_UnexpectedInFile", kZLibRoutine,
          {"text length of at most " + IntToStr(in.Remaining() * kMaxInflateRatio), IntToStr(length),
           IntToStr(in.Consumed()), stream.ClassName()});
  }
  TZStream zs(true);
  int rc = inflateInit(&zs.z);
  if (rc != Z_OK) {
    Raise("OEGeneral_UnexpectedInFile", kZLibRoutine,
          {"zlib stream", zs.Message(rc), IntToStr(in.Consumed()), stream.ClassName()});
  }
  zs.Started();
  // The text grows as it is inflated, so a false length costs no memory.
  std::string text;
  std::vector<unsigned char> input(kBufferSize);
  const auto total = static_cast<std::size_t>(length);
  std::size_t produced = 0;
  for (;;) {
    if (zs.z.avail_in == 0) {
      zs.z.avail_in = static_cast<uInt>(in.ReadBytes(input.data(), input.size()));
      zs.z.next_in = input.data();
      if (zs.z.avail_in == 0) {
        Raise("OEGeneral_UnexpectedEOF", kZLibRoutine, {IntToStr(in.Consumed()), stream.ClassName()});
      }
    }
    // One byte of room beyond the length shows a stream that holds more than it says.
    if (text.size() < total + 1 && produced == text.size()) {
      text.resize(std::min(total + 1, std::max<std::size_t>(kBufferSize, text.size() * 2)));
    }
    zs.z.next_out = reinterpret_cast<Bytef*>(text.data() + produced);
    zs.z.avail_out = static_cast<uInt>(text.size() - produced);
    rc = inflate(&zs.z, Z_NO_FLUSH);
    produced = text.size() - zs.z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      Raise("OEGeneral_UnexpectedInFile", kZLibRoutine,
            {"zlib stream", zs.Message(rc), IntToStr(in.Consumed()), stream.ClassName()});
    }
    if (produced > total) break;
  }
  if (produced != total) {
    Raise("OEGeneral_UnexpectedInFile", kZLibRoutine,
          {"text of " + IntToStr(length) + " bytes", IntToStr(static_cast<std::int64_t>(produced)) + " bytes",
           IntToStr(in.Consumed()), stream.ClassName()});
  }
  // Bytes behind the zlib stream stay unread.
  const std::int64_t unused = zs.z.avail_in;
  in.ReturnUnused();
  stream.Seek(-unused, platform::soCurrent);
  text.resize(total);
  platform::TMemoryStream source(std::move(text));
  return CreateFromStream(source);
}

void TMMarkUp::SaveToASCIIStream(TStream& stream) const {
  const TNameSet emptyNames = MakeNameSet(EmptyElements);
  CheckWrittenDepth(*this, &emptyNames, "TMMarkUp.SaveToASCIIStream");
  TTextOutput out(stream);
  std::string& b = out.Buffer();
  b += '<';
  b += Name;
  // The version is read by the rule of attribute values, so its double quotes are doubled like theirs.
  b += "  Version = ";
  AppendQuoted(b, Version);
  b += " >";
  out.Line();
  out.Line();
  b += "<EmptyElements>";
  out.Line();
  for (const std::string& name : EmptyElements) {
    b += "  <";
    b += name;
    b += '>';
    out.Line();
  }
  b += "</EmptyElements>";
  out.Line();
  out.Line();
  if (Root) {
    const TNameSet& empty = emptyNames;
    struct TFrame {
      const TMElement* Element;
      std::size_t Next;
    };
    std::vector<TFrame> open;
    auto start = [&](const TMElement& e) {
      WriteStartTag(b, e, 2 * open.size());
      out.Line();
      // An empty element has no end tag; neither has a stray end tag kept in the tree, which reads back as itself.
      if (!empty.count(e.Name) && !IsEndTagName(e.Name)) open.push_back({&e, 0});
    };
    start(*Root);
    while (!open.empty()) {
      TFrame& top = open.back();
      if (top.Next < top.Element->Children.size()) {
        start(*top.Element->Children[top.Next++]);
        continue;
      }
      const TMElement* e = top.Element;
      open.pop_back();
      b.append(2 * open.size(), ' ');
      b += "</";
      b += e->Name;
      b += '>';
      out.Line();
    }
  }
  out.Flush();
}

void TMMarkUp::SaveToBinaryStream(TStream& stream) const {
  constexpr const char* kRoutine = "TMMarkUp.SaveToBinaryStream";
  CheckWrittenDepth(*this, nullptr, kRoutine);
  TVocabulary vocabulary;
  std::string body;
  auto record = [&](const TMElement& e) {
    if (e.Attrs.size() > 0xFFFF) RaiseBinaryLimit(kRoutine, "attributes of " + e.Name, e.Attrs.size(), 0xFFFF);
    if (e.Children.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      RaiseBinaryLimit(kRoutine, "children of " + e.Name, e.Children.size(),
                       static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    }
    PutU16(body, static_cast<unsigned>(vocabulary.NewItem(e.Name)));
    PutU16(body, static_cast<unsigned>(e.Attrs.size()));
    PutI32(body, static_cast<std::int32_t>(e.Children.size()));
    for (const TMAttr& a : e.Attrs) {
      PutU16(body, static_cast<unsigned>(vocabulary.NewItem(a.Name)));
      body += static_cast<char>(a.QuoteStyle == qsQuoted ? 1 : 0);
      const std::string& v = a.Value;
      // A short value is read up to its first zero byte, so one that holds a zero byte goes with its length.
      if (v.size() <= 4 && v.find('\0') == std::string::npos) {
        body += '\1';
        body.append(v);
        body.append(4 - v.size(), '\0');
      } else if (v.size() <= 4 || v.size() > TVocabulary::ItemLength || platform::IsAsciiDigit(platform::Byte(v[0])) ||
                 vocabulary.Count() > TVocabulary::MaxCount - 1) {
        if (v.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
          RaiseBinaryLimit(kRoutine, "length of " + a.Name, v.size(),
                           static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
        }
        body += '\2';
        PutI32(body, static_cast<std::int32_t>(v.size()));
        body.append(v);
      } else {
        body += '\0';
        PutU16(body, static_cast<unsigned>(vocabulary.NewItem(v)));
        PutU16(body, 0);
      }
    }
  };
  if (Root) {
    struct TFrame {
      const TMElement* Element;
      std::size_t Next;
    };
    std::vector<TFrame> open;
    record(*Root);
    open.push_back({Root.get(), 0});
    while (!open.empty()) {
      TFrame& top = open.back();
      if (top.Next == top.Element->Children.size()) {
        open.pop_back();
        continue;
      }
      const TMElement& child = *top.Element->Children[top.Next++];
      record(child);
      open.push_back({&child, 0});
    }
  }
  if (EmptyElements.size() > 0xFFFF) RaiseBinaryLimit(kRoutine, "empty elements", EmptyElements.size(), 0xFFFF);
  std::string head;
  head.reserve(kHeaderSize + kEntrySize * (EmptyElements.size() + vocabulary.Items().size()));
  PutEntry(head, Name, kEntrySize);
  PutEntry(head, Version, kVersionEntrySize);
  PutU16(head, static_cast<unsigned>(vocabulary.Count()));
  PutU16(head, static_cast<unsigned>(EmptyElements.size()));
  for (const std::string& name : EmptyElements) PutEntry(head, name, kEntrySize);
  for (const std::string& item : vocabulary.Items()) PutEntry(head, item, kEntrySize);
  WriteToStream(stream, head);
  WriteToStream(stream, body);
}

void TMMarkUp::SaveToZLibSGMLStream(TStream& stream) const {
  constexpr const char* kRoutine = "TMMarkUp.SaveToZLibSGMLStream";
  const TNameSet emptyNames = MakeNameSet(EmptyElements);
  CheckWrittenDepth(*this, &emptyNames, kRoutine);
  platform::TMemoryStream text;
  SaveToASCIIStream(text);
  const std::string& t = text.Bytes();
  if (t.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    RaiseBinaryLimit(kRoutine, "text length", t.size(),
                     static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
  }
  TZStream zs(false);
  int rc = deflateInit(&zs.z, 1);
  if (rc != Z_OK) Raise("OEGeneral_InternalError", kRoutine, {zs.Message(rc)});
  zs.Started();
  std::string out;
  const auto size = static_cast<std::uint32_t>(t.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
  out.resize(4 + deflateBound(&zs.z, static_cast<uLong>(t.size())));
  zs.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(t.data()));
  zs.z.avail_in = static_cast<uInt>(t.size());
  zs.z.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
  zs.z.avail_out = static_cast<uInt>(out.size() - 4);
  rc = deflate(&zs.z, Z_FINISH);
  if (rc != Z_STREAM_END) Raise("OEGeneral_InternalError", kRoutine, {zs.Message(rc)});
  out.resize(out.size() - zs.z.avail_out);
  WriteToStream(stream, out);
}
