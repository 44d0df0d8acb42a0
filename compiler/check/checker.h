// What `vmftool check` finds in a definition: what makes vmxmk fail (errors), what vmxmk passes
// over silently (warnings), each at its line and column, and the result code vmxmk would give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/check/diagnostics.h"

namespace vmx::check {

struct CheckResult {
  Diagnostics diagnostics;  // in the order of their place in the text
  int32_t result_code = 0;  // vmxmk's, for this definition with a readable photo and output
};

// `text` is a definition file's bytes; it is read as vmxmk reads a file (line ends normalised,
// TinyXML's default encoding).
CheckResult check_definition(std::string_view text);

// The text of the final note: "vmxmk would end with result code N (meaning)".
std::string result_text(int32_t code);

}  // namespace vmx::check
