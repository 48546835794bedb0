// The routines over the codification document ("codific\codific.xml" of the design folder) and the one-line text
// form of field states. Free of Qt; the document is read through the XML element tree and never changed.
//
// The document: "realization" (id) lists "field", "separator" and "groupref" (ref: a "group" expanded one level);
// "group" (id) holds fields and separators; "separator" (type: its text); "field" (id, fieldid: the label,
// fieldmask: the input mask, chpnum) with an optional "values" child of "value" elements (id, fixvalue, namer,
// descriptionr) whose "valueref" children (ref) name values of other fields this value goes with. Ids are one name
// space: a lookup takes the first element of the whole document, in document order, with that "id".
//
// The field-state string: one decimal digit L, a separator of L characters, then five tokens per state joined by the
// separator: FieldID, Value, the value-type word ("IdRef", "Value", "None"), Text and Flags in decimal, e.g.
//   2::F1::V17::IdRef::07::0::F2::12::Value::12::1
// There is no escaping, so the writer keeps "::" only while no token holds a ":"; otherwise it takes a separator
// that no token holds ("1|...", "1#...", ...), and every string it writes reads back to equal states.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Kavr_Codification_Classes.h"
#include "XMLUnit.h"

// The id lookup of one document: for every "id" value the first element (pre-order, the root included) that has
// it, as FindFirstXMLAttr finds it. Built once; valid while the document is neither changed nor freed.
class TCodificationIndex {
 public:
  TCodificationIndex() = default;
  explicit TCodificationIndex(TXMLElement* root) { Assign(root); }
  void Assign(TXMLElement* root);
  TXMLElement* Root() const { return root_; }
  // nil when no element has that id (or there is no document).
  TXMLElement* Find(std::string_view id) const;

 private:
  TXMLElement* root_ = nullptr;
  std::unordered_map<std::string, TXMLElement*> byId_;
};

// The parts of the element with that id, in document order: a field alone; a group's children (with fieldsOnly
// only its fields); a realization's children with each "groupref" replaced by the children of the group it names
// (a groupref naming no group gives nothing; with fieldsOnly only fields at both levels). Any other element, or
// none, gives an empty list. The elements stay owned by the document.
std::vector<TXMLElement*> GetCodeParts(TXMLElement* root, std::string_view id, bool fieldsOnly);
std::vector<TXMLElement*> GetCodeParts(const TCodificationIndex& index, std::string_view id, bool fieldsOnly);

// The dependencies between the fields of a realization (see TBoundMatrix); empty without fields. References to
// values outside the realization are ignored.
TBoundMatrix CalculateBoundMatrix(TXMLElement* root, std::string_view realizationId);
TBoundMatrix CalculateBoundMatrix(const TCodificationIndex& index, std::string_view realizationId);

// The fill-in order: fields nothing unnumbered depends on come first, in index order, each followed by the fields
// waiting on it. Any cycle of references between different fields gives an empty order with error True (also one
// the numbering walk would pass by); an empty matrix gives an empty order with error False.
TFieldsOrder CalculateFieldsOrder(const TBoundMatrix& matrix, bool& error);

// The most fields one realization may have (Load refuses more) and the most states a field-state string may hold.
inline constexpr std::size_t kKavrMaxRealizationFields = 500;
inline constexpr std::size_t kKavrMaxFieldStates = 500;

// Parses a field-state string into new states. "" gives no states; a separator cut short gives no states; a state
// cut short keeps FieldID and what it has, the rest empty, vtNone and Flags 1 (read-only).
// Raises platform::EConvertError when the length digit or a Flags token is not a decimal integer, or past
// kKavrMaxFieldStates states; nothing is returned then (what was built is freed).
TKavrCodeFieldStates StrToFieldStates(std::string_view text);

// The field-state string of the states ("" for none). Null entries are skipped.
std::string FieldStatesToStr(const TKavrCodeFieldStates& states);
std::string FieldStatesToStr(const std::vector<const TKavrCodeFieldState*>& states);

// The display form of a code: the realization's separators' texts and, per field, its state's Text, or one "*" per
// mask character when the field has no state or an empty Text ("07-***"). Empty without a document or with an empty
// realization id. Raises as StrToFieldStates does.
std::string GetShortCode(std::string_view fieldStates, TXMLElement* root, std::string_view realizationId);
std::string GetShortCode(std::string_view fieldStates, const TCodificationIndex& index,
                         std::string_view realizationId);

// "IdRef", "Value", otherwise "None".
std::string ValueTypeToStr(TKavrCodeValueType valueType);
// "VALUE" / "IDREF" in any letter case; anything else vtNone.
TKavrCodeValueType StrToValueType(std::string_view text);

// The first state with that FieldID (case-sensitive); nil for an empty id or no match.
TKavrCodeFieldState* FieldStateByID(std::string_view id, const TKavrCodeFieldStates& states);
