// The compiler's front door: usage text, configuration file, command-line scan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "compiler/service/settings.h"

namespace vmx {

class Log;

// The whole run: usage when there are no arguments, else configuration file and scan.
// Returns the exit status.
int32_t run_vmxmk(int argc, char** argv, Log& log);

// What the arguments ask for.
struct CommandLine {
  enum class Run { kCompile, kJob, kServer };
  Run run = Run::kCompile;
  uint32_t seqid = 0;  // the numbered job's, with kJob
  // The definition to load, at most one: its text ("-is") or its path ("-if", or the first
  // argument ending in ".xml"). Loaded also when a job or the server follows, which drop it.
  std::optional<std::string> definition_text;
  Path definition;
  Path image, output;
  Settings settings;  // as the configuration file left them and the options changed them
};

// Scans arguments 1.., up to the "-seqid" or "-server" that ends the scan; runs nothing.
CommandLine parse_command_line(std::span<char* const> args, Settings settings);

// Loads the definition the command line names, then runs the compile, the numbered job or the
// server it asks for. Returns the result code.
int32_t run_command_line(const CommandLine& command, Log& log);

void print_usage(Log& log);

}  // namespace vmx
