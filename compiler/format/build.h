// Building action records from the catalogue's rows: the engine that stores what a row says, and
// the entry that picks the engine or the action's own builder.
#pragma once

#include <cstdint>
#include <optional>

#include "compiler/base/bytes.h"
#include "compiler/format/catalogue.h"

class TiXmlElement;

namespace vmx {

class Log;

namespace format {

// A zero-filled record of `size` bytes with its size word and type id written.
Record new_record(int32_t size, int32_t type);

// Reads and stores every param the engine knows (ints, floats, colours, number lists, fixed
// texts) in row order; kernels, counted texts and choices are left to the builder. A param below
// a nested child that is missing leaves its bytes 0, its default included.
void fill_params(Record& record, const Action& action, const TiXmlElement& element);

// The record of one "action" element (action id still 0), or nothing when it is refused.
std::optional<Record> build_action(const Action& action, const TiXmlElement& element, Log& log);

// A choice's value: the number, when numbers are allowed and the text begins with a digit; else
// the value of the name (ASCII case ignored); 0 when it is neither.
int32_t choice_value(const Param& param, const char* text);

}  // namespace format
}  // namespace vmx
