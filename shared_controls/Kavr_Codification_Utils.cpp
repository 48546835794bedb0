/*
 * Works out which parts a code consists of, in what order its fields are filled in, and how it
 * reads. An id index over the XML tree feeds GetCodeParts, whose field list gives the bound matrix
 * its row and column numbers; CalculateFieldsOrder turns that matrix into fill-in numbers at the
 * same positions. Field states travel separately as one string that names its own separator, and
 * GetShortCode joins them with the parts. The overloads that take a root index the whole tree on
 * each call, so repeated lookups should share one TCodificationIndex.
 */
#include "Kavr_Codification_Utils.h"

#include <array>
#include <bitset>
#include <functional>

#include "Platform_Errors.h"
#include "Platform_Numbers.h"
#include "Platform_Text.h"

// ---- the id index

void TCodificationIndex::Assign(TXMLElement* root) {
  // The index keeps plain pointers and is not told of later changes: after the tree is edited or
  // replaced, Assign has to run again.
  root_ = root;
  byId_.clear();
  if (!root) return;
  // Pre-order without recursion; the first element with an id keeps it.
  std::vector<TXMLElement*> stack{root};
  while (!stack.empty()) {
    TXMLElement* e = stack.back();
    stack.pop_back();
    for (const auto& [name, value] : e->Attributes) {
      if (name == "id") {
        byId_.try_emplace(value, e);
        break;
      }
    }
    // Children are pushed last to first so that the first comes off the stack first; the first-id
    // rule depends on this document order.
    for (int i = e->GetFCount() - 1; i >= 0; --i) stack.push_back(e->GetFItems(i));
  }
}

TXMLElement* TCodificationIndex::Find(std::string_view id) const {
  if (!root_) return nullptr;
  auto it = byId_.find(std::string(id));
  return it == byId_.end() ? nullptr : it->second;
}

// ---- parts, matrix, order

std::vector<TXMLElement*> GetCodeParts(const TCodificationIndex& index, std::string_view id, bool fieldsOnly) {
  std::vector<TXMLElement*> parts;
  TXMLElement* element = index.Find(id);
  if (!element) return parts;
  const auto take = [&](TXMLElement* child) {
    if (!fieldsOnly || child->ElementName == "field") parts.push_back(child);
  };
  if (element->ElementName == "field") {
    parts.push_back(element);
  } else if (element->ElementName == "group") {
    for (int i = 0; i < element->GetFCount(); ++i) take(element->GetFItems(i));
  } else if (element->ElementName == "realization") {
    for (int i = 0; i < element->GetFCount(); ++i) {
      TXMLElement* child = element->GetFItems(i);
      // A groupref is replaced in place by the children of its group, one level deep: a groupref
      // inside a group is kept as a part itself, or dropped with fieldsOnly. A reference that
      // finds no group adds nothing.
      if (child->ElementName == "groupref") {
        TXMLElement* group = index.Find(child->GetFAttr("ref"));
        if (group && group->ElementName == "group") {
          for (int k = 0; k < group->GetFCount(); ++k) take(group->GetFItems(k));
        }
      } else {
        take(child);
      }
    }
  }
  return parts;
}

std::vector<TXMLElement*> GetCodeParts(TXMLElement* root, std::string_view id, bool fieldsOnly) {
  return GetCodeParts(TCodificationIndex(root), id, fieldsOnly);
}

TBoundMatrix CalculateBoundMatrix(const TCodificationIndex& index, std::string_view realizationId) {
  const std::vector<TXMLElement*> fields = GetCodeParts(index, realizationId, true);
  const std::size_t n = fields.size();
  // m[i][j] becomes 1 when some value of field i refers to a value of field j. A field that refers
  // to itself marks the diagonal, which HasCycle and CalculateFieldsOrder pass over.
  TBoundMatrix m(n, std::vector<std::uint8_t>(n, 0));
  if (n == 0) return m;
  std::unordered_map<const TXMLElement*, std::size_t> position;
  // A field listed twice keeps its first position, as a search of the list would find it.
  for (std::size_t j = 0; j < n; ++j) position.try_emplace(fields[j], j);
  for (std::size_t i = 0; i < n; ++i) {
    const TXMLElement* values = GetChildByName("values", fields[i]);
    if (!values) continue;
    for (int v = 0; v < values->GetFCount(); ++v) {
      const TXMLElement* value = values->GetFItems(v);
      if (value->ElementName != "value") continue;
      for (int r = 0; r < value->GetFCount(); ++r) {
        const TXMLElement* ref = value->GetFItems(r);
        if (ref->ElementName != "valueref") continue;
        const TXMLElement* target = index.Find(ref->GetFAttr("ref"));
        if (!target || target->ElementName != "value" || !target->Parent || !target->Parent->Parent) continue;
        const TXMLElement* field = target->Parent->Parent;
        if (field->ElementName != "field") continue;
        auto at = position.find(field);
        // For the fields A, B, A a reference from B to A sets m[1][0] and not m[1][2], while rows
        // 0 and 2 are both filled from A's values.
        if (at != position.end()) m[i][at->second] = 1;
      }
    }
  }
  return m;
}

TBoundMatrix CalculateBoundMatrix(TXMLElement* root, std::string_view realizationId) {
  return CalculateBoundMatrix(TCodificationIndex(root), realizationId);
}

namespace {

// True when the references between different fields hold a cycle (colouring depth-first search, no recursion).
bool HasCycle(const TBoundMatrix& m) {
  const std::size_t n = m.size();
  // Grey is a field on the current path, Black one that is finished. Meeting a Grey field closes a
  // cycle: when 0 and 1 refer to each other, the walk greys 0, then 1, and finds 0 Grey in 1's
  // row.
  enum : std::uint8_t { White, Grey, Black };
  std::vector<std::uint8_t> colour(n, White);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // (node, next column to look at)
  for (std::size_t start = 0; start < n; ++start) {
    if (colour[start] != White) continue;
    colour[start] = Grey;
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next >= n) {
        colour[node] = Black;
        stack.pop_back();
        continue;
      }
      const std::size_t j = next++;
      if (j == node || j >= m[node].size() || !m[node][j]) continue;
      if (colour[j] == Grey) return true;
      if (colour[j] == White) {
        colour[j] = Grey;
        // This may move the stack's storage and leave node and next dangling, so neither may be
        // used after it in this round.
        stack.emplace_back(j, 0);
      }
    }
  }
  return false;
}

}  // namespace

// The result holds one number per field, from 1 up, at the field's matrix position. On error it is
// cleared; as a matrix without fields also gives an empty result, only the error flag tells the
// two apart. If field 0 refers to 1 and 2, the walk starts at 1 (number 1), enters 0, which waits
// for 2 (number 2), and ends with {3, 1, 2}.
TFieldsOrder CalculateFieldsOrder(const TBoundMatrix& matrix, bool& error) {
  error = false;
  const std::size_t n = matrix.size();
  TFieldsOrder order(n, 0);
  if (n == 0) return order;
  const auto refers = [&](std::size_t i, std::size_t j) { return i != j && j < matrix[i].size() && matrix[i][j]; };
  const auto unnumberedDependencies = [&](std::size_t i) {
    std::vector<std::size_t> deps;
    for (std::size_t j = 0; j < n; ++j)
      if (refers(i, j) && order[j] == 0) deps.push_back(j);
    return deps;
  };
  std::int32_t counter = 0;
  // The walk of one field, kept on an explicit stack (a chain of fields as long as the realization needs no deeper
  // call stack): a field with unnumbered dependencies numbers them first, then itself; a field without numbers
  // itself, then the unnumbered fields referring to it.
  struct TFrame {
    std::size_t Field;
    std::vector<std::size_t> Deps;  // the dependencies still to visit, when it had some
    std::size_t Next = 0;           // the next dependency, or the next possible dependant
    bool Waiting = false;           // numbered after its dependencies
  };
  std::vector<TFrame> stack;
  const auto enter = [&](std::size_t i) {
    TFrame f{i, unnumberedDependencies(i)};
    if (!f.Deps.empty()) {
      // -1 marks a field as entered but not yet numbered. The tests for 0 pass over it, so a cycle
      // cannot enter it again and loop forever.
      order[i] = -1;
      f.Waiting = true;
    } else {
      order[i] = ++counter;
    }
    stack.push_back(std::move(f));
  };
  const auto visit = [&](std::size_t start) {
    enter(start);
    while (!stack.empty()) {
      TFrame& f = stack.back();
      if (f.Waiting) {
        while (f.Next < f.Deps.size() && order[f.Deps[f.Next]] != 0) ++f.Next;
        if (f.Next < f.Deps.size()) {
          // enter pushes a frame and may move the stack, so f must not be used after the call;
          // Next is advanced beforehand. The same holds for the dependants below.
          enter(f.Deps[f.Next++]);
          continue;
        }
        order[f.Field] = ++counter;
        stack.pop_back();
        continue;
      }
      while (f.Next < n && !(refers(f.Next, f.Field) && order[f.Next] == 0)) ++f.Next;
      if (f.Next < n) {
        enter(f.Next++);
        continue;
      }
      stack.pop_back();
    }
  };
  // Only a field without unnumbered dependencies starts a walk, so a ring of fields that refer to
  // each other cannot be a starting point.
  for (std::size_t i = 0; i < n; ++i)
    if (order[i] == 0 && unnumberedDependencies(i).empty()) visit(i);

  bool unnumbered = false;
  for (std::int32_t o : order) unnumbered = unnumbered || o == 0;
  // The walk numbers a field entered through a dependant even when it sits on a cycle; the order is then no order.
  if (unnumbered || HasCycle(matrix)) {
    error = true;
    order.clear();
  }
  return order;
}

// ---- the field-state string

std::string ValueTypeToStr(TKavrCodeValueType valueType) {
  switch (valueType) {
    case vtIdRef: return "IdRef";
    case vtValue: return "Value";
    default: return "None";
  }
}

TKavrCodeValueType StrToValueType(std::string_view text) {
  const std::string up = platform::UpperCase(text);
  if (up == "VALUE") return vtValue;
  if (up == "IDREF") return vtIdRef;
  return vtNone;
}

// The first character gives the separator's length, then come the separator and the tokens, five
// to a state. "2::F1::5::Value::05::1" has the separator "::" and gives FieldID F1, Value 5,
// vtValue, Text 05 and Flags 1.
TKavrCodeFieldStates StrToFieldStates(std::string_view text) {
  TKavrCodeFieldStates states;
  if (text.empty()) return states;
  const int length = platform::StrToInt(text.substr(0, 1));
  // A text too short to hold its separator gives no states.
  if (length < 0 || text.size() - 1 < static_cast<std::size_t>(length)) return states;
  const std::string_view separator = text.substr(1, static_cast<std::size_t>(length));
  std::string_view rest = text.substr(1 + static_cast<std::size_t>(length));

  int k = 0;
  TKavrCodeFieldState* state = nullptr;
  for (bool last = false; !last; ++k) {
    std::string_view token;
    // An empty separator would be found at 0 each time without using up any text, so the whole
    // rest is then one token.
    const std::size_t at = separator.empty() ? std::string_view::npos : rest.find(separator);
    if (at == std::string_view::npos) {
      token = rest;
      last = true;
    } else {
      token = rest.substr(0, at);
      rest = rest.substr(at + separator.size());
    }
    // Case 0 comes first and sets state, so the other cases have one to fill. When the text ends
    // within a state, its later parts keep the values given at creation.
    switch (k % 5) {
      case 0:
        if (states.size() >= kKavrMaxFieldStates) {
          throw platform::EConvertError("StrToFieldStates: more than " + std::to_string(kKavrMaxFieldStates) +
                                        " field states");
        }
        states.push_back(std::make_unique<TKavrCodeFieldState>(token, "", vtNone, 1, ""));
        state = states.back().get();
        break;
      case 1: state->Value = token; break;
      case 2: state->ValueType = StrToValueType(token); break;
      case 3: state->Text = token; break;
      default: state->Flags = platform::StrToInt(token); break;
    }
  }
  return states;
}

namespace {

// The separator the states can be written with: "::" while no token holds a ":", else the first character (the
// readable ones first) that no token holds, else two different characters that never follow each other in a token
// (a separator of different characters cannot overlap itself, so every occurrence is one the writer put there).
std::string ChooseSeparator(const std::vector<std::string_view>& tokens) {
  std::bitset<256> used;
  for (std::string_view t : tokens)
    for (char c : t) used.set(platform::Byte(c));
  if (!used.test(':')) return "::";
  static constexpr std::string_view kReadable = "|#~^!;/\\=+*&%$@?<>";
  for (char c : kReadable)
    if (!used.test(platform::Byte(c))) return std::string(1, c);
  for (int b = 1; b < 256; ++b)
    if (!used.test(static_cast<std::size_t>(b))) return std::string(1, static_cast<char>(b));
  // One flag for each pair of neighbouring bytes, at first * 256 + second: "AB" sits at 65 * 256 +
  // 66 = 16706.
  std::vector<bool> pairs(256 * 256, false);
  for (std::string_view t : tokens)
    for (std::size_t i = 1; i < t.size(); ++i) pairs[platform::Byte(t[i - 1]) * 256u + platform::Byte(t[i])] = true;
  for (int a = 1; a < 256; ++a)
    for (int b = 1; b < 256; ++b)
      if (a != b && !pairs[static_cast<std::size_t>(a) * 256u + static_cast<std::size_t>(b)])
        return std::string{static_cast<char>(a), static_cast<char>(b)};
  throw platform::EConvertError("FieldStatesToStr: no separator fits the field states");
}

}  // namespace

std::string FieldStatesToStr(const std::vector<const TKavrCodeFieldState*>& states) {
  std::vector<std::string> flags;
  std::vector<std::string> words;
  std::vector<std::string_view> tokens;
  flags.reserve(states.size());
  words.reserve(states.size());
  // tokens will point into words and flags, so both are completed before the first view is taken.
  // Null states are skipped in both loops, which keeps w in step.
  for (const TKavrCodeFieldState* s : states) {
    if (!s) continue;
    words.push_back(ValueTypeToStr(s->ValueType));
    flags.push_back(platform::IntToStr(s->Flags));
  }
  // No states give an empty text, which StrToFieldStates reads back as no states.
  if (words.empty()) return "";
  std::size_t w = 0;
  for (const TKavrCodeFieldState* s : states) {
    if (!s) continue;
    tokens.insert(tokens.end(), {s->FieldID, s->Value, words[w], s->Text, flags[w]});
    ++w;
  }
  const std::string separator = ChooseSeparator(tokens);
  // The separator has one or two characters, so its length is the single digit the reader takes. A
  // Value of a:b rules out "::" and gives, for example, "1|F1|a:b|Value|05|1".
  std::string out = std::to_string(separator.size());
  for (std::string_view t : tokens) {
    out += separator;
    out += t;
  }
  return out;
}

std::string FieldStatesToStr(const TKavrCodeFieldStates& states) {
  std::vector<const TKavrCodeFieldState*> list;
  list.reserve(states.size());
  for (const auto& s : states) list.push_back(s.get());
  return FieldStatesToStr(list);
}

TKavrCodeFieldState* FieldStateByID(std::string_view id, const TKavrCodeFieldStates& states) {
  // A part without an id matches no state. Otherwise the first match wins, and the pointer lives
  // only as long as states holds it.
  if (id.empty()) return nullptr;
  for (const auto& s : states)
    if (s && s->FieldID == id) return s.get();
  return nullptr;
}

// ---- the short code

std::string GetShortCode(std::string_view fieldStates, const TCodificationIndex& index,
                         std::string_view realizationId) {
  if (!index.Root() || realizationId.empty()) return "";
  const std::vector<TXMLElement*> parts = GetCodeParts(index, realizationId, false);
  const TKavrCodeFieldStates states = StrToFieldStates(fieldStates);
  std::string code;
  for (const TXMLElement* part : parts) {
    if (part->ElementName == "separator") {
      code += part->GetFAttr("type");
    } else if (part->ElementName == "field") {
      const TKavrCodeFieldState* state = FieldStateByID(part->GetFAttr("id"), states);
      // With the masks XX and ?XY, a separator of type "-" between them and only the first field's
      // text known, 05, the code reads 05-***.
      if (state && !state->Text.empty())
        code += state->Text;
      else
        code.append(part->GetFAttr("fieldmask").size(), '*');
    }
  }
  return code;
}

std::string GetShortCode(std::string_view fieldStates, TXMLElement* root, std::string_view realizationId) {
  // Checked before the call so that no index is built for nothing.
  if (!root || realizationId.empty()) return "";
  return GetShortCode(fieldStates, TCodificationIndex(root), realizationId);
}
