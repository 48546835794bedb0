/*
 * Builds and copies field states; cloning runs the same constructor, so a vtValue state takes its
 * Text from Value again and FieldData starts as nil.
 */
#include "Kavr_Codification_Classes.h"

TKavrCodeFieldState::TKavrCodeFieldState(std::string_view fieldID, std::string_view value,
                                         TKavrCodeValueType valueType, std::int32_t flags, std::string_view text)
    : FieldID(fieldID), Value(value), ValueType(valueType), Text(valueType == vtValue ? value : text), Flags(flags) {}

std::unique_ptr<TKavrCodeFieldState> TKavrCodeFieldState::Clone() const {
  return std::make_unique<TKavrCodeFieldState>(FieldID, Value, ValueType, Flags, Text);
}
