// Command-line scan. The order of the tests decides what an argument means; see the comments at
// "-seqid" and "-server", which end the scan.
#include "compiler/cli/command_line.h"

#include <tinyxml.h>

#include <new>
#include <string_view>

#include "compiler/base/ascii.h"
#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/definition/convert.h"
#include "compiler/definition/load.h"
#include "compiler/frame/maker.h"
#include "compiler/service/config.h"
#include "compiler/service/jobs.h"
#include "compiler/service/server.h"

namespace vmx {
namespace {

bool is_definition_file(std::string_view arg) {
  size_t dot = arg.rfind('.');
  return dot != std::string_view::npos && equals_ascii_nocase(arg.substr(dot), ".xml");
}

}  // namespace

void print_usage(Log& log) {
  log_message(
      log,
      "vimox frame maker v0.1 (20081130)\n"
      "\t-is path     \tinput string of the define frame xml\n"
      "\t-if path     \tinput path of the define frame xml\n"
      "\t-ii path     \tinput image path\n"
      "\t-o path      \toutput frame path\n"
      "\t-seqid number\tinput seqid id\n"
      "\t-server      \tstart server accept request\n"
      "\t-limit_size width,[height]\n"
      "\t-limit_seqid seqid\n");
}

CommandLine parse_command_line(std::span<char* const> args, Settings settings) {
  CommandLine command;
  bool taken = false;

  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    bool has_value = i + 1 < args.size();
    auto is = [&](std::string_view option) { return equals_ascii_nocase(arg, option); };

    if (!taken && is("-is")) {
      if (!has_value) continue;
      command.definition_text = args[++i];
      taken = true;
    } else if (!taken && is("-if")) {
      if (!has_value) continue;
      command.definition = args[++i];
      taken = true;
    } else if (is("-ii")) {
      if (has_value) command.image = args[++i];
    } else if (is("-o")) {
      if (has_value) command.output = args[++i];
    } else if (is("-seqid")) {
      if (!has_value) continue;
      int32_t seqid = to_int(args[++i]);
      // 0 (or not a number) ends the scan and compiles what was gathered; anything else runs
      // the job instead, and the definition gathered so far is dropped.
      if (seqid == 0) break;
      command.run = CommandLine::Run::kJob;
      command.seqid = static_cast<uint32_t>(seqid);
      break;
    } else if (is("-server")) {
      command.run = CommandLine::Run::kServer;
      break;
    } else if (is("-limit_size")) {
      if (has_value) read_limit_size(args[++i], settings);
    } else if (is("-limit_seqid")) {
      if (has_value) settings.limit_seqid = to_int(args[++i]);
    } else if (!taken && is_definition_file(arg)) {
      command.definition = std::string(arg);
      taken = true;
    }
  }
  command.settings = settings;
  return command;
}

int32_t run_command_line(const CommandLine& command, Log& log) {
  // Loaded before a job or the server runs too: its messages come first, as the scan that met
  // it first always printed them.
  TiXmlDocument document;
  if (command.definition_text) {
    // The parse outcome is not examined: Make reports a missing root element.
    // Messages name the in-line text by its option.
    parse_definition(document, *command.definition_text, log, "-is");
  } else if (command.definition) {
    load_definition(document, *command.definition, log);
  }
  switch (command.run) {
    case CommandLine::Run::kJob:
      return vxf_make_by_seqid(command.settings, command.seqid, log);
    case CommandLine::Run::kServer:
      return run_request_server(command.settings, log);
    case CommandLine::Run::kCompile:
      break;
  }
  CompileOptions options;
  options.definition = command.definition;
  options.image = command.image;
  options.output = command.output;
  options.limits = command.settings.limits();
  return compile_frame(document, options, log);
}

int32_t run_vmxmk(int argc, char** argv, Log& log) {
  if (argc <= 1) {
    print_usage(log);
    return kUsage;
  }
  // The edge of the one job this process runs: a definition may fit the size bound and still not
  // fit the memory a limit leaves (its tree takes some fifteen times its text). The job then
  // fails with a code, as a write that cannot be made does; it does not abort.
  try {
    Settings settings;
    vxf_read_config(argv[0], settings, log);
    return run_command_line(
        parse_command_line(std::span<char* const>(argv, static_cast<size_t>(argc)), settings), log);
  } catch (const std::bad_alloc&) {
    log_out_of_memory(log, "main");
    return kFileFailed;
  }
}

}  // namespace vmx
