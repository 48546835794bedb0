// The codification model: field-state strings both ways, the parts of a realization, the dependency matrix, the
// fill-in order and short codes, on small documents and on the sample publication's codification document.
#include <gtest/gtest.h>
#include <pthread.h>

#include "CodificationFixtures.h"
#include "Kavr_Codification_Utils.h"
#include "Platform_Errors.h"

#include <functional>

using namespace kavr_test;

namespace {

// One expected field state written as plain values. The tests use it both to check parsed states
// and to build input states, so Text is stated separately even where it equals Value.
struct TExpectedState {
  std::string FieldID, Value;
  TKavrCodeValueType Type;
  std::string Text;
  int Flags;
};

// Compares the states by position, so order matters as well as content. FieldData has no column in
// the expectation because it must be null on each state checked here.
void ExpectStates(const TKavrCodeFieldStates& states, const std::vector<TExpectedState>& expected,
                  const std::string& context) {
  // The size check leaves this helper before the loop could index past a shorter result; the
  // calling test itself carries on.
  ASSERT_EQ(states.size(), expected.size()) << context;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(context + " state " + std::to_string(i));
    EXPECT_EQ(states[i]->FieldID, expected[i].FieldID);
    EXPECT_EQ(states[i]->Value, expected[i].Value);
    EXPECT_EQ(states[i]->ValueType, expected[i].Type);
    EXPECT_EQ(states[i]->Text, expected[i].Text);
    EXPECT_EQ(states[i]->Flags, expected[i].Flags);
    EXPECT_EQ(states[i]->FieldData, nullptr);
  }
}

// Builds owned states from the table form. The constructor replaces the Text of a vtValue state
// with its Value, so Text is assigned again afterwards.
TKavrCodeFieldStates States(std::initializer_list<TExpectedState> list) {
  TKavrCodeFieldStates out;
  for (const TExpectedState& e : list) {
    out.push_back(std::make_unique<TKavrCodeFieldState>(e.FieldID, e.Value, e.Type, e.Flags, e.Text));
    out.back()->Text = e.Text;  // exactly as given, also for literals
  }
  return out;
}

// Two states written with the "::" separator: an IdRef state and a read-only Value state.
const char* const kTwoStatesString = "2::F1::V17::IdRef::07::0::F2::12::Value::12::1";

}  // namespace

// The leading digit is the length of the separator, not the number of states: "2::" means that the
// two characters after the 2 separate the items. Items then come in fives: FieldID, Value, type
// word, Text, Flags. In "3abcFabc" the separator is "abc", leaving "F" and an empty Value. In
// "0abc" it is empty, so the rest is a single FieldID. If fewer characters follow than the digit
// announces, as in "2:" or "5ab", there are no states.
TEST(FieldStateString, ParsesByTheGrammar) {
  const struct {
    const char* Text;
    std::vector<TExpectedState> States;
  } cases[] = {
      {kTwoStatesString, {{"F1", "V17", vtIdRef, "07", 0}, {"F2", "12", vtValue, "12", 1}}},
      {"", {}},
      {"2::", {{"", "", vtNone, "", 1}}},
      {"2:", {}},
      {"5ab", {}},
      {"0abc", {{"abc", "", vtNone, "", 1}}},
      {"2::F::v::idref::t::4", {{"F", "v", vtIdRef, "t", 4}}},
      {"2::F::v::VALUE::t::0", {{"F", "v", vtValue, "t", 0}}},
      {"2::F::v::Choice::t::0", {{"F", "v", vtNone, "t", 0}}},
      // A state cut short keeps the defaults for what it lacks, read-only among them.
      {"2::F::v::Value", {{"F", "v", vtValue, "", 1}}},
      {"2::A::1::Value::1::0::B", {{"A", "1", vtValue, "1", 0}, {"B", "", vtNone, "", 1}}},
      {"1|F|A::B|Value|A::B|0", {{"F", "A::B", vtValue, "A::B", 0}}},
      {"3abcFabc", {{"F", "", vtNone, "", 1}}},
  };
  for (const auto& c : cases) ExpectStates(StrToFieldStates(c.Text), c.States, c.Text);
}

TEST(FieldStateString, BadNumbersRaise) {
  // A Text holding the separator moves its tail into Flags; "x" is no number. The partial list is freed (LSan).
  for (const char* text : {"2::F::v::Value::t::x", "2::F::v::Value::A::B::0", "x::F", "-::F", " ::F"}) {
    // The first two inputs fail on Flags. In the second, the items are F, v, Value, A, B, so "B"
    // lands where the number belongs. The other three fail on the separator length at the very
    // start.
    EXPECT_THROW(StrToFieldStates(text), platform::EConvertError) << text;
  }
}

TEST(FieldStateString, WritesAndReadsBack) {
  EXPECT_EQ(FieldStatesToStr(TKavrCodeFieldStates{}), "");
  // A null entry is skipped, so a list holding just a null writes the same empty string as an
  // empty list.
  EXPECT_EQ(FieldStatesToStr(std::vector<const TKavrCodeFieldState*>{nullptr}), "");

  const TKavrCodeFieldStates example = StrToFieldStates(kTwoStatesString);
  EXPECT_EQ(FieldStatesToStr(example), kTwoStatesString);  // ordinary codes stay byte-identical
  // Reading "2::" gives one state with empty strings and flag 1. Writing it spells out all five
  // items: empty, empty, None, empty, 1. The string grows but its meaning stays the same.
  EXPECT_EQ(FieldStatesToStr(StrToFieldStates("2::")), "2::::::None::::1");

  // This text holds each byte value once, so no one-byte separator is free and the writer has to
  // use two bytes.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  // A value need not contain "::" to rule that separator out. "a:" followed by "::" gives "a:::",
  // which would be split one character too early, so the second case moves to "|". In the third,
  // "|" and "#" occur in the items and ":" would merge with "::", which leads to "~".
  const struct {
    std::vector<TExpectedState> States;
    const char* Prefix;  // the separator the writer has to take
  } cases[] = {
      {{{"F", "A::B", vtValue, "A::B", 0}}, "1|"},
      {{{"F", "a:", vtValue, ":b", 0}, {"G", "", vtNone, "", 1}}, "1|"},
      {{{"F|", "#", vtIdRef, ":", 0}}, "1~"},
      {{{"F", "", vtNone, everyByte, 0}}, "2"},
      {{{"F", everyByte, vtValue, everyByte, 0}, {":", "", vtNone, "", 3}}, "2"},
  };
  for (const auto& c : cases) {
    TKavrCodeFieldStates states;
    for (const TExpectedState& e : c.States) {
      states.push_back(std::make_unique<TKavrCodeFieldState>(e.FieldID, e.Value, e.Type, e.Flags, e.Text));
      // The constructor would set Text to Value for a vtValue state, but the second case needs
      // "a:" and ":b" to differ.
      states.back()->Text = e.Text;
    }
    const std::string text = FieldStatesToStr(states);
    // The two-byte cases check just the length digit, which leaves the choice of the two bytes to
    // the writer. The round trip below proves that the choice works.
    EXPECT_EQ(text.substr(0, std::string_view(c.Prefix).size()), c.Prefix);
    ExpectStates(StrToFieldStates(text), c.States, "round trip of " + c.States[0].FieldID);
  }
}

// Writing uses fixed spellings, while reading ignores case but needs the whole word, so "Values"
// is no match. Anything unknown becomes None in both directions, including an enum value outside
// the named ones.
TEST(FieldStateString, ValueTypeWords) {
  EXPECT_EQ(ValueTypeToStr(vtIdRef), "IdRef");
  EXPECT_EQ(ValueTypeToStr(vtValue), "Value");
  EXPECT_EQ(ValueTypeToStr(vtNone), "None");
  EXPECT_EQ(ValueTypeToStr(static_cast<TKavrCodeValueType>(7)), "None");
  EXPECT_EQ(StrToValueType("iDrEf"), vtIdRef);
  EXPECT_EQ(StrToValueType("value"), vtValue);
  EXPECT_EQ(StrToValueType("none"), vtNone);
  EXPECT_EQ(StrToValueType("Values"), vtNone);
  EXPECT_EQ(StrToValueType(""), vtNone);
}

TEST(FieldState, CreateCloneAndLookup) {
  // For a vtValue state the constructor takes Text from Value and drops the text argument; an
  // IdRef state keeps the text it is given, since its Value is an id.
  TKavrCodeFieldState literal("F", "12", vtValue, 1, "ignored");
  EXPECT_EQ(literal.Text, "12");
  TKavrCodeFieldState ref("F", "V7", vtIdRef, 0, "07");
  EXPECT_EQ(ref.Text, "07");
  // Just a non-null marker that is not dereferenced here. It shows that Clone copies the four data
  // members and the flag-free pointer starts out null. It points at a stack object, so a state
  // must not free its FieldData.
  ref.FieldData = reinterpret_cast<TFieldData*>(&ref);
  const auto clone = ref.Clone();
  EXPECT_EQ(clone->FieldID, "F");
  EXPECT_EQ(clone->Value, "V7");
  EXPECT_EQ(clone->ValueType, vtIdRef);
  EXPECT_EQ(clone->Text, "07");
  EXPECT_EQ(clone->FieldData, nullptr);

  // Lookup is case-sensitive and returns the first of several states with the same id, hence
  // states[0] and not states[2] for "a". An empty id finds nothing.
  const TKavrCodeFieldStates states = States({{"a", "1", vtValue, "1", 0}, {"A", "2", vtValue, "2", 0},
                                              {"a", "3", vtValue, "3", 0}});
  EXPECT_EQ(FieldStateByID("a", states), states[0].get());
  EXPECT_EQ(FieldStateByID("A", states), states[1].get());
  EXPECT_EQ(FieldStateByID("", states), nullptr);
  EXPECT_EQ(FieldStateByID("b", states), nullptr);
  EXPECT_EQ(FieldStateByID("a", TKavrCodeFieldStates{}), nullptr);
}

namespace {

// Parts of every kind: a group with a nested groupref, grouprefs to a field and to nothing, a duplicate id later in
// the document (the first one counts).
const char* const kPartsXml = R"(<codification>
  <group id="g1"><field id="f1" fieldmask="XX"/><separator type="-"/><groupref ref="g2"/><field id="f2" fieldmask="A"/></group>
  <group id="g2"><field id="f9"/></group>
  <realization id="r1">
    <separator type="["/><groupref ref="g1"/><groupref ref="f3"/><groupref ref="none"/><field id="f3" fieldmask="XXX"/>
    <note id="n1"/><separator type="]"/>
  </realization>
  <realization id="f1"><field id="shadow"/></realization>
</codification>)";

// Labels a part by its id, or else by its type, or else by its ref, so that separators and group
// references without ids can be compared too, as in "separator:-" and "groupref:g2".
std::vector<std::string> Describe(const std::vector<TXMLElement*>& parts) {
  std::vector<std::string> out;
  for (const TXMLElement* p : parts)
    out.push_back(p->ElementName + ":" + (p->HasFAttr("id") ? p->GetFAttr("id") : p->GetFAttr(p->HasFAttr("type") ? "type" : "ref")));
  return out;
}

}  // namespace

// In r1 the reference to g1 is replaced by the children of g1, but the g2 reference among them
// stays as it is, so f9 does not appear. References to f3, which is no group, and to "none" add
// nothing; f3 is listed once, through its own element. With FieldsOnly the separators, the note
// and the remaining group reference drop out. A field's id yields the field itself, a note's id
// nothing.
TEST(CodeParts, ExpandGroupsOneLevel) {
  auto doc = Xml(kPartsXml);
  using V = std::vector<std::string>;
  const struct {
    const char* Id;
    bool FieldsOnly;
    V Parts;
  } cases[] = {
      {"r1", false,
       V{"separator:[", "field:f1", "separator:-", "groupref:g2", "field:f2", "field:f3", "note:n1", "separator:]"}},
      {"r1", true, V{"field:f1", "field:f2", "field:f3"}},
      {"g1", false, V{"field:f1", "separator:-", "groupref:g2", "field:f2"}},
      {"g1", true, V{"field:f1", "field:f2"}},
      {"f1", false, V{"field:f1"}},  // the first element with the id is the field
      {"n1", false, V{}},
      {"missing", false, V{}},
      {"", false, V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(GetCodeParts(doc.get(), c.Id, c.FieldsOnly)), c.Parts) << c.Id;
  EXPECT_TRUE(GetCodeParts(nullptr, "r1", false).empty());

  // The index must agree with the linear search on duplicate ids: "f1" names a field and a later
  // realization, and the field wins. An index built without a document finds nothing.
  TCodificationIndex index(doc.get());
  EXPECT_EQ(index.Find("f1"), FindFirstXMLAttr("id", "f1", doc.get()));
  EXPECT_EQ(index.Find("f1")->ElementName, "field");
  EXPECT_EQ(index.Find("nothing"), nullptr);
  EXPECT_EQ(TCodificationIndex().Find("f1"), nullptr);
}

namespace {

// Builds a matrix in which a 1 in row i, column j means that field i refers to field j. The cast
// is needed because an int variable cannot go into a braced byte list without narrowing.
TBoundMatrix Matrix(std::initializer_list<std::initializer_list<int>> rows) {
  TBoundMatrix m;
  for (const auto& r : rows) {
    m.emplace_back();
    for (int v : r) m.back().push_back(static_cast<std::uint8_t>(v));
  }
  return m;
}

}  // namespace

// A field that others refer to has to come before them, and the numbers start at 1. When A refers
// to C, the result {3, 1, 2} puts C ahead of A. A field referring to itself is no obstacle, but a
// cycle of two gives an empty order and sets the error. No fields also give an empty order, so
// callers must look at the flag to tell the two apart.
TEST(FieldsOrder, NumbersDependenciesFirst) {
  const struct {
    const char* Name;
    TBoundMatrix M;
    TFieldsOrder Order;
    bool Error;
  } cases[] = {
      {"B refers to A, C to B", Matrix({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {1, 2, 3}, false},
      {"A refers to C", Matrix({{0, 0, 1}, {0, 0, 0}, {0, 0, 0}}), {3, 1, 2}, false},
      {"B refers to A and C", Matrix({{0, 0, 0}, {1, 0, 1}, {0, 0, 0}}), {1, 3, 2}, false},
      {"A and B refer to each other", Matrix({{0, 1}, {1, 0}}), {}, true},
      {"empty", {}, {}, false},
      {"a field referring to itself", Matrix({{1, 0}, {0, 1}}), {1, 2}, false},
      // X is free; Y refers to X and Z; Z refers to Y. The walk numbers all three through X, the cycle remains.
      {"Y and Z refer to each other behind X", Matrix({{0, 0, 0}, {1, 0, 1}, {0, 1, 0}}), {}, true},
      {"a chain right to left", Matrix({{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}), {4, 3, 2, 1}, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so the check fails if the function leaves the
    // flag unwritten.
    bool error = !c.Error;
    EXPECT_EQ(CalculateFieldsOrder(c.M, error), c.Order) << c.Name;
    EXPECT_EQ(error, c.Error) << c.Name;
  }
}

// Runs f on a thread with a small stack (256 KiB), where a walk that recurses once per field overflows long before
// a realization's bound.
void OnSmallStack(const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  // A lambda without captures converts to the function pointer that pthread_create takes, so f
  // travels through the void pointer instead.
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  // Joining keeps f and whatever it captures by reference alive while the thread runs, and makes
  // its results visible to the caller.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(FieldsOrder, LongChainsNeedNoDeepStack) {
  // Field i refers to field i + 1 (numbered from the end) and, the other way, field i to field i - 1.
  constexpr std::size_t n = 3000;
  for (bool leftToRight : {false, true}) {
    TBoundMatrix m(n, std::vector<std::uint8_t>(n, 0));
    // Stopping at i + 1 < n keeps the neighbour index inside the matrix and leaves one end of the
    // chain without a reference, which is where the order begins.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (leftToRight) {
        m[i + 1][i] = 1;
      } else {
        m[i][i + 1] = 1;
      }
    }
    TFieldsOrder order;
    bool error = true;
    OnSmallStack([&] { order = CalculateFieldsOrder(m, error); });
    // Has to stop the test on a wrong size, because front() and back() are undefined on an empty
    // vector. It also catches a thread that could not be started.
    ASSERT_EQ(order.size(), n);
    EXPECT_FALSE(error);
    EXPECT_EQ(order.front(), leftToRight ? 1 : static_cast<std::int32_t>(n));
    EXPECT_EQ(order.back(), leftToRight ? static_cast<std::int32_t>(n) : 1);
  }
}

TEST(FieldStateString, TheNumberOfStatesIsBounded) {
  std::string text = "2::";
  // The header already ends with a separator, so the first state goes without one. The limit
  // itself is accepted, and one state more raises the same error type as a bad number.
  for (std::size_t i = 0; i < kKavrMaxFieldStates; ++i) text += (i ? "::" : "") + std::string("f::v::Value::t::0");
  EXPECT_EQ(StrToFieldStates(text).size(), kKavrMaxFieldStates);
  EXPECT_THROW(StrToFieldStates(text + "::f::v::Value::t::0"), platform::EConvertError);
}

namespace {

// fb's value refers to fa's; fc's to a value outside the realization; fd's to a field's id and to nothing.
const char* const kMatrixXml = R"(<codification>
  <realization id="r">
    <field id="fa" fieldmask="XX"><values><value id="a1" fixvalue="07"/></values></field>
    <separator type="-"/>
    <field id="fb" fieldmask="AAA"><values><value id="b1" fixvalue="ABC"><valueref ref="A1"/><valueref ref="a1"/></value></values></field>
    <field id="fc" fieldmask="X"><values><value id="c1"><valueref ref="z1"/></value><other><valueref ref="a1"/></other></values></field>
    <field id="fd" fieldmask="Y"><values><value id="d1"><valueref ref="fa"/><valueref ref="gone"/></value></values></field>
  </realization>
  <field id="fz"><values><value id="z1"/></values></field>
</codification>)";

}  // namespace

// Rows and columns count fields only, so the separator takes no place. The single 1 is row fb,
// column fa, from the reference to a1. The a1 reference in fc stands under "other" rather than
// inside a value and is not counted, and fd names a field instead of a value.
TEST(BoundMatrix, FollowsValueReferencesInsideTheRealization) {
  auto doc = Xml(kMatrixXml);
  EXPECT_EQ(CalculateBoundMatrix(doc.get(), "r"), Matrix({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  EXPECT_TRUE(CalculateBoundMatrix(doc.get(), "missing").empty());
  EXPECT_TRUE(CalculateBoundMatrix(nullptr, "r").empty());
  bool error = true;
  EXPECT_EQ(CalculateFieldsOrder(CalculateBoundMatrix(doc.get(), "r"), error), (TFieldsOrder{1, 2, 3, 4}));
  EXPECT_FALSE(error);

  // A field without a value shows one asterisk per character of its mask, and separators are
  // copied. Masks XX, AAA, X and Y thus give "**-*****". The code follows the realization's order,
  // not that of the states: fb comes first in the third string, yet 07 leads the result.
  const struct {
    const char* States;
    const char* Code;
  } codes[] = {
      {"", "**-*****"},
      {"2::fa::a1::IdRef::07::0", "07-*****"},
      {"2::fb::::None::::0::fa::a1::IdRef::07::0::fd::Q::Value::Q::0", "07-****Q"},
      {"2::fa::::None::::0", "**-*****"},
  };
  for (const auto& c : codes) EXPECT_EQ(GetShortCode(c.States, doc.get(), "r"), c.Code) << c.States;
  // Without a document, a realization id or a matching realization there are no masks to show, so
  // the code is empty rather than asterisks. A malformed state string still raises.
  EXPECT_EQ(GetShortCode("2::fa::a1::IdRef::07::0", nullptr, "r"), "");
  EXPECT_EQ(GetShortCode("2::fa::a1::IdRef::07::0", doc.get(), ""), "");
  EXPECT_EQ(GetShortCode("", doc.get(), "missing"), "");
  EXPECT_THROW(GetShortCode("2::fa::a1::IdRef::07::zero", doc.get(), "r"), platform::EConvertError);
}

TEST(SampleCodification, OrderAndShortCodes) {
  auto doc = SampleCodification();
  // The fixture returns null when there is no sample publication, and this test then fails instead
  // of being skipped.
  ASSERT_TRUE(doc);
  const std::vector<std::string> fields = Describe(GetCodeParts(doc.get(), "dmcode", true));
  EXPECT_EQ(fields, (std::vector<std::string>{"field:fsys", "field:fsub", "field:finfo"}));
  const TBoundMatrix m = CalculateBoundMatrix(doc.get(), "dmcode");
  EXPECT_EQ(m, Matrix({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}));  // vsub10 goes with vsys21
  bool error = true;
  EXPECT_EQ(CalculateFieldsOrder(m, error), (TFieldsOrder{1, 2, 3}));
  EXPECT_FALSE(error);

  // A short "XX" field, a hyphen and a three-letter field, as in the realization's own example.
  auto small = Xml(R"(<c><realization id="r"><field id="n" fieldmask="XX"/><separator type="-"/><field id="a" fieldmask="AAA"/></realization></c>)");
  EXPECT_EQ(GetShortCode("2::n::07::Value::07::0::a::::None::::0", small.get(), "r"), "07-***");
  EXPECT_EQ(GetShortCode("2::fsys::21::Value::21::0", doc.get(), "dmcode"), "21-**-****");
  // An IdRef state contributes its Text, so the code shows 21 and not vsys21. The flag 1 on finfo
  // does not change the code.
  EXPECT_EQ(GetShortCode("2::fsys::vsys21::IdRef::21::0::fsub::vsub10::IdRef::10::0::finfo::040A::Value::040A::1",
                         doc.get(), "dmcode"),
            "21-10-040A");
}
