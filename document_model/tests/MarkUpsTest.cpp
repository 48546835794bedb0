// The markup container and its three encodings: golden bytes, round trips, the lexer's rules, errors and damaged input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Kelm_SDK_Kelm_MarkUps.h"
#include "MarkUpTestSupport.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

using platform::TMemoryStream;

namespace {

// ---- helpers

using kelm_test::Dump;

// The header and empty-element list of a text, followed by body.
std::string Doc(const std::string& body, const std::string& empties = "  <UChars>\r\n") {
  return "<Kelm  Version = \"4.7\" >\r\n\r\n<EmptyElements>\r\n" + empties + "</EmptyElements>\r\n\r\n" + body;
}

// The id of the EObservedException that f raises, or "" when it raises none.
std::string ErrorId(const std::function<void()>& f, EObservedException* copy = nullptr) {
  try {
    f();
  } catch (const EObservedException& e) {
    if (copy) *copy = e;
    return e.Id;
  }
  return "";
}

TMMarkUp ReadText(const std::string& bytes) {
  TMemoryStream s(bytes);
  return TMMarkUp::CreateFromStream(s);
}

// A 32-byte (or size-byte) entry of the binary encoding: length byte, characters, zeros.
std::string Entry(const std::string& s, std::size_t size = 32) {
  return std::string(1, static_cast<char>(s.size())) + s + std::string(size - 1 - s.size(), '\0');
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A stream that stores at most `room` bytes in all.
class TFullStream : public platform::TStream {
 public:
  explicit TFullStream(std::int64_t room) : room_(room) {}
  const char* ClassName() const override { return "TFullStream"; }
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t count) override {
    const std::int64_t n = std::min(count, room_ - pos_);
    pos_ += n;
    return n;
  }
  std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override {
    pos_ = std::max<std::int64_t>(0, (origin == platform::soBeginning ? 0 : pos_) + offset);
    return pos_;
  }
  std::int64_t Size() override { return pos_; }

 private:
  std::int64_t room_;
  std::int64_t pos_ = 0;
};

// A stream whose size promises 100 bytes more than it yields.
class TShortReadStream : public platform::TStream {
 public:
  explicit TShortReadStream(std::string bytes) : data_(std::move(bytes)) {}
  const char* ClassName() const override { return "TShortReadStream"; }
  std::int64_t Read(void* buffer, std::int64_t count) override { return data_.Read(buffer, count); }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override { return data_.Seek(offset, origin); }
  std::int64_t Size() override { return data_.Size() + 100; }

 private:
  TMemoryStream data_;
};

// The one-element markup of the golden tests.
TMMarkUp OneElement() {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Version = "4.7";
  m.EmptyElements = {"UChars", "UFile"};
  m.Root = std::make_unique<TMElement>("UDocument");
  m.Root->NewAttr("ID", "1", qsPlain);
  m.Root->NewAttr("Hint", "a \"b\"", qsQuoted);
  m.Root->NewAttr("Empty", "", qsPlain);
  return m;
}

// Line by line, CR LF each; the attribute part of the element line is
//   "<UDocument" (10) + "  ID = 1" (8) + "  Hint = " (9) + "\"a \"\"b\"\"\"" (9) + "  Empty = " (10) + "\"\"" (2)
//   + " >" (2) = 50.
// Lengths with CR LF: 24+2, 2, 15+2, 10+2, 9+2, 16+2, 2, 50+2, 12+2 = 26+2+17+12+11+18+2+52+14 = 154.
const char kOneElementText[] =
    "<Kelm  Version = \"4.7\" >\r\n"
    "\r\n"
    "<EmptyElements>\r\n"
    "  <UChars>\r\n"
    "  <UFile>\r\n"
    "</EmptyElements>\r\n"
    "\r\n"
    "<UDocument  ID = 1  Hint = \"a \"\"b\"\"\"  Empty = \"\" >\r\n"
    "</UDocument>\r\n";

// ---- golden bytes

TEST(MarkUpGolden, TextOfOneElement) {
  TMemoryStream out;
  OneElement().SaveToASCIIStream(out);
  EXPECT_EQ(out.Bytes(), kOneElementText);
  EXPECT_EQ(out.Bytes().size(), 154u);

  TMMarkUp back = ReadText(out.Bytes());
  EXPECT_EQ(back.Name, "Kelm");
  EXPECT_EQ(back.Version, "4.7");
  EXPECT_EQ(back.EmptyElements, (std::vector<std::string>{"UChars", "UFile"}));
  ASSERT_TRUE(back.Root);
  EXPECT_EQ(Dump(*back.Root), "UDocument(ID=1,Hint=\"a \"b\"\",Empty=\"\")");
}

TEST(MarkUpGolden, BinaryOfOneElement) {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Version = "4.7";
  m.EmptyElements = {"UChars"};
  m.Root = std::make_unique<TMElement>("UDocument");
  m.Root->NewAttr("ID", "1", qsPlain);           // at most 4 characters: kind 1
  m.Root->NewAttr("Align", "Justify", qsPlain);  // vocabulary: kind 0
  m.Root->NewAttr("Text", "12345", qsQuoted);    // starts with a digit: kind 2
  // Vocabulary in order of first use: 0 "UDocument", 1 "ID", 2 "Align", 3 "Justify", 4 "Text"; V = 5, E = 1.
  // Offsets: name 0..31, version 32..59, V 60, E 62, empty elements 64..95, vocabulary 96..255 (5 x 32),
  // element record 256..263, attributes 264..271, 272..279, 280..287 followed by the 5 value bytes: 293 bytes.
  const std::string expected = Entry("Kelm") + Entry("4.7", 28) + Bytes({5, 0, 1, 0}) + Entry("UChars") +
                               Entry("UDocument") + Entry("ID") + Entry("Align") + Entry("Justify") + Entry("Text") +
                               Bytes({0, 0, 3, 0, 0, 0, 0, 0}) +    // name 0, 3 attributes, 0 children
                               Bytes({1, 0, 0, 1, '1', 0, 0, 0}) +  // ID: plain, inline "1"
                               Bytes({2, 0, 0, 0, 3, 0, 0, 0}) +    // Align: plain, entry 3
                               Bytes({4, 0, 1, 2, 5, 0, 0, 0}) + std::string("12345");  // Text: quoted, 5 bytes
  TMemoryStream out;
  m.SaveToBinaryStream(out);
  EXPECT_EQ(out.Bytes().size(), 293u);
  EXPECT_EQ(out.Bytes(), expected);

  TMemoryStream in(expected);
  TMMarkUp back = TMMarkUp::CreateFromBinaryStream(in);
  EXPECT_EQ(back.Name, "Kelm");
  EXPECT_EQ(back.Version, "4.7");
  EXPECT_EQ(back.EmptyElements, std::vector<std::string>{"UChars"});
  EXPECT_EQ(Dump(*back.Root), "UDocument(ID=1,Align=Justify,Text=\"12345\")");
}

TEST(MarkUpGolden, CompressedOfOneElement) {
  TMemoryStream out;
  OneElement().SaveToZLibSGMLStream(out);
  const std::string& z = out.Bytes();
  ASSERT_GT(z.size(), 10u);
  // The text is 154 = 0x9A bytes: little-endian 9A 00 00 00; then the zlib header of level 1 (CMF 78, FLG 01).
  EXPECT_EQ(z.substr(0, 6), Bytes({0x9A, 0, 0, 0, 0x78, 0x01}));
  // The zlib stream ends with the Adler-32 of the text, high byte first.
  const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(kOneElementText), 154);
  EXPECT_EQ(z.substr(z.size() - 4),
            Bytes({int(adler >> 24) & 0xFF, int(adler >> 16) & 0xFF, int(adler >> 8) & 0xFF, int(adler) & 0xFF}));
  std::string text(154, '\0');
  uLongf textLength = 154;
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &textLength, reinterpret_cast<const Bytef*>(z.data() + 4),
                       z.size() - 4),
            Z_OK);
  EXPECT_EQ(text, kOneElementText);

  TMemoryStream in(z);
  EXPECT_EQ(Dump(*TMMarkUp::CreateFromZLibSGMLStream(in).Root), "UDocument(ID=1,Hint=\"a \"b\"\",Empty=\"\")");
}

// ---- round trips through all three encodings

TMMarkUp Fixture() {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Version = "4.7";
  m.EmptyElements = {"UChars", "UFile"};
  m.Root = std::make_unique<TMElement>("UDocument");
  TMElement& doc = *m.Root;
  doc.NewAttr("ID", "0", qsPlain);
  doc.NewAttr("Hint", "say \"hi\"", qsQuoted);
  TMElement& para = doc.NewChild("UParagraph");
  para.NewAttr("HAlign", "Justify", qsPlain);
  para.NewAttr("Spacing", "12.5", qsPlain);
  para.NewAttr("Width", "123456", qsPlain);
  TMElement& run = para.NewChild("UChars");
  run.NewAttr("Text", platform::Cp1251FromUtf8(u8"Привет,  мир"), qsQuoted);
  run.NewAttr("Font", "Times New Roman", qsPlain);  // bare with blanks: written in quotes
  run.NewAttr("Mark", "a>b", qsPlain);              // bare with ">": written in quotes
  run.NewAttr("Empty", "", qsQuoted);
  run.NewAttr("Long", std::string(40, 'x'), qsQuoted);
  para.NewChild("UChars").NewAttr("Text", "Justify", qsQuoted);  // same value, shared entry
  TMElement& table = doc.NewChild("UTable");
  TMElement& row = table.NewChild("URow");
  row.NewChild("UCell").NewChild("UParagraph");
  row.NewChild("UCell");
  doc.NewChild("UFile").NewAttr("Name", "pic.bmp", qsQuoted);
  return m;
}

struct TEncoding {
  const char* Name;
  void (TMMarkUp::*Save)(platform::TStream&) const;
  TMMarkUp (*Load)(platform::TStream&);
};

const TEncoding kEncodings[] = {
    {"text", &TMMarkUp::SaveToASCIIStream, &TMMarkUp::CreateFromStream},
    {"binary", &TMMarkUp::SaveToBinaryStream, &TMMarkUp::CreateFromBinaryStream},
    {"compressed", &TMMarkUp::SaveToZLibSGMLStream, &TMMarkUp::CreateFromZLibSGMLStream},
};

TEST(MarkUpRoundTrip, EveryEncodingWritesReadsAndWritesTheSameBytes) {
  const TMMarkUp fixture = Fixture();
  for (const TEncoding& enc : kEncodings) {
    SCOPED_TRACE(enc.Name);
    TMemoryStream first;
    first.WriteString("HEAD");  // readers and writers work at the stream's position
    (fixture.*enc.Save)(first);
    first.WriteString("TAIL");

    first.SetPosition(4);
    const TMMarkUp back = enc.Load(first);
    // The stream is left just behind the markup.
    std::string tail(4, '\0');
    ASSERT_EQ(first.Read(tail.data(), 4), 4);
    EXPECT_EQ(tail, "TAIL");

    EXPECT_EQ(back.Name, fixture.Name);
    EXPECT_EQ(back.Version, fixture.Version);
    EXPECT_EQ(back.EmptyElements, fixture.EmptyElements);
    ASSERT_TRUE(back.Root);
    TMemoryStream second;
    second.WriteString("HEAD");
    (back.*enc.Save)(second);
    second.WriteString("TAIL");
    EXPECT_EQ(second.Bytes(), first.Bytes());
  }
}

TEST(MarkUpRoundTrip, TreeContentSurvivesEachEncoding) {
  const TMMarkUp fixture = Fixture();
  const std::string text = platform::Cp1251FromUtf8(u8"Привет,  мир");
  // The binary encoding keeps every quote style; the text encoding reads the quoted-for-safety values as quoted.
  const std::string binary =
      "UDocument(ID=0,Hint=\"say \"hi\"\"){UParagraph(HAlign=Justify,Spacing=12.5,Width=123456){"
      "UChars(Text=\"" +
      text + "\",Font=Times New Roman,Mark=a>b,Empty=\"\",Long=\"" + std::string(40, 'x') +
      "\"),UChars(Text=\"Justify\")},UTable{URow{UCell{UParagraph},UCell}},"
      "UFile(Name=\"pic.bmp\")}";
  const std::string textual = platform::ReplaceAll(
      platform::ReplaceAll(binary, "Font=Times New Roman", "Font=\"Times New Roman\""), "Mark=a>b", "Mark=\"a>b\"");
  EXPECT_EQ(Dump(*fixture.Root), binary);
  for (const TEncoding& enc : kEncodings) {
    SCOPED_TRACE(enc.Name);
    TMemoryStream s;
    (fixture.*enc.Save)(s);
    s.SetPosition(0);
    EXPECT_EQ(Dump(*enc.Load(s).Root), std::string(enc.Name) == "binary" ? binary : textual);
  }
}

TEST(MarkUpRoundTrip, BinaryCutsLongNamesAndVersion) {
  TMMarkUp m;
  m.Name = std::string(40, 'N');
  m.Version = std::string(30, 'v');
  m.EmptyElements = {std::string(33, 'E')};
  m.Root = std::make_unique<TMElement>(std::string(35, 'R'));
  m.Root->NewAttr(std::string(32, 'a'), "x", qsPlain);
  m.Root->NewChild(std::string(36, 'R'));  // cut to the same entry as the root's name
  TMemoryStream s;
  m.SaveToBinaryStream(s);
  s.SetPosition(0);
  const TMMarkUp back = TMMarkUp::CreateFromBinaryStream(s);
  EXPECT_EQ(back.Name, std::string(31, 'N'));
  EXPECT_EQ(back.Version, std::string(27, 'v'));
  EXPECT_EQ(back.EmptyElements, std::vector<std::string>{std::string(31, 'E')});
  EXPECT_EQ(Dump(*back.Root), std::string(31, 'R') + "(" + std::string(31, 'a') + "=x){" + std::string(31, 'R') + "}");
  // Vocabulary: the cut root name (shared with the child) and the cut attribute name.
  EXPECT_EQ(s.Bytes()[60], 2);
}

TEST(MarkUpRoundTrip, TextWriterSkipsChildrenOfEmptyElements) {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Version = "4.7";
  m.EmptyElements = {"UChars"};
  m.Root = std::make_unique<TMElement>("R");
  m.Root->NewChild("uchars").NewChild("Lost");  // named in other letter case: still empty
  TMemoryStream s;
  m.SaveToASCIIStream(s);
  EXPECT_EQ(s.Bytes(), Doc("<R>\r\n  <uchars>\r\n</R>\r\n"));
}

TEST(MarkUpRoundTrip, StrayEndTagIsWrittenAsItself) {
  const std::string text = Doc("<R>\r\n  <A>\r\n    </B>\r\n  </A>\r\n</R>\r\n");
  const TMMarkUp m = ReadText(text);
  EXPECT_EQ(Dump(*m.Root), "R{A{/B}}");
  TMemoryStream s;
  m.SaveToASCIIStream(s);
  EXPECT_EQ(s.Bytes(), text);
}

// ---- the binary value kinds and the vocabulary

TEST(MarkUpBinary, ValueKinds) {
  struct TCase {
    std::string Value;
    int Kind;
  } cases[] = {{"", 1},
               {"1234", 1},
               {"12345", 2},
               {"Justify", 0},
               {std::string(31, 'j'), 0},
               {std::string(32, 'j'), 2},
               {"9abcdef", 2},
               {std::string("\0a", 2), 2}};  // a short value with a zero byte goes with its length
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    TMMarkUp m;
    m.Root = std::make_unique<TMElement>("R");
    m.Root->NewAttr("A", c.Value, qsPlain);
    TMemoryStream s;
    m.SaveToBinaryStream(s);
    // Header 64, no empty elements, vocabulary "R", "A" (and the value for kind 0), element record 8.
    const std::size_t vocabulary = c.Kind == 0 ? 3 : 2;
    const std::size_t attr = 64 + 32 * vocabulary + 8;
    ASSERT_GE(s.Bytes().size(), attr + 8);
    EXPECT_EQ(s.Bytes()[attr + 3], c.Kind);
    s.SetPosition(0);
    EXPECT_EQ(TMMarkUp::CreateFromBinaryStream(s).Root->GetAttrValue("A", "?"), c.Value);
  }
}

TEST(MarkUpBinary, VocabularyComparesTheCutFormThroughItsIndex) {
  TVocabulary v;
  EXPECT_EQ(v.NewItem("Justify"), 0);
  EXPECT_EQ(v.NewItem(std::string(40, 'x')), 1);
  EXPECT_EQ(v.NewItem(std::string(31, 'x')), 1);
  EXPECT_EQ(v.NewItem(std::string(50, 'x')), 1);
  EXPECT_EQ(v.NewItem("justify"), 2);  // letter case counts
  EXPECT_EQ(v.NewItem("Justify"), 0);
  EXPECT_EQ(v.Count(), 3);
  EXPECT_EQ(v.Items()[1], std::string(31, 'x'));
}

TEST(MarkUpBinary, FullVocabularyStoresValuesInlineAndRefusesNewNames) {
  TMMarkUp m;
  m.Root = std::make_unique<TMElement>("R");
  // "R", "C", "a" and 65532 values fill the table; the values after them go as kind 2.
  const int values = TVocabulary::MaxCount - 3 + 5;
  for (int i = 0; i < values; ++i) m.Root->NewChild("C").NewAttr("a", "v" + platform::IntToHex(i, 6), qsPlain);
  TMemoryStream s;
  m.SaveToBinaryStream(s);
  EXPECT_EQ(static_cast<unsigned char>(s.Bytes()[60]) | static_cast<unsigned char>(s.Bytes()[61]) << 8, 65535);
  s.SetPosition(0);
  const TMMarkUp back = TMMarkUp::CreateFromBinaryStream(s);
  ASSERT_EQ(back.Root->Children.size(), static_cast<std::size_t>(values));
  EXPECT_EQ(back.Root->Children.back()->GetAttrValue("a", ""), "v" + platform::IntToHex(values - 1, 6));

  m.Root->NewChild("NewName");
  TMemoryStream t;
  EObservedException e("", "", "");
  EXPECT_EQ(ErrorId([&] { m.SaveToBinaryStream(t); }, &e), "OEKelm_SDK_Kelm_BinaryLimit");
  EXPECT_EQ(e.RoutineName, "TVocabulary.NewItem");
}

TEST(MarkUpBinary, TooManyAttributesAreRefused) {
  TMMarkUp m;
  m.Root = std::make_unique<TMElement>("R");
  for (int i = 0; i < 65536; ++i) m.Root->NewAttr("a", "1", qsPlain);
  TMemoryStream s;
  EXPECT_EQ(ErrorId([&] { m.SaveToBinaryStream(s); }), "OEKelm_SDK_Kelm_BinaryLimit");
}

// ---- the lexer

TEST(MarkUpLexer, WhiteSpaceAndQuotingRules) {
  struct TCase {
    std::string Input;
    std::string Seen;  // the characters the lexer gives, up to the end
  } cases[] = {
      {"ab", "ab"},
      {"a  \r\n\t b", "a b"},  // a run of white space outside quotes: one space
      {"a\x01\x02"
       "b",
       "a b"},                            // control bytes are spaces
      {"\r\n\r\n<", " <"},                // leading white space
      {"a\r\n", "a "},                    // trailing white space
      {"\"a  b\"", "\"a  b\""},           // inside quotes every space counts
      {"\"a\r\nb\"", "\"a  b\""},         // a line break inside quotes: one space per byte
      {"\"a\" \r\n b", "\"a\" b"},        // outside again after the closing quote
      {"\"\"\"  \"  x", "\"\"\"  \" x"},  // every quote toggles
      {std::string("a\0b", 3), "a b"},    // a zero byte is a space, not the end
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    TMemoryStream s(c.Input);
    TLR1 lexer(s);
    std::string seen;
    while (lexer.Ch != 0) {
      seen += lexer.Ch;
      lexer.Next();
    }
    EXPECT_EQ(seen, c.Seen);
    EXPECT_EQ(lexer.Count(), static_cast<std::int64_t>(c.Input.size()));
    EXPECT_EQ(ErrorId([&] { lexer.Next(); }), "OEGeneral_UnexpectedEOF");
  }
}

// The runs the parser takes at once must leave the lexer exactly where single steps would: random text over the
// bytes that matter, long enough to cross the read buffer's refills.
TEST(MarkUpLexer, RunsMatchSingleSteps) {
  const char alphabet[] = {'a', 'b', 'c', 'd', 'e', ' ', ' ', '"', '>', '=', '\r', '\n', '\x01', '\xC0'};
  std::uint32_t seed = 12345;
  std::string input;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 1103515245u + 12345u;
    input += alphabet[(seed >> 16) % sizeof alphabet];
  }
  TMemoryStream fastStream(input), slowStream(input);
  TLR1 fast(fastStream), slow(slowStream);
  int step = 0;
  bool ended = false;
  while (!ended) {
    const char stop = "=>"[step++ % 2];
    std::string a, b;
    // Both end with the end-of-text error when the run reaches the end.
    const bool quoted = fast.Ch == '"';
    const std::string fastError = ErrorId([&] {
      if (quoted) {
        fast.Next();
        fast.ReadQuotedRun(a);
      } else {
        fast.ReadRun(a, stop);
      }
    });
    const std::string slowError = ErrorId([&] {
      if (quoted) slow.Next();
      while (quoted ? slow.Ch != '"' : slow.Ch != ' ' && slow.Ch != stop) {
        b += slow.Ch;
        slow.Next();
      }
    });
    ASSERT_EQ(fastError, slowError) << "step " << step;
    ASSERT_EQ(a, b) << "step " << step;
    ASSERT_EQ(fast.Ch, slow.Ch) << "step " << step;
    ASSERT_EQ(fast.NextCh, slow.NextCh) << "step " << step;
    ASSERT_EQ(fast.OutsideQuotes, slow.OutsideQuotes) << "step " << step;
    ASSERT_EQ(fast.Count(), slow.Count()) << "step " << step;
    ended = !fastError.empty() || fast.Ch == 0;
    if (!ended) {
      fast.Next();
      slow.Next();
    }
  }
  EXPECT_GT(step, 10000);
}

TEST(MarkUpLexer, ErrorsCarryTheirArguments) {
  TMemoryStream s(std::string("ab"));
  TLR1 lexer(s);
  EObservedException e("", "", "");
  EXPECT_EQ(ErrorId([&] { lexer.Expect('<'); }, &e), "OEGeneral_UnexpectedInFile");
  EXPECT_EQ(e.UnitName, "Kelm_SDK_Kelm_MarkUps");
  EXPECT_EQ(e.RoutineName, "Expect");
  EXPECT_EQ(e.Args, (std::vector<std::string>{"<", "a", "2", "TMemoryStream"}));
  lexer.Expect('a');
  lexer.Expect('b');
  EXPECT_EQ(ErrorId([&] { lexer.Next(); }, &e), "OEGeneral_UnexpectedEOF");
  EXPECT_EQ(e.RoutineName, "TLR1.Next");
  EXPECT_EQ(e.Args, (std::vector<std::string>{"2", "TMemoryStream"}));

  TShortReadStream shortRead(std::string("<Kelm"));
  EXPECT_EQ(ErrorId([&] { TMMarkUp::CreateFromStream(shortRead); }, &e), "OEGeneral_FileReadError");
  EXPECT_EQ(e.RoutineName, "TLR1.FGetC");
  EXPECT_EQ(e.Args, (std::vector<std::string>{"5", "TShortReadStream"}));
}

// ---- parsing the text encoding

TEST(MarkUpText, ParsingRulesAndErrors) {
  struct TCase {
    const char* What;
    std::string Input;
    std::string Tree;     // Dump of the root when it reads
    std::string ErrorId;  // else the error
  } cases[] = {
      {"last end tag is the last byte", Doc("<R  A = 1 >\r\n</R>"), "R(A=1)", ""},
      {"end tag followed by the next tag", Doc("<R><A></A><B></B></R>"), "R{A,B}", ""},
      {"no attributes, no blanks", Doc("<R><A  x = 1></A></R>"), "R{A(x=1)}", ""},
      {"blanks around the tag parts", Doc("< R  A  =  1  >\r\n< /R >"), "R(A=1)", ""},
      {"line break inside quotes", Doc("<R  T = \"a\r\nb\" >\r\n</R>"), "R(T=\"a  b\")", ""},
      {"white space between attributes", Doc("<R  A = 1 \r\n\r\n\t  B = \"x  y\"\r\n>\r\n</R>"), "R(A=1,B=\"x  y\")",
       ""},
      {"doubled quotes", Doc("<R  T = \"say \"\"hi\"\"\" >\r\n</R>"), "R(T=\"say \"hi\"\")", ""},
      {"empty values are quoted", Doc("<R  A = \"\"  B = >\r\n</R>"), "R(A=\"\",B=\"\")", ""},
      {"empty element in other letter case", Doc("<R>\r\n  <uchars  T = x >\r\n  <UChars>\r\n</R>"),
       "R{uchars(T=x),UChars}", ""},
      {"stray end tag stays as a child", Doc("<R>\r\n<A>\r\n</B>\r\n</A>\r\n</R>"), "R{A{/B}}", ""},
      {"end tag matches with letter case", Doc("<R>\r\n<A>\r\n</a>\r\n</A>\r\n</R>"), "R{A{/a}}", ""},
      {"what follows the root is not read", Doc("<R>\r\n</R>\r\n<garbage"), "R", ""},
      {"root that is an end tag", Doc("</R>"), "/R", ""},
      {"any version", platform::ReplaceAll(Doc("<R>\r\n</R>"), "4.7", "4.5"), "R", ""},
      {"header attribute not Version", "<Kelm  Release = \"4.7\" >\r\n", "", "OEKelm_SDK_Kelm_NoVersionAttr"},
      {"no EmptyElements list", "<Kelm  Version = \"4.7\" >\r\n<Elements>\r\n", "", "OEKelm_SDK_Kelm_NoEmptyElements"},
      {"missing >", "<Kelm  Version = \"4.7\" x", "", "OEGeneral_UnexpectedInFile"},
      {"attribute without =", Doc("<R  A 1 >\r\n</R>"), "", "OEGeneral_UnexpectedInFile"},
      {"missing end tag", Doc("<R>\r\n<A>\r\n</A>\r\n"), "", "OEGeneral_UnexpectedInFile"},
      {"text ends inside quotes", Doc("<R  T = \"abc"), "", "OEGeneral_UnexpectedEOF"},
      {"text ends inside a name", Doc("<UDocu"), "", "OEGeneral_UnexpectedEOF"},
      {"empty text", "", "", "OEGeneral_UnexpectedInFile"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::optional<TMMarkUp> m;
    EXPECT_EQ(ErrorId([&] { m = ReadText(c.Input); }), c.ErrorId);
    if (m) {
      EXPECT_EQ(Dump(*m->Root), c.Tree);
    }
  }
}

TEST(MarkUpText, VersionWithDoubleQuotesReadsBack) {
  TMMarkUp m = OneElement();
  m.Version = "4.7 \"beta\"";
  TMemoryStream s;
  m.SaveToASCIIStream(s);
  EXPECT_EQ(s.Bytes().substr(0, 35), "<Kelm  Version = \"4.7 \"\"beta\"\"\" >\r\n");
  EXPECT_EQ(ReadText(s.Bytes()).Version, m.Version);
}

TEST(MarkUpText, HeaderErrorsCarryTheirArguments) {
  EObservedException e("", "", "");
  EXPECT_EQ(ErrorId([&] { ReadText("<Kelm  Release = 1 >"); }, &e), "OEKelm_SDK_Kelm_NoVersionAttr");
  EXPECT_EQ(e.RoutineName, "TMMarkUp.CreateFromStream");
  // "<Kelm  Release " (15 bytes) and the lookahead "=".
  EXPECT_EQ(e.Args, (std::vector<std::string>{"16", "TMemoryStream"}));
}

TEST(MarkUpText, WriteFailureIsReported) {
  TFullStream full(20);
  EObservedException e("", "", "");
  EXPECT_EQ(ErrorId([&] { OneElement().SaveToASCIIStream(full); }, &e), "OEGeneral_FileWriteError");
  EXPECT_EQ(e.RoutineName, "WriteToStream");
  EXPECT_EQ(e.Args, (std::vector<std::string>{"20", "TFullStream"}));
  TFullStream none(0);
  EXPECT_EQ(ErrorId([&] { WriteLnToStream(none, "x"); }), "OEGeneral_FileWriteError");
  EXPECT_EQ(ErrorId([&] { OneElement().SaveToBinaryStream(none); }), "OEGeneral_FileWriteError");
  EXPECT_EQ(ErrorId([&] { OneElement().SaveToZLibSGMLStream(none); }), "OEGeneral_FileWriteError");
}

// ---- nesting depth

TMMarkUp Chain(int depth) {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Version = "4.7";
  m.Root = std::make_unique<TMElement>("E");
  TMElement* e = m.Root.get();
  for (int i = 1; i < depth; ++i) e = &e->NewChild("E");
  return m;
}

// The bytes of a chain one level deeper than the readers accept, in the form of each encoding, made by hand from
// the deepest chain the writers write.
std::string OneLevelTooDeep(const std::string& encoding) {
  TMemoryStream text, binary;
  Chain(MaxMarkUpDepth).SaveToASCIIStream(text);
  std::string t = text.Bytes();
  t.insert(t.find("</E>"), "<E></E>");
  if (encoding == "text") return t;
  if (encoding == "binary") {
    Chain(MaxMarkUpDepth).SaveToBinaryStream(binary);
    std::string b = binary.Bytes();
    const std::string leaf = b.substr(b.size() - 8);
    b[b.size() - 4] = 1;  // the deepest element gets one child: a copy of itself
    return b + leaf;
  }
  uLongf length = compressBound(static_cast<uLong>(t.size()));
  std::string z(4 + length, '\0');
  for (int i = 0; i < 4; ++i) z[static_cast<std::size_t>(i)] = static_cast<char>((t.size() >> (8 * i)) & 0xFF);
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data() + 4), &length, reinterpret_cast<const Bytef*>(t.data()),
                      static_cast<uLong>(t.size()), 1),
            Z_OK);
  z.resize(4 + length);
  return z;
}

TEST(MarkUpDepth, ReadersAndWritersKeepTheSameLimit) {
  for (const TEncoding& enc : kEncodings) {
    SCOPED_TRACE(enc.Name);
    TMemoryStream fits;
    (Chain(MaxMarkUpDepth).*enc.Save)(fits);
    fits.SetPosition(0);
    EXPECT_EQ(ErrorId([&] { enc.Load(fits); }), "");
    TMemoryStream deep(OneLevelTooDeep(enc.Name));
    EXPECT_EQ(ErrorId([&] { enc.Load(deep); }), "OEGeneral_UnexpectedInFile");
    // What no reader takes is not written: an error, and the stream stays empty.
    TMemoryStream refused;
    EXPECT_EQ(ErrorId([&] { (Chain(MaxMarkUpDepth + 1).*enc.Save)(refused); }), "OEKelm_SDK_Kelm_NestingLimit");
    EXPECT_EQ(refused.Size(), 0);
  }
  // The text form does not write the children of an empty element, so they do not count there.
  TMMarkUp m = Chain(MaxMarkUpDepth - 1);
  m.EmptyElements = {"F"};
  TMElement* e = m.Root.get();
  while (!e->Children.empty()) e = e->Children[0].get();
  e->NewChild("F").NewChild("G");
  TMemoryStream text, binary;
  EXPECT_EQ(ErrorId([&] { m.SaveToASCIIStream(text); }), "");
  EXPECT_EQ(ErrorId([&] { m.SaveToBinaryStream(binary); }), "OEKelm_SDK_Kelm_NestingLimit");
}

TEST(MarkUpDepth, DeepTreesAreRefusedAndFreedWithoutRecursion) {
  // Far deeper than a recursive walk or destructor could go on the stack.
  TMMarkUp m = Chain(300000);
  for (const TEncoding& enc : kEncodings) {
    SCOPED_TRACE(enc.Name);
    TMemoryStream s;
    EXPECT_EQ(ErrorId([&] { (m.*enc.Save)(s); }), "OEKelm_SDK_Kelm_NestingLimit");
  }
}

// ---- damaged and truncated input

std::string Saved(const TMMarkUp& m, void (TMMarkUp::*save)(platform::TStream&) const) {
  TMemoryStream s;
  (m.*save)(s);
  return s.Bytes();
}

TEST(MarkUpDamaged, EveryTruncationIsAnError) {
  const TMMarkUp fixture = Fixture();
  for (const TEncoding& enc : kEncodings) {
    SCOPED_TRACE(enc.Name);
    const std::string bytes = Saved(fixture, enc.Save);
    // The text encoding is complete at the root's last ">"; the other two need every byte.
    const std::size_t complete = std::string(enc.Name) == "text" ? bytes.rfind('>') + 1 : bytes.size();
    for (std::size_t n = 0; n < complete; ++n) {
      TMemoryStream s(bytes.substr(0, n));
      EXPECT_NE(ErrorId([&] { enc.Load(s); }), "") << "cut at " << n;
    }
  }
}

TEST(MarkUpDamaged, BinaryFieldsOutOfRange) {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Root = std::make_unique<TMElement>("R");
  m.Root->NewAttr("A", "Justify", qsPlain);
  m.Root->NewChild("C");
  // Vocabulary "R", "A", "Justify", "C"; element record at 64 + 4 * 32 = 192, attribute at 200, child at 208.
  const std::string good = Saved(m, &TMMarkUp::SaveToBinaryStream);
  ASSERT_EQ(good.size(), 216u);
  struct TCase {
    const char* What;
    std::size_t Offset;
    std::string Patch;
    std::string ErrorId;
  } cases[] = {
      {"element name index", 192, Bytes({4, 0}), "OEGeneral_UnexpectedInFile"},
      {"negative child count", 196, Bytes({0, 0, 0, 0x80}), "OEGeneral_UnexpectedInFile"},
      {"child count beyond the stream", 196, Bytes({0, 0, 1, 0}), "OEGeneral_UnexpectedInFile"},
      {"attribute count beyond the stream", 194, Bytes({0xFF, 0xFF}), "OEGeneral_UnexpectedInFile"},
      {"attribute name index", 200, Bytes({0xFF, 0xFF}), "OEGeneral_UnexpectedInFile"},
      {"quote style", 202, Bytes({7}), "OEGeneral_UnexpectedInFile"},
      {"value kind", 203, Bytes({3}), "OEGeneral_UnexpectedInFile"},
      {"value index", 204, Bytes({4, 0}), "OEGeneral_UnexpectedInFile"},
      {"negative value length", 203, Bytes({2, 0, 0, 0, 0x80}), "OEGeneral_UnexpectedInFile"},
      {"value length beyond the stream", 203, Bytes({2, 0, 0, 0, 0x7F}), "OEGeneral_UnexpectedEOF"},
      {"string length byte", 0, Bytes({32}), "OEGeneral_UnexpectedInFile"},
      {"version length byte", 32, Bytes({28}), "OEGeneral_UnexpectedInFile"},
      {"vocabulary count beyond the stream", 60, Bytes({0xFF, 0xFF}), "OEGeneral_UnexpectedEOF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string bad = good;
    bad.replace(c.Offset, c.Patch.size(), c.Patch);
    TMemoryStream s(bad);
    EXPECT_EQ(ErrorId([&] { TMMarkUp::CreateFromBinaryStream(s); }), c.ErrorId);
  }
}

TEST(MarkUpDamaged, EmptyValueFromTheVocabularyIsQuoted) {
  TMMarkUp m;
  m.Root = std::make_unique<TMElement>("R");
  m.Root->NewAttr("A", "Justify", qsPlain);
  std::string bytes = Saved(m, &TMMarkUp::SaveToBinaryStream);
  bytes[64 + 2 * 32] = 0;  // the entry "Justify" made empty
  TMemoryStream s(bytes);
  const TMMarkUp back = TMMarkUp::CreateFromBinaryStream(s);
  EXPECT_EQ(Dump(*back.Root), "R(A=\"\")");
  // Written again, it reads back the same.
  TMemoryStream again(Saved(back, &TMMarkUp::SaveToBinaryStream));
  EXPECT_EQ(Saved(TMMarkUp::CreateFromBinaryStream(again), &TMMarkUp::SaveToBinaryStream), again.Bytes());
}

TEST(MarkUpDamaged, CompressedStreamFaults) {
  const std::string good = Saved(OneElement(), &TMMarkUp::SaveToZLibSGMLStream);
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string ErrorId;
  } cases[] = {
      {"negative length", Bytes({0, 0, 0, 0x80}) + good.substr(4), "OEGeneral_UnexpectedInFile"},
      {"length far beyond the stream", Bytes({0xFF, 0xFF, 0xFF, 0x7F}) + good.substr(4), "OEGeneral_UnexpectedInFile"},
      {"length shorter than the text", Bytes({0x99, 0, 0, 0}) + good.substr(4), "OEGeneral_UnexpectedInFile"},
      {"length longer than the text", Bytes({0x9B, 0, 0, 0}) + good.substr(4), "OEGeneral_UnexpectedInFile"},
      {"damaged zlib header", good.substr(0, 4) + Bytes({0x78, 0x02}) + good.substr(6), "OEGeneral_UnexpectedInFile"},
      {"damaged checksum", good.substr(0, good.size() - 1) + Bytes({good.back() ^ 1}), "OEGeneral_UnexpectedInFile"},
      {"not zlib at all", good.substr(0, 4) + std::string(40, 'x'), "OEGeneral_UnexpectedInFile"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TMemoryStream s(c.Bytes);
    EObservedException e("", "", "");
    EXPECT_EQ(ErrorId([&] { TMMarkUp::CreateFromZLibSGMLStream(s); }, &e), c.ErrorId);
    EXPECT_EQ(e.RoutineName, "TMMarkUp.CreateFromZLibSGMLStream");
  }
}

// ---- element operations

TEST(MarkUpElement, AttributesAndUnknownElements) {
  TMElement e("R");
  EXPECT_EQ(e.NewAttr("A", "", qsPlain).QuoteStyle, qsQuoted);
  e.NewAttr("B", "1", qsPlain);
  e.NewAttr("B", "2", qsPlain);
  EXPECT_EQ(e.GetAttrValue("B", "none"), "1");
  EXPECT_EQ(e.GetAttrValue("b", "none"), "none");  // letter case counts

  TMMarkUp m;
  m.Root = std::make_unique<TMElement>("UDocument");
  TMElement& p = m.Root->NewChild("UParagraph");
  p.NewChild("UChars");
  p.NewChild("UEquation").NewChild("UFile");
  m.Root->NewChild("Unknown").NewChild("UParagraph");
  m.Root->NewChild("/UParagraph");
  m.RemoveUnknownElements({"udocument", "UPARAGRAPH", "UChars", "UFile"});
  EXPECT_EQ(Dump(*m.Root), "UDocument{UParagraph{UChars}}");
  m.RemoveUnknownElements({"USegment"});
  EXPECT_EQ(m.Root, nullptr);
}

}  // namespace
