// vmftool's command line: the commands and their options.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/streams.h"

namespace vmx::tool {

// The commands' names, in the order the help lists them.
std::vector<std::string_view> command_names();

// `args` without the program name. Returns the exit status.
int run_vmftool(std::span<const std::string> args, Streams streams);

}  // namespace vmx::tool
