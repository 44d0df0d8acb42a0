// vmftool's command line: the commands and their options.
#pragma once

#include <span>
#include <string>

#include "tool/streams.h"

namespace vmx::tool {

// `args` without the program name. Returns the exit status.
int run_vmftool(std::span<const std::string> args, Streams streams);

}  // namespace vmx::tool
