// "Did you mean": the known name closest to a misspelt one.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vmx::check {

// Edits (insert, delete, substitute, swap two neighbours) between two names, with letters
// compared without regard to ASCII case.
size_t edit_distance(std::string_view a, std::string_view b);

// The candidate closest to `name` when it is close enough to be a likely slip (at most a third
// of the name's length in edits, and at least one); empty when none is.
std::string closest(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace vmx::check
