// What `vmftool schema` prints: the definition format as JSON, from the compiler's catalogue. The
// designer page and the definition reference are generated from it.
#pragma once

#include "tool/json.h"

namespace vmx::tool {

void write_schema(JsonWriter& json);

}  // namespace vmx::tool
