// What `vmftool schema --markdown` prints: the definition reference for people, from the same
// catalogue rows the JSON schema is written from. docs/definition.md is its checked-in copy.
#pragma once

#include <ostream>
#include <string_view>

namespace vmx::tool {

void write_reference(std::ostream& out);

// The complete definition the reference opens with. The reference shows what `vmftool check`
// says of it, so it must stay free of problems as the catalogue changes.
std::string_view reference_example();

}  // namespace vmx::tool
