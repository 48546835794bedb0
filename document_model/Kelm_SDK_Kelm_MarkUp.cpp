// The markup binding of the object model: every class's element, the element registry, the value conversions and
// the stream operations of documents and segments.
#include <algorithm>

#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"

namespace {

// Turns a tree of document objects into markup elements and back, and moves that tree through
// streams in three formats. Saving calls MakeMarkUpElement on the root; each override starts from
// its parent class's element, then adds its own attributes and children, and the finished tree
// goes to the stream in one call. Loading reads the tree, drops elements the registry doesn't
// know, then lets each class's ReadMarkUpElement fill a new object, parent class first. Writers
// omit many attributes that equal a default and readers supply the same default, so the two halves
// of a class must change together. The registry, built once on first use, links element names to
// classes for both directions.
constexpr const char* kUnitName = "Kelm_SDK_Kelm";
constexpr const char* kVersion = "4.7";
constexpr const char* kDocumentMarkUpName = "Kelm";
constexpr const char* kSegmentMarkUpName = "Kelm_Segment";
// Stands in for a line feed inside the Text attribute: TUChars writes "\n" as this string and
// turns it back when reading.
constexpr const char* kNbsp = "&nbsp;";
// A run whose text is exactly this marks the end of a paragraph. It is stored by leaving Text out,
// so a missing attribute and an empty one mean different things.
constexpr const char* kEndOfParagraph = "\r";
constexpr double kMinRowHeight = 5;

// Marked noreturn so that functions with a result may end in a call to it, as ReadMarkUp does
// after its switch.
[[noreturn]] void Raise(const char* id, const char* routine, std::vector<std::string> args) {
  throw EObservedException(id, kUnitName, routine, std::move(args));
}

const TUColor kBlack = {0, 0, 0};
const TUColor kWhite = {255, 255, 255};
// Sets the order in which side attributes are written and read: T, B, L, R.
constexpr TUSideType kSides[] = {cuSide_Top, cuSide_Bottom, cuSide_Left, cuSide_Right};

// ---- value words

template <class E, std::size_t N>
bool ParseWord(std::string_view s, const char* const (&words)[N], E& value) {
  for (std::size_t i = 0; i < N; ++i)
    if (s == words[i]) {
      // The position in the table becomes the enum value, so "Center" in kHAlignWords, at index 2,
      // yields the enumerator whose value is 2.
      value = static_cast<E>(i);
      return true;
    }
  return false;
}

template <class E, std::size_t N>
std::string WordOf(E value, const char* const (&words)[N]) {
  // A negative value turns into a very large unsigned number here, so the single upper bound below
  // covers both ends and out-of-range values give an empty string.
  const auto i = static_cast<std::size_t>(value);
  return i < N ? words[i] : "";
}

// The word tables are indexed by enum value: each must keep the order of its enum, and inserting
// or moving a word changes what ParseWord and WordOf make of stored documents.
constexpr const char* kHAlignWords[] = {"Left", "Right", "Center", "Justify", "JustifyAll"};
constexpr const char* kVAlignWords[] = {"Base", "Sub", "Super"};
constexpr const char* kVCellAlignWords[] = {"Top", "Bottom", "Middle"};
constexpr const char* kBorderWords[] = {"None", "Solid", "Double"};
constexpr const char* kFloatWords[] = {"None", "Left", "Right"};
constexpr const char* kAnchorWords[] = {"LeftTop", "RightTop", "LeftBottom", "RightBottom"};
constexpr const char* kListWords[] = {"None", "Roman", "Arabic", "Image", "Symbol"};

// Makes a second attempt with the extra argument set when the plain conversion refuses the text. A
// false result means both attempts failed.
bool ParseFloat(std::string_view s, double& value) {
  return platform::TryStrToFloat(s, value) || platform::TryStrToFloat(s, value, true);
}

// Accepts three forms: "Auto", a number with a trailing percent sign, and a bare number. For
// example, "50%" gives cuSize_Rel with 50 and "120" gives cuSize_Abs with 120. The size is
// assigned only on success.
bool ParseSize(std::string_view s, TUSize& size) {
  if (s == "Auto") {
    size = CreateTUSize(cuSize_Auto, 0);
    return true;
  }
  double value = 0;
  // The empty check has to come first, because back() on an empty view is undefined. Empty text
  // then goes on to the plain number conversion.
  if (!s.empty() && s.back() == '%') {
    if (!ParseFloat(s.substr(0, s.size() - 1), value)) return false;
    size = CreateTUSize(cuSize_Rel, value);
    return true;
  }
  if (!ParseFloat(s, value)) return false;
  size = CreateTUSize(cuSize_Abs, value);
  return true;
}

// Returns 0 to 15 for a hex digit in either letter case and -1 for any other character, which lets
// ParseColor test both digits of a pair for a negative result.
int HexValue(char c) {
  const unsigned char b = platform::Byte(c);
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

bool ParseColor(std::string_view s, TUColor& color) {
  // Exactly six digits are required, with no prefix. This also keeps the indexes 2 * i and 2 * i +
  // 1 below, at most 5, inside the text.
  if (s.size() != 6) return false;
  std::uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexValue(s[2 * i]);
    const int lo = HexValue(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Each pair is one channel in the order red, green, blue. "FF8000" gives 15 * 16 + 15 = 255,
    // then 8 * 16 + 0 = 128, then 0. The largest pair is 255, so the cast loses nothing.
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  // Assigned after all three pairs have passed, so a bad digit in the last pair leaves the
  // caller's color as it was.
  color = CreateTUColor(bytes[0], bytes[1], bytes[2]);
  return true;
}

template <class E, std::size_t N>
E StrToWord(std::string_view s, const char* const (&words)[N], const char* kind, const char* routine) {
  E value{};
  if (!ParseWord(s, words, value)) Raise("OEKelm_SDK_Kelm_WrongAttrEnum", routine, {kind, std::string(s)});
  return value;
}

// ---- writing attributes

void PutBare(TMElement& e, const char* name, std::string value) { e.NewAttr(name, std::move(value), qsPlain); }
// Writes the attribute even when the value is empty. Use it where an empty text must stay distinct
// from a missing attribute, as with the Text of TUChars.
void PutQuoted(TMElement& e, const char* name, std::string value) { e.NewAttr(name, std::move(value), qsQuoted); }
void PutQuotedIfAny(TMElement& e, const char* name, const std::string& value) {
  if (!value.empty()) PutQuoted(e, name, value);
}
void PutFloat(TMElement& e, const char* name, double value) { PutBare(e, name, platform::FloatToStr(value)); }
// The comparison is exact, with no tolerance. The default given here must equal the one the
// matching reader passes to TAttrReader::Float, or an omitted value comes back changed.
void PutFloatIfNot(TMElement& e, const char* name, double value, double def) {
  if (value != def) PutFloat(e, name, value);
}
// False is expressed by absence, so the reader's default for such a flag must be false. TUCell's
// Transparent defaults to true and is therefore written by hand as "0".
void PutFlagIfTrue(TMElement& e, const char* name, bool value) {
  if (value) PutBare(e, name, "1");
}
// Auto is omitted because TAttrReader::Size returns Auto for a missing attribute.
void PutSizeIfNotAuto(TMElement& e, const char* name, TUSize size) {
  if (size.SizeType != cuSize_Auto) PutBare(e, name, TUSizeToAttr(size));
}
template <class E, std::size_t N>
void PutWordIfNot(TMElement& e, const char* name, E value, E def, const char* const (&words)[N]) {
  if (value != def) PutBare(e, name, WordOf(value, words));
}
void PutColorIfNot(TMElement& e, const char* name, TUColor color, TUColor def) {
  if (!(color == def)) PutBare(e, name, TUColorToAttr(color));
}

// Four attributes named after the field with the side suffixes.
template <class T, class Put>
void PutSides(const char* name, const TUSideArray<T>& values, Put put) {
  // For "Margin" this produces MarginT, MarginB, MarginL and MarginR. The joined string is a
  // temporary that lives until the call to put ends, so put must not keep the pointer.
  for (TUSideType side : kSides) put((std::string(name) + SideSuffix(side)).c_str(), values[side]);
}

// ---- reading attributes

// Reads the attributes of one element for one class's reader; a value that cannot be converted raises
// "OEKelm_SDK_Kelm_WrongAttrValue" naming the attribute, its text, the element and the object's ID.
class TAttrReader {
 public:
  TAttrReader(const TMElement& element, const TUObject& object, const char* routine)
      : element_(element), object_(object), routine_(routine) {}

  // The first attribute of exactly this name, nil when absent.
  const std::string* Find(std::string_view name) const {
    for (const TMAttr& a : element_.Attrs)
      if (a.Name == name) return &a.Value;
    return nullptr;
  }
  std::string Text(std::string_view name, std::string_view def = {}) const {
    const std::string* v = Find(name);
    return v ? *v : std::string(def);
  }
  // Just "1" and "0" are accepted; words such as "True", and an empty value, raise. The default
  // applies only when the attribute is missing.
  bool Flag(std::string_view name, bool def) const {
    const std::string* v = Find(name);
    if (!v) return def;
    if (*v == "1") return true;
    if (*v != "0") Fail(name, *v);
    return false;
  }
  double Float(std::string_view name, double def) const {
    const std::string* v = Find(name);
    if (!v) return def;
    double value = 0;
    if (!ParseFloat(*v, value)) Fail(name, *v);
    return value;
  }
  // A number that must be present.
  double RequiredFloat(std::string_view name) const {
    const std::string* v = Find(name);
    double value = 0;
    // The nil test must stand before the conversion, because v is dereferenced there.
    if (!v || !ParseFloat(*v, value)) Fail(name, v ? *v : std::string());
    return value;
  }
  int Int(std::string_view name, int def) const {
    const std::string* v = Find(name);
    if (!v) return def;
    int value = 0;
    if (!platform::TryStrToInt(*v, value)) Fail(name, *v);
    return value;
  }
  // Has no default parameter: absence means Auto, matching PutSizeIfNotAuto.
  TUSize Size(std::string_view name) const {
    const std::string* v = Find(name);
    if (!v) return CreateTUSize(cuSize_Auto, 0);
    TUSize size;
    if (!ParseSize(*v, size)) Fail(name, *v);
    return size;
  }
  TUColor Color(std::string_view name, TUColor def) const {
    const std::string* v = Find(name);
    if (!v) return def;
    TUColor color;
    if (!ParseColor(*v, color)) Fail(name, *v);
    return color;
  }
  template <class E, std::size_t N>
  E Word(std::string_view name, E def, const char* const (&words)[N]) const {
    const std::string* v = Find(name);
    if (!v) return def;
    E value = def;
    if (!ParseWord(*v, words, value)) Fail(name, *v);
    return value;
  }
  // Four attributes named after the field with the side suffixes.
  template <class T, class Read>
  void Sides(const char* name, TUSideArray<T>& values, Read read) const {
    // The callback gets the full attribute name and the side's current value, and its result
    // replaces that value. The callbacks in this code ignore the current value and fall back to
    // fixed defaults.
    for (TUSideType side : kSides) values[side] = read((std::string(name) + SideSuffix(side)), values[side]);
  }

  // Never returns, so the readers above can carry on after calling it as if the value were valid.
  [[noreturn]] void Fail(std::string_view name, const std::string& text) const {
    Raise("OEKelm_SDK_Kelm_WrongAttrValue", routine_, {std::string(name), text, element_.Name, object_.ID});
  }

 private:
  const TMElement& element_;
  const TUObject& object_;
  const char* routine_;
};

// ---- children

void PutChildElement(TMElement& e, TUObject* child) { e.AddChild(child->MakeMarkUpElement()); }

template <class T>
void PutChildElements(TMElement& e, const TUList<T>& list) {
  for (T* item : list) PutChildElement(e, item);
}

// Frees every descendant whose name is not registered exactly (letter case counts), with its subtree.
void RemoveUnregistered(TMElement& e, const TUObjectRegistry& registry) {
  // Unknown children go first, so the recursion below visits just the ones that stay. The element
  // passed in is never tested itself; the caller must have checked the root.
  std::erase_if(e.Children, [&](const std::unique_ptr<TMElement>& c) { return !registry.FindElementClass(c->Name); });
  for (const auto& c : e.Children) RemoveUnregistered(*c, registry);
}

// ---- streams

TMMarkUp ReadMarkUp(platform::TStream& stream, TKelmFormatKind kind, const char* routine) {
  switch (kind) {
    case cuKelmFormat_SGM:
      return TMMarkUp::CreateFromStream(stream);
    case cuKelmFormat_Kelm:
      return TMMarkUp::CreateFromBinaryStream(stream);
    case cuKelmFormat_ZSG:
      return TMMarkUp::CreateFromZLibSGMLStream(stream);
  }
  // Reached only for a kind outside the three cases, for instance a number cast to the enum.
  // Nothing has been read from the stream by then.
  Raise("OEKelm_SDK_Kelm_WrongFormatKind", routine, {platform::IntToStr(kind)});
}

void WriteMarkUp(const TMMarkUp& m, platform::TStream& stream, TKelmFormatKind kind, const char* routine) {
  switch (kind) {
    case cuKelmFormat_SGM:
      // Each case returns, so the error after the switch is raised just for an unknown kind.
      return m.SaveToASCIIStream(stream);
    case cuKelmFormat_Kelm:
      return m.SaveToBinaryStream(stream);
    case cuKelmFormat_ZSG:
      return m.SaveToZLibSGMLStream(stream);
  }
  Raise("OEKelm_SDK_Kelm_WrongFormatKind", routine, {platform::IntToStr(kind)});
}

// Reads the container of a document or segment and leaves only registered elements in it; the root must be a
// registered element.
TMMarkUp ReadRegisteredMarkUp(platform::TStream& stream, TKelmFormatKind kind, const char* markUpName,
                              const char* routine) {
  TMMarkUp m = ReadMarkUp(stream, kind, routine);
  // The container name separates documents from segments: a "Kelm_Segment" stream given to
  // TUDocument::CreateFromStream stops here. The container's version is not compared.
  if (m.Name != markUpName) Raise("OEKelm_SDK_Kelm_WrongMarkUpName", routine, {m.Name, markUpName});
  const TUObjectRegistry& registry = UObjectRegistry();
  // The order of the test matters: a container without a root must be caught before its name is
  // used. The message repeats the nil check for the same reason and reports an empty name.
  if (!m.Root || !registry.FindElementClass(m.Root->Name))
    Raise("OEKelm_SDK_Kelm_WrongElement", "MakeUObject", {"", m.Root ? m.Root->Name : std::string()});
  // Pruning happens before any object is built, so MakeUObject does not meet an unknown name
  // further down. An unregistered element disappears silently together with its children, and
  // saving the loaded document will not bring it back.
  RemoveUnregistered(*m.Root, registry);
  return m;
}

void WriteRootedMarkUp(TUObject& root, platform::TStream& stream, TKelmFormatKind kind, const char* markUpName,
                       const char* routine) {
  TMMarkUp m;
  m.Name = markUpName;
  m.Version = kVersion;
  // Passes on the names registered without an end tag, so that the written container carries the
  // same list as the registry.
  m.EmptyElements = UObjectRegistry().EmptyElementNames();
  // The whole element tree exists before the stream is touched, so an error while building it
  // leaves the stream unwritten.
  m.Root = root.MakeMarkUpElement();
  WriteMarkUp(m, stream, kind, routine);
}

// Each name must equal the class name without its leading T, because that is what
// TUObject::MakeMarkUpElement writes. A class missing here can still be written, but its elements
// are pruned on loading. General classes such as TUFragment and TUBlock are not listed, so they
// serve as expected types and not as elements of their own.
TUObjectRegistry BuildRegistry() {
  TUObjectRegistry r;
  // The last argument says whether the element has an end tag. The classes given false here write
  // attributes but no children; one that gains children needs true.
  r.RegisterElement(&TUChars::ClassInfo, "UChars", false);
  r.RegisterElement(&TUAbsolute::ClassInfo, "UAbsolute", true);
  r.RegisterElement(&TUImage::ClassInfo, "UImage", true);
  r.RegisterElement(&TUVideo::ClassInfo, "UVideo", true);
  r.RegisterElement(&TUAttach::ClassInfo, "UAttach", true);
  // Equations are read back like every other block, so one a user inserts survives saving.
  r.RegisterElement(&TUEquation::ClassInfo, "UEquation", true);
  r.RegisterElement(&TUACIS::ClassInfo, "UACIS", true);
  r.RegisterElement(&TUVRML::ClassInfo, "UVRML", true);
  r.RegisterElement(&TUControl::ClassInfo, "UControl", true);
  r.RegisterElement(&TUControlParam::ClassInfo, "UControlParam", false);
  r.RegisterElement(&TUTable::ClassInfo, "UTable", true);
  r.RegisterElement(&TURow::ClassInfo, "URow", true);
  r.RegisterElement(&TUCol::ClassInfo, "UCol", false);
  r.RegisterElement(&TUCell::ClassInfo, "UCell", true);
  r.RegisterElement(&TUParagraph::ClassInfo, "UParagraph", true);
  r.RegisterElement(&TUFile::ClassInfo, "UFile", false);
  r.RegisterElement(&TUDocument::ClassInfo, "UDocument", true);
  r.RegisterElement(&TUSegment::ClassInfo, "USegment", true);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Value conversions

TUSize StrToTUSize(std::string_view S) {
  // Unlike TAttrReader::Size, this has no notion of a missing value: any text ParseSize refuses
  // raises, and the label "Size%" or "Size" tells which form was tried.
  TUSize size;
  if (!ParseSize(S, size))
    Raise("OEKelm_SDK_Kelm_WrongAttrEnum", "StrToTUSize",
          {!S.empty() && S.back() == '%' ? "Size%" : "Size", std::string(S)});
  return size;
}

// The inverse of ParseSize: a relative 50 becomes "50%" and an absolute 120 becomes "120".
std::string TUSizeToAttr(TUSize Size) {
  switch (Size.SizeType) {
    case cuSize_Auto:
      return "Auto";
    case cuSize_Rel:
      return platform::FloatToStr(Size.Value) + "%";
    // Absolute sizes leave the switch and share the plain number below, which also gives the
    // function a result for a value outside the enum.
    case cuSize_Abs:
      break;
  }
  return platform::FloatToStr(Size.Value);
}

TUBorderType StrToTUBorderType(std::string_view S) {
  return StrToWord<TUBorderType>(S, kBorderWords, "BorderStyle", "StrToTUBorderType");
}
std::string TUBorderTypeToAttr(TUBorderType Value) { return WordOf(Value, kBorderWords); }
TUFloatType StrToTUFloatType(std::string_view S) {
  return StrToWord<TUFloatType>(S, kFloatWords, "Float", "StrToTUFloatType");
}
std::string TUFloatTypeToAttr(TUFloatType Value) { return WordOf(Value, kFloatWords); }
TUHAlignType StrToTUHAlignType(std::string_view S) {
  return StrToWord<TUHAlignType>(S, kHAlignWords, "HAlign", "StrToTUHAlignType");
}
std::string TUHAlignTypeToAttr(TUHAlignType Value) { return WordOf(Value, kHAlignWords); }
TUVAlignType StrToTUVAlignType(std::string_view S) {
  return StrToWord<TUVAlignType>(S, kVAlignWords, "VAlign", "StrToTUVAlignType");
}
std::string TUVAlignTypeToAttr(TUVAlignType Value) { return WordOf(Value, kVAlignWords); }
TUVCellAlignType StrToTUVCellAlignType(std::string_view S) {
  return StrToWord<TUVCellAlignType>(S, kVCellAlignWords, "VCellAlign", "StrToTUVCellAlignType");
}
std::string TUVCellAlignTypeToAttr(TUVCellAlignType Value) { return WordOf(Value, kVCellAlignWords); }
TUAnchorType StrToTUAnchorType(std::string_view S) {
  return StrToWord<TUAnchorType>(S, kAnchorWords, "Anchor", "StrToTUAnchorType");
}
std::string TUAnchorTypeToAttr(TUAnchorType Value) { return WordOf(Value, kAnchorWords); }
TUListType StrToTUListType(std::string_view S) {
  return StrToWord<TUListType>(S, kListWords, "ListType", "StrToTUListType");
}
std::string TUListTypeToAttr(TUListType Value) { return WordOf(Value, kListWords); }

// Raises on bad text, where ParseColor just reports it. The routine named in the error is
// CreateTUColor, not this function.
TUColor StrToTUColor(std::string_view S) {
  TUColor color;
  if (!ParseColor(S, color)) Raise("OEKelm_SDK_Kelm_WrongColorString", "CreateTUColor", {std::string(S)});
  return color;
}

std::string TUColorToAttr(TUColor Color) {
  // Two digits per channel keep the text at the six characters ParseColor insists on: 255, 128, 0
  // becomes FF8000, with the zero padded to 00.
  return platform::IntToHex(Color.R, 2) + platform::IntToHex(Color.G, 2) + platform::IntToHex(Color.B, 2);
}

double AttrToFloat(std::string_view S) {
  double value = 0;
  if (!ParseFloat(S, value)) Raise("OEKelm_SDK_Kelm_WrongAttrEnum", "AttrToFloat", {"Float", std::string(S)});
  return value;
}

const char* SideSuffix(TUSideType Side) {
  // Indexed by the enum value, so the order must follow TUSideType. These letters are part of the
  // stored attribute names; changing one makes existing side attributes unreadable and they fall
  // back to defaults.
  static constexpr const char* kSuffixes[] = {"T", "B", "L", "R"};
  const auto i = static_cast<std::size_t>(Side);
  return i < 4 ? kSuffixes[i] : "";
}

// ---------------------------------------------------------------------------------------------------------------
// The registry

void TUObjectRegistry::RegisterElement(TUObjectClass Class, std::string Name, bool HasEndTag) {
  // Duplicates are not checked. Lookup stops at the first match, so a second entry with the same
  // name would never be found.
  entries_.push_back({Class, std::move(Name), HasEndTag});
}

// A linear search with letter case counting. Nil means not registered, which RemoveUnregistered
// uses to drop an element and MakeUObject to raise.
TUObjectClass TUObjectRegistry::FindElementClass(std::string_view Name) const {
  for (const TEntry& e : entries_)
    if (e.Name == Name) return e.Class;
  return nullptr;
}

std::vector<std::string> TUObjectRegistry::ElementNames() const {
  std::vector<std::string> names;
  for (const TEntry& e : entries_) names.push_back(e.Name);
  return names;
}

// With the present registrations this gives UChars, UControlParam, UCol and UFile.
std::vector<std::string> TUObjectRegistry::EmptyElementNames() const {
  std::vector<std::string> names;
  for (const TEntry& e : entries_)
    if (!e.HasEndTag) names.push_back(e.Name);
  return names;
}

const TUObjectRegistry& UObjectRegistry() {
  // A local static is built on the first call, and the language guarantees that this happens once
  // even when threads race for it. It is const afterwards, so readers need no lock.
  static const TUObjectRegistry registry = BuildRegistry();
  return registry;
}

// Builds the object whose class is registered for the element's name, then checks it against the
// class the caller needs. Container readers use this where children may be of several classes;
// where a list holds one known class they call that class's CreateFromMarkUpElement directly.
TUPtr<TUObject> MakeUObject(const TMElement& Element, TUObjectClass ExpectedClass) {
  const TUObjectClass cls = UObjectRegistry().FindElementClass(Element.Name);
  if (!cls) Raise("OEKelm_SDK_Kelm_WrongElement", "MakeUObject", {"", Element.Name});
  TUPtr<TUObject> obj = cls->CreateFromMarkUpElement(Element);
  // The test runs on the finished object and accepts descendants, so a UImage passes where TUBlock
  // is expected. A nil ExpectedClass skips it. ClassName + 1 steps over the leading T for the
  // message.
  if (ExpectedClass && !ExpectedClass->IsInstance(obj.get()))
    Raise("OEKelm_SDK_Kelm_WrongElement", "MakeUObject", {cls->ClassName + 1, Element.Name});
  return obj;
}

// ---------------------------------------------------------------------------------------------------------------
// The per-class readers and class information

#define KELM_UOBJECT_MARKUP_IMPL(Class)                                                                \
  const TUClassInfo Class::ClassInfo = {                                                               \
      #Class, [](const TMElement& e) -> TUPtr<TUObject> { return Class::CreateFromMarkUpElement(e); }, \
      [](const TUObject* o) { return dynamic_cast<const Class*>(o) != nullptr; }};                     \
  TUPtr<Class> Class::CreateFromMarkUpElement(const TMElement& Element) {                              \
    TUPtr<Class> obj = Create();                                                                       \
    obj->ReadMarkUpElement(Element);                                                                   \
    return obj;                                                                                        \
  }

// Each use defines the class's ClassInfo, whose instance test is a dynamic_cast, and its
// CreateFromMarkUpElement, which creates an object with Create and then runs ReadMarkUpElement on
// it. A class needs a use here before it can be registered or named as an expected class by its
// ClassInfo.
KELM_UOBJECT_MARKUP_IMPL(TUObject)
KELM_UOBJECT_MARKUP_IMPL(TUFile)
KELM_UOBJECT_MARKUP_IMPL(TUFragment)
KELM_UOBJECT_MARKUP_IMPL(TUChars)
KELM_UOBJECT_MARKUP_IMPL(TUBlock)
KELM_UOBJECT_MARKUP_IMPL(TUImage)
KELM_UOBJECT_MARKUP_IMPL(TUVideo)
KELM_UOBJECT_MARKUP_IMPL(TUAttach)
KELM_UOBJECT_MARKUP_IMPL(TUEquation)
KELM_UOBJECT_MARKUP_IMPL(TUACIS)
KELM_UOBJECT_MARKUP_IMPL(TUVRML)
KELM_UOBJECT_MARKUP_IMPL(TUControlParam)
KELM_UOBJECT_MARKUP_IMPL(TUControl)
KELM_UOBJECT_MARKUP_IMPL(TUAbsolute)
KELM_UOBJECT_MARKUP_IMPL(TUAreaPart)
KELM_UOBJECT_MARKUP_IMPL(TUParagraph)
KELM_UOBJECT_MARKUP_IMPL(TUCell)
KELM_UOBJECT_MARKUP_IMPL(TURow)
KELM_UOBJECT_MARKUP_IMPL(TUCol)
KELM_UOBJECT_MARKUP_IMPL(TUTable)
KELM_UOBJECT_MARKUP_IMPL(TUDocument)
KELM_UOBJECT_MARKUP_IMPL(TUSegment)

#undef KELM_UOBJECT_MARKUP_IMPL

// ---------------------------------------------------------------------------------------------------------------
// TUObject

std::unique_ptr<TMElement> TUObject::MakeMarkUpElement() {
  // Skips the leading T of the class name, so a TUChars object produces a UChars element.
  // Overrides get their element from here through their parent class, which gives them the right
  // name without setting it.
  auto e = std::make_unique<TMElement>(ClassName() + 1);
  PutBare(*e, "ID", ID);
  PutQuotedIfAny(*e, "Category", Category);
  PutQuotedIfAny(*e, "Hint", Hint);
  PutQuotedIfAny(*e, "Source", Source);
  PutQuotedIfAny(*e, "SourceType", SourceType);
  if (SourceFlags != 0) PutBare(*e, "SourceFlags", platform::IntToStr(SourceFlags));
  return e;
}

void TUObject::ReadMarkUpElement(const TMElement& Element) {
  const TAttrReader r(Element, *this, "TUObject.CreateFromMarkUpElement");
  // Read first so that a failure in SourceFlags, or in a descendant's attributes, can name the
  // object. A missing ID becomes "0".
  ID = r.Text("ID", "0");
  Category = r.Text("Category");
  Hint = r.Text("Hint");
  Source = r.Text("Source");
  SourceType = r.Text("SourceType");
  SourceFlags = r.Int("SourceFlags", 0);
}

// ---------------------------------------------------------------------------------------------------------------
// TUFile

std::unique_ptr<TMElement> TUFile::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  PutQuoted(*e, "Name", Name);
  PutFlagIfTrue(*e, "AbsPath", AbsPath);
  return e;
}

void TUFile::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUFile.CreateFromMarkUpElement");
  Name = r.Text("Name");
  // Compared as text instead of going through Flag: anything other than "1", including a missing
  // attribute, means false and raises nothing.
  AbsPath = r.Text("AbsPath") == "1";
}

// ---------------------------------------------------------------------------------------------------------------
// TUFragment, TUChars

std::unique_ptr<TMElement> TUFragment::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  PutQuotedIfAny(*e, "Style", Style);
  // Base is left out and supplied again by the reader. "Sub" and "Super" are written as words.
  PutWordIfNot(*e, "VAlign", VAlign, cuVAlign_Base, kVAlignWords);
  PutQuotedIfAny(*e, "Link", Link);
  return e;
}

void TUFragment::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUFragment.CreateFromMarkUpElement");
  Style = r.Text("Style");
  VAlign = r.Word("VAlign", cuVAlign_Base, kVAlignWords);
  Link = r.Text("Link");
}

std::unique_ptr<TMElement> TUChars::MakeMarkUpElement() {
  auto e = TUFragment::MakeMarkUpElement();
  PutQuoted(*e, "Font", Font);
  PutFlagIfTrue(*e, "Bold", Bold);
  PutFlagIfTrue(*e, "Italic", Italic);
  PutFlagIfTrue(*e, "Underline", Underline);
  // Written whatever its value, because the reader demands it through RequiredFloat and has no
  // default to fall back on.
  PutFloat(*e, "Size", Size);
  PutColorIfNot(*e, "Color", Color, kBlack);
  // The end-of-paragraph run has no Text; an empty text is written as such, so it does not read back as one.
  if (Text != kEndOfParagraph) PutQuoted(*e, "Text", platform::ReplaceAll(Text, "\n", kNbsp));
  return e;
}

void TUChars::ReadMarkUpElement(const TMElement& Element) {
  TUFragment::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUChars.CreateFromMarkUpElement");
  Font = r.Text("Font");
  Bold = r.Flag("Bold", false);
  Italic = r.Flag("Italic", false);
  Underline = r.Flag("Underline", false);
  Size = r.RequiredFloat("Size");
  Color = r.Color("Color", kBlack);
  const std::string* text = r.Find("Text");
  // Find is used instead of Text so that absence can be seen. Without the attribute the run
  // becomes the end-of-paragraph mark; with an empty one it stays an empty text.
  Text = text ? platform::ReplaceAll(*text, kNbsp, "\n") : kEndOfParagraph;
}

// ---------------------------------------------------------------------------------------------------------------
// TUBlock and the media blocks

std::unique_ptr<TMElement> TUBlock::MakeMarkUpElement() {
  auto e = TUFragment::MakeMarkUpElement();
  PutSizeIfNotAuto(*e, "Width", Width);
  PutSizeIfNotAuto(*e, "Height", Height);
  PutWordIfNot(*e, "Float", Float, cuFloat_None, kFloatWords);
  // A zero margin is omitted per side, so a block with only a left margin of 10 writes MarginL
  // alone.
  PutSides("Margin", Margin, [&](const char* name, double v) { PutFloatIfNot(*e, name, v, 0); });
  return e;
}

void TUBlock::ReadMarkUpElement(const TMElement& Element) {
  TUFragment::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUBlock.CreateFromMarkUpElement");
  Width = r.Size("Width");
  Height = r.Size("Height");
  Float = r.Word("Float", cuFloat_None, kFloatWords);
  r.Sides("Margin", Margin, [&](const std::string& name, double) { return r.Float(name, 0); });
}

std::unique_ptr<TMElement> TUMediaBlock::MakeMarkUpElement() {
  auto e = TUBlock::MakeMarkUpElement();
  // A block without a file is written without a child, and reads back so.
  if (File) PutChildElement(*e, File.get());
  return e;
}

void TUMediaBlock::ReadMarkUpElement(const TMElement& Element) {
  TUBlock::ReadMarkUpElement(Element);
  // Takes the first child only and ignores further ones. It must be a UFile, or MakeUObject
  // raises. Without children, File keeps what it had after creation.
  if (!Element.Children.empty()) SetChild(File, MakeUObject<TUFile>(*Element.Children.front()));
}

std::unique_ptr<TMElement> TUVideo::MakeMarkUpElement() {
  auto e = TUMediaBlock::MakeMarkUpElement();
  PutFlagIfTrue(*e, "AutoStart", AutoStart);
  return e;
}

void TUVideo::ReadMarkUpElement(const TMElement& Element) {
  TUMediaBlock::ReadMarkUpElement(Element);
  AutoStart = TAttrReader(Element, *this, "TUVideo.CreateFromMarkUpElement").Flag("AutoStart", false);
}

std::unique_ptr<TMElement> TUAttach::MakeMarkUpElement() {
  auto e = TUMediaBlock::MakeMarkUpElement();
  PutFlagIfTrue(*e, "AutoStart", AutoStart);
  return e;
}

void TUAttach::ReadMarkUpElement(const TMElement& Element) {
  TUMediaBlock::ReadMarkUpElement(Element);
  AutoStart = TAttrReader(Element, *this, "TUAttach.CreateFromMarkUpElement").Flag("AutoStart", false);
}

// ---------------------------------------------------------------------------------------------------------------
// TUControlParam, TUControl

std::unique_ptr<TMElement> TUControlParam::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  PutQuotedIfAny(*e, "Name", Name);
  PutQuotedIfAny(*e, "Value", Value);
  return e;
}

void TUControlParam::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUControlParam.CreateFromMarkUpElement");
  Name = r.Text("Name");
  Value = r.Text("Value");
}

std::unique_ptr<TMElement> TUControl::MakeMarkUpElement() {
  auto e = TUBlock::MakeMarkUpElement();
  PutQuotedIfAny(*e, "Type", Type);
  // Files must be written before parameters: the reader takes the leading UFile children as files
  // and everything after them as parameters.
  PutChildElements(*e, Files);
  PutChildElements(*e, Params);
  return e;
}

void TUControl::ReadMarkUpElement(const TMElement& Element) {
  TUBlock::ReadMarkUpElement(Element);
  // A missing Type is read as "Undefined", not as an empty text.
  Type = TAttrReader(Element, *this, "TUControl.CreateFromMarkUpElement").Text("Type", "Undefined");
  std::size_t i = 0;
  const auto& children = Element.Children;
  // Stops at the first child that is not a UFile. For UFile, UFile, UControlParam the index ends
  // at 2, and the loop below continues from there. A UFile after a parameter would fail the class
  // check in that loop.
  for (; i < children.size() && children[i]->Name == "UFile"; ++i)
    AddTo(Files, TUFile::CreateFromMarkUpElement(*children[i]));
  for (; i < children.size(); ++i) AddTo(Params, MakeUObject<TUControlParam>(*children[i]));
}

// ---------------------------------------------------------------------------------------------------------------
// TUAbsolute

std::unique_ptr<TMElement> TUAbsolute::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  PutWordIfNot(*e, "Anchor", Anchor, cuAnchor_LeftTop, kAnchorWords);
  PutFloatIfNot(*e, "AbsX", AbsX, 0);
  PutFloatIfNot(*e, "AbsY", AbsY, 0);
  if (Block) PutChildElement(*e, Block.get());
  return e;
}

void TUAbsolute::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUAbsolute.CreateFromMarkUpElement");
  Anchor = r.Word("Anchor", cuAnchor_LeftTop, kAnchorWords);
  AbsX = r.Float("AbsX", 0);
  AbsY = r.Float("AbsY", 0);
  // Unlike a media block, a holder must have content to be readable. TUCell leaves out holders
  // without a block when writing, so they don't run into this.
  if (Element.Children.empty()) Raise("OEKelm_SDK_Kelm_NoUAbsoluteBlock", "TUAbsolute.CreateFromMarkUpElement", {ID});
  // Any descendant of TUBlock is accepted, and only the first child is used.
  SetChild(Block, MakeUObject<TUBlock>(*Element.Children.front()));
}

// ---------------------------------------------------------------------------------------------------------------
// TUParagraph

std::unique_ptr<TMElement> TUParagraph::MakeMarkUpElement() {
  auto e = TUAreaPart::MakeMarkUpElement();
  PutQuotedIfAny(*e, "Style", Style);
  PutFloatIfNot(*e, "Indent", Indent, 0);
  PutSides("Margin", Margin, [&](const char* name, double v) { PutFloatIfNot(*e, name, v, 0); });
  PutFloatIfNot(*e, "LinesSpacing", LinesSpacing, 0);
  PutFlagIfTrue(*e, "Clear", Clear);
  // Justify is the omitted default for paragraphs, although Left is the first word of the table.
  // The reader names the same default.
  PutWordIfNot(*e, "HAlign", HAlign, cuHAlign_Justify, kHAlignWords);
  PutQuotedIfAny(*e, "Revision", Revision);
  PutChildElements(*e, Fragments);
  return e;
}

void TUParagraph::ReadMarkUpElement(const TMElement& Element) {
  TUAreaPart::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUParagraph.CreateFromMarkUpElement");
  Style = r.Text("Style");
  Indent = r.Float("Indent", 0);
  r.Sides("Margin", Margin, [&](const std::string& name, double) { return r.Float(name, 0); });
  LinesSpacing = r.Float("LinesSpacing", 0);
  Clear = r.Flag("Clear", false);
  HAlign = r.Word("HAlign", cuHAlign_Justify, kHAlignWords);
  Revision = r.Text("Revision");
  // Children are added in document order, and one that is not a TUFragment raises, ending the
  // whole load.
  for (const auto& child : Element.Children) AddTo(Fragments, MakeUObject<TUFragment>(*child));
}

// ---------------------------------------------------------------------------------------------------------------
// TUCell, TURow, TUCol, TUTable

std::unique_ptr<TMElement> TUCell::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  PutWordIfNot(*e, "VCellAlign", VCellAlign, cuVCellAlign_Top, kVCellAlignWords);
  // Transparent is the default state, so only an opaque cell leaves a mark. The background color
  // is stored just for opaque cells; the color held by a transparent one is not kept.
  if (!Transparent) {
    PutBare(*e, "Transparent", "0");
    PutColorIfNot(*e, "BgColor", BgColor, kWhite);
  }
  // Borders default to width 1, solid and black on each side. A side with width 0 is therefore
  // written, while a width of 1 is not.
  PutSides("BorderWidth", BorderWidth, [&](const char* name, double v) { PutFloatIfNot(*e, name, v, 1); });
  PutSides("BorderStyle", BorderStyle,
           [&](const char* name, TUBorderType v) { PutWordIfNot(*e, name, v, cuBorder_Solid, kBorderWords); });
  PutSides("BorderColor", BorderColor, [&](const char* name, TUColor v) { PutColorIfNot(*e, name, v, kBlack); });
  if (ColSpan != 1) PutBare(*e, "ColSpan", platform::IntToStr(ColSpan));
  if (RowSpan != 1) PutBare(*e, "RowSpan", platform::IntToStr(RowSpan));
  // A holder without a block places nothing and could not be read back: it is not written.
  for (TUAbsolute* a : Absolutes)
    if (a->Block) PutChildElement(*e, a);
  PutChildElements(*e, Parts);
  return e;
}

void TUCell::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TUCell.CreateFromMarkUpElement");
  VCellAlign = r.Word("VCellAlign", cuVCellAlign_Top, kVCellAlignWords);
  Transparent = r.Flag("Transparent", true);
  // A BgColor on a transparent cell is not even parsed, so bad text there raises nothing.
  if (!Transparent) BgColor = r.Color("BgColor", kWhite);
  r.Sides("BorderWidth", BorderWidth, [&](const std::string& name, double) { return r.Float(name, 1); });
  r.Sides("BorderStyle", BorderStyle,
          [&](const std::string& name, TUBorderType) { return r.Word(name, cuBorder_Solid, kBorderWords); });
  r.Sides("BorderColor", BorderColor, [&](const std::string& name, TUColor) { return r.Color(name, kBlack); });
  // A cell covers at least itself.
  ColSpan = std::max(1, r.Int("ColSpan", 1));
  // A stored 0 or -3 becomes 1 without an error, while text that is not a number still raises.
  RowSpan = std::max(1, r.Int("RowSpan", 1));
  std::size_t i = 0;
  const auto& children = Element.Children;
  // Relies on the writer putting the absolute holders first. The first child of another name ends
  // this run, and from there on every child must be a TUAreaPart.
  for (; i < children.size() && children[i]->Name == "UAbsolute"; ++i)
    AddTo(Absolutes, TUAbsolute::CreateFromMarkUpElement(*children[i]));
  for (; i < children.size(); ++i) AddTo(Parts, MakeUObject<TUAreaPart>(*children[i]));
}

std::unique_ptr<TMElement> TURow::MakeMarkUpElement() {
  // Saving changes the object here: a row with MinHeight 3 holds 5 afterwards. It has to happen
  // before the attribute is written, so that memory and file agree.
  if (MinHeight < kMinRowHeight) MinHeight = kMinRowHeight;
  auto e = TUObject::MakeMarkUpElement();
  PutFloat(*e, "MinHeight", MinHeight);
  if (ListIndex != 0) PutBare(*e, "ListIndex", platform::IntToStr(ListIndex));
  PutWordIfNot(*e, "ListType", ListType, cuList_None, kListWords);
  PutQuotedIfAny(*e, "MarkerSource", MarkerSource);
  PutQuotedIfAny(*e, "MarkerPostfix", MarkerPostfix);
  PutChildElements(*e, Cells);
  return e;
}

void TURow::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  const TAttrReader r(Element, *this, "TURow.CreateFromMarkUpElement");
  // The minimum serves only as the default for a missing attribute. A stored 3 is kept as 3 until
  // the row is next saved.
  MinHeight = r.Float("MinHeight", kMinRowHeight);
  ListIndex = r.Int("ListIndex", 0);
  ListType = r.Word("ListType", cuList_None, kListWords);
  MarkerSource = r.Text("MarkerSource");
  MarkerPostfix = r.Text("MarkerPostfix");
  for (const auto& child : Element.Children) AddTo(Cells, TUCell::CreateFromMarkUpElement(*child));
}

std::unique_ptr<TMElement> TUCol::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  // A column without a Width is an Auto column, and the reader restores it as one.
  PutSizeIfNotAuto(*e, "Width", Width);
  return e;
}

void TUCol::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  Width = TAttrReader(Element, *this, "TUCol.CreateFromMarkUpElement").Size("Width");
}

std::unique_ptr<TMElement> TUTable::MakeMarkUpElement() {
  auto e = TUBlock::MakeMarkUpElement();
  PutQuotedIfAny(*e, "ConRef", ConRef);
  // A table with a content reference is stored as the bare reference.
  if (ConRef.empty()) {
    // Columns go before rows because the reader splits the children at the first one that is not a
    // UCol.
    PutChildElements(*e, Cols);
    PutChildElements(*e, Rows);
  }
  return e;
}

void TUTable::ReadMarkUpElement(const TMElement& Element) {
  TUBlock::ReadMarkUpElement(Element);
  ConRef = TAttrReader(Element, *this, "TUTable.CreateFromMarkUpElement").Text("ConRef");
  // Children of a table that has a reference are ignored, so Cols and Rows gain nothing here. The
  // block attributes read above, such as Width and Margin, still apply.
  if (!ConRef.empty()) return;
  std::size_t i = 0;
  const auto& children = Element.Children;
  for (; i < children.size() && children[i]->Name == "UCol"; ++i)
    AddTo(Cols, TUCol::CreateFromMarkUpElement(*children[i]));
  for (; i < children.size(); ++i) AddTo(Rows, TURow::CreateFromMarkUpElement(*children[i]));
}

// ---------------------------------------------------------------------------------------------------------------
// TUDocument, TUSegment

std::unique_ptr<TMElement> TUDocument::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  PutChildElements(*e, Parts);
  return e;
}

void TUDocument::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  // Keeps the parts in stream order. A registered element that is not a TUAreaPart, such as a
  // UCell placed directly in the document, raises here and is not skipped the way an unregistered
  // one is.
  for (const auto& child : Element.Children) AddTo(Parts, MakeUObject<TUAreaPart>(*child));
}

TUPtr<TUDocument> TUDocument::CreateFromStream(platform::TStream& Stream, TKelmFormatKind Kind) {
  const char* routine = "TUDocument.CreateFromStream";
  // The container owns the element tree and must stay alive until the object is built; the readers
  // copy the attribute text they need, so it can be freed on return.
  const TMMarkUp m = ReadRegisteredMarkUp(Stream, Kind, kDocumentMarkUpName, routine);
  return CreateFromMarkUpElement(*m.Root);
}

// Not const, because building the elements can raise the MinHeight of rows in the document.
void TUDocument::SaveToStream(platform::TStream& Stream, TKelmFormatKind Kind) {
  WriteRootedMarkUp(*this, Stream, Kind, kDocumentMarkUpName, "TUDocument.SaveToStream");
}

std::unique_ptr<TMElement> TUSegment::MakeMarkUpElement() {
  auto e = TUObject::MakeMarkUpElement();
  // Written even when empty, so a segment element always shows its FilePath.
  PutQuoted(*e, "FilePath", FilePath);
  PutChildElements(*e, Objects);
  return e;
}

void TUSegment::ReadMarkUpElement(const TMElement& Element) {
  TUObject::ReadMarkUpElement(Element);
  FilePath = TAttrReader(Element, *this, "TUSegment.CreateFromMarkUpElement").Text("FilePath");
  // TUObject is the widest expected class, so a segment may hold any registered element, for
  // example a lone UCell or URow that a document would not accept at its top level.
  for (const auto& child : Element.Children) AddTo(Objects, MakeUObject<TUObject>(*child));
}

TUPtr<TUSegment> TUSegment::CreateFromStream(platform::TStream& Stream, TKelmFormatKind Kind) {
  const char* routine = "TUSegment.CreateFromStream";
  const TMMarkUp m = ReadRegisteredMarkUp(Stream, Kind, kSegmentMarkUpName, routine);
  return CreateFromMarkUpElement(*m.Root);
}

void TUSegment::SaveToStream(platform::TStream& Stream, TKelmFormatKind Kind) {
  // Shares its path with TUDocument::SaveToStream; the container name is what later tells a
  // segment stream from a document stream.
  WriteRootedMarkUp(*this, Stream, Kind, kSegmentMarkUpName, "TUSegment.SaveToStream");
}
