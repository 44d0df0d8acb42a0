// What `vmftool schema` prints: the definition format as JSON, from the compiler's catalogue. The
// designer page and the definition reference are generated from it.
#pragma once

#include "compiler/base/json.h"

namespace vmx::format {

void write_schema(JsonWriter& json);

}  // namespace vmx::format
