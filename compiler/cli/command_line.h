// The compiler's front door: usage text, configuration file, command-line scan.
#pragma once

#include <cstdint>
#include <span>

#include "compiler/service/settings.h"

namespace vmx {

class Log;

// The whole run: usage when there are no arguments, else configuration file and scan.
// Returns the exit status.
int32_t run_vmxmk(int argc, char** argv, Log& log);

// Scans arguments 1.. and runs the compile, the numbered job or the server they ask for, with
// `settings` as the configuration file left them and the options change them.
int32_t parse_command_line(std::span<char* const> args, Settings settings, Log& log);

void print_usage(Log& log);

}  // namespace vmx
