// What `vmftool dump` prints: a decoded frame as aligned text, or as JSON.
#pragma once

#include <ostream>
#include <string_view>

#include "tool/frame_decoder.h"
#include "tool/json.h"

namespace vmx::tool {

// The header, the records and the photo's place on `out`; problems are not part of it.
void print_dump(const DecodedFrame& frame, std::string_view file, std::ostream& out);

// "file:offset: severity: message", one line each.
void print_problems(const DecodedFrame& frame, std::string_view file, std::ostream& out);

// One object: file, size, header, elements, actions, photo and problems.
void print_dump_json(const DecodedFrame& frame, std::string_view file, JsonWriter& json);

// A value as the definition would write it: numbers, the shortest float text, a choice's name,
// colours as "a,b,c,d" ("?" for a number the record does not keep), lists comma-separated,
// texts in quotes with bytes outside printable ASCII and UTF-8 escaped.
std::string value_text(const Value& v);

}  // namespace vmx::tool
