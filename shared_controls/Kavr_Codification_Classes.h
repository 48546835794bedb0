// The state of one field of a codification code and the lists and matrices over the fields of one realization.
// Free of Qt: the publication database's searches and the viewer's page data use these types as well as the code
// editor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFieldData;  // the code editor's per-field record (Kavr_Codification_Components_Classes.h)

// What a state's Value holds. The order is stored nowhere but kept as the words are.
enum TKavrCodeValueType : std::uint8_t {
  vtIdRef,  // the id of a chosen "value" element
  vtValue,  // a literal (typed, or the "fixvalue" of a value that has no id)
  vtNone,   // the field is empty
};

class TKavrCodeFieldState {
 public:
  // For vtValue the given text is ignored and Text becomes a copy of Value.
  TKavrCodeFieldState(std::string_view fieldID, std::string_view value, TKavrCodeValueType valueType,
                      std::int32_t flags, std::string_view text);

  // A new state with the same FieldID, Value, ValueType, Flags and Text; FieldData is not copied.
  std::unique_ptr<TKavrCodeFieldState> Clone() const;

  bool ReadOnly() const { return (Flags & 1) != 0; }

  std::string FieldID;  // the "id" of the field element
  std::string Value;    // a value id or a literal, by ValueType
  TKavrCodeValueType ValueType = vtNone;
  std::string Text;  // the text shown in the field
  std::int32_t Flags = 0;  // bit 0: the field is read-only in the editor
  // The editor's record of the field while the state belongs to a loaded editor: set and freed by the editor only,
  // never copied or written.
  TFieldData* FieldData = nullptr;
};

// An owning list of states in field order.
using TKavrCodeFieldStates = std::vector<std::unique_ptr<TKavrCodeFieldState>>;

// n x n over the fields of one realization in part order: M[i][j] = 1 when some value of field i refers to a value
// of field j (field i depends on field j).
using TBoundMatrix = std::vector<std::vector<std::uint8_t>>;

// One fill-in number per field (1-based, unique); empty when no order exists.
using TFieldsOrder = std::vector<std::int32_t>;
