// The commands. Each reads its inputs, calls the unit that does the work and turns the outcome
// into output and an exit status; nothing below this file prints.
#include "tool/cli.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "compiler/base/json.h"
#include "compiler/check/checker.h"
#include "compiler/decode/definition_writer.h"
#include "compiler/decode/dump.h"
#include "compiler/decode/frame_input.h"
#include "compiler/definition/bounded_input.h"
#include "compiler/format/schema.h"
#include "tool/reference.h"
#include "tool/render_command.h"
#include "version.h"

namespace vmx::tool {
using check::CheckResult;
using check::Diagnostic;
using check::Severity;
using check::check_definition;
using check::format_diagnostic;
using check::result_text;
using check::severity_name;
using decode::DecodedFrame;
using decode::DumpJsonPrinter;
using decode::DumpPrinter;
using decode::FrameFileSource;
using decode::SkipRecords;
using decode::copy_photo;
using decode::decode_frame;
using decode::print_problems;
using decode::stream_definition;
using format::write_schema;
namespace {

constexpr const char kUsage[] =
    "usage: vmftool <command> [--json] [file...]\n"
    "\n"
    "Checks frame definitions, looks inside frame files and gives their definitions back, with\n"
    "the tables vmxmk compiles with.\n"
    "\n"
    "commands:\n"
    "  check [--json] DEF.xml...   one diagnostic per problem (\"-\" reads standard input), then\n"
    "                              the result code vmxmk would give; exits 1 on any error\n"
    "  dump [--json] FRAME.vmf     the header, every element and action record, the photo's\n"
    "                              place; exits 1 when the structure does not add up\n"
    "  xml FRAME.vmf               a definition that vmxmk compiles, with the photo, back to\n"
    "                              the same frame file\n"
    "  photo FRAME.vmf OUT         the embedded photo, unscrambled (\"-\" for standard output)\n"
    "  schema [--markdown]         the definition format as JSON, or as the Markdown\n"
    "                              reference for people\n"
    "  render FRAME.vmf -o OUT     the frame drawn as the preview draws it: OUT.png, .webp\n"
    "  render DEF.xml [--photo P] -o OUT\n"
    "                              or .gif (animated when the design has several frames);\n"
    "                              --frame N draws frame N only, --scale F resizes,\n"
    "                              --size N makes the longer side N pixels at most\n"
    "\n"
    "options:\n"
    "  -h, --help                  this help\n"
    "  --version                   the program's version\n";

int usage_error(Streams& s, const std::string& message) {
  s.err << "vmftool: " << message << "\n"
        << "Try 'vmftool --help'.\n";
  return kUsageError;
}

struct Arguments {
  bool json = false;
  bool markdown = false;
  std::vector<std::string> files;
};

// The command's one option ("--json", "--markdown", or none) anywhere, "--" ends the options; any
// other word beginning with "-" (except "-" alone) is unknown.
bool parse(std::span<const std::string> args, std::string_view option, Arguments& parsed,
           std::string& error) {
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && !option.empty() && a == option) {
      (option == "--json" ? parsed.json : parsed.markdown) = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      error = "unknown option '" + a + "'";
      return false;
    } else {
      parsed.files.push_back(a);
    }
  }
  return true;
}

int check(const Arguments& a, Streams& s) {
  if (a.files.empty()) return usage_error(s, "check needs at least one definition");
  bool errors = false;
  JsonWriter json(s.out);
  if (a.json) json.begin_object().key("files").begin_array();
  for (const std::string& path : a.files) {
    std::string name = path == "-" ? "<stdin>" : path;
    CheckResult result;
    // Read as vmxmk reads it: to the first zero byte and no further than one byte past the
    // bound, so that /dev/zero or an endless pipe ends like a file.
    std::optional<DefinitionText> text;
    if (path == "-") {
      std::string raw;
      for (int c; raw.size() <= kMaxDefinitionBytes && (c = s.in.get()) != EOF && c != 0;)
        raw.push_back(char(c));
      text.emplace(raw);
    } else {
      text = read_definition_file(path, false);
    }
    if (text) {
      result = check_definition(std::string_view(text->c_str(), text->size()));
    } else {
      // vmxmk's loader fails the same way and finds no root element.
      const format::Rule& unreadable = format::rule("unreadable");
      result.diagnostics.add(unreadable, 0, 0, "cannot be read; vmxmk finds no root element");
      result.result_code = unreadable.result;
    }
    errors = errors || result.diagnostics.has_errors();
    if (a.json) {
      json.begin_object();
      json.key("file").value(name);
      json.key("resultCode").value(result.result_code);
      json.key("diagnostics").begin_array();
      for (const Diagnostic& d : result.diagnostics.list()) {
        json.begin_object();
        json.key("line").value(d.line);
        json.key("column").value(d.column);
        json.key("severity").value(severity_name(d.severity));
        json.key("kind").value(d.kind);
        if (!d.rule.empty()) json.key("rule").value(d.rule);
        json.key("message").value(d.message);
        json.end_object();
      }
      json.end_array();
      json.end_object();
    } else {
      for (const Diagnostic& d : result.diagnostics.list())
        s.out << format_diagnostic(name, d) << '\n';
      Diagnostic result_note{Severity::kNote, 0, 0, "result", "", result_text(result.result_code)};
      s.out << format_diagnostic(name, result_note) << '\n';
    }
  }
  if (a.json) json.end_array().end_object();
  return errors ? kProblems : kSuccess;
}

// Opens one frame file for decoding record by record; nothing (after saying why) when it
// cannot be read.
std::unique_ptr<FrameFileSource> open_frame(const std::string& path, Streams& s) {
  std::string error;
  std::unique_ptr<FrameFileSource> source = FrameFileSource::open(path, error);
  if (!source) s.err << path << ": error: " << error << '\n';
  return source;
}

// Decodes the whole file keeping only its header, its photo's place and its problems.
std::optional<DecodedFrame> check_frame(const std::string& path, Streams& s) {
  std::unique_ptr<FrameFileSource> source = open_frame(path, s);
  if (!source) return std::nullopt;
  SkipRecords skip;
  return decode_frame(*source, source->file_size(), skip);
}

int one_file(const Arguments& a, Streams& s, const char* command) {
  if (a.files.size() != 1)
    return usage_error(s, std::string(command) + " needs exactly one frame file");
  return -1;
}

// Dumps while decoding: one record in memory at a time, however many the file holds.
int dump(const Arguments& a, Streams& s) {
  if (int status = one_file(a, s, "dump"); status >= 0) return status;
  std::unique_ptr<FrameFileSource> source = open_frame(a.files[0], s);
  if (!source) return kProblems;
  DecodedFrame frame;
  if (a.json) {
    JsonWriter json(s.out);
    DumpJsonPrinter printer(a.files[0], json);
    frame = decode_frame(*source, source->file_size(), printer);
    printer.finish(frame);
  } else {
    DumpPrinter printer(a.files[0], s.out);
    frame = decode_frame(*source, source->file_size(), printer);
    printer.finish(frame);
    print_problems(frame, a.files[0], s.err);
  }
  return frame.has_errors() ? kProblems : kSuccess;
}

// Two walks over the records, one to find whether the file is sound and one to write: no
// definition is begun for a damaged file, and neither walk holds more than one record.
int xml(const Arguments& a, Streams& s) {
  if (int status = one_file(a, s, "xml"); status >= 0) return status;
  std::optional<DecodedFrame> frame = check_frame(a.files[0], s);
  if (!frame) return kProblems;
  if (frame->has_errors()) {
    print_problems(*frame, a.files[0], s.err);
    s.err << a.files[0] << ": error: the frame file is damaged; no definition written\n";
    return kProblems;
  }
  std::unique_ptr<FrameFileSource> source = open_frame(a.files[0], s);
  if (!source) return kProblems;
  for (const std::string& note : stream_definition(*source, source->file_size(), s.out))
    s.err << a.files[0] << ": note: " << note << '\n';
  return kSuccess;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int photo(const Arguments& a, Streams& s) {
  if (a.files.size() != 2) return usage_error(s, "photo needs a frame file and an output path");
  const std::string& path = a.files[0];
  const std::string& out_path = a.files[1];
  std::optional<DecodedFrame> checked = check_frame(path, s);
  if (!checked) return kProblems;
  const DecodedFrame& frame = *checked;
  if (frame.has_errors()) {
    print_problems(frame, path, s.err);
    s.err << path << ": error: the frame file is damaged; no photo written\n";
    return kProblems;
  }
  if (!frame.payload) {
    s.err << path << ": error: the frame file holds no photo\n";
    return kProblems;
  }
  if (out_path != "-" && same_file(path, out_path)) {
    s.err << out_path << ": error: the output would overwrite the frame file\n";
    return kProblems;
  }
  std::string error;
  if (out_path == "-") {
    if (!copy_photo(path, frame.payload->offset, frame.payload->size, s.out, error)) {
      s.err << path << ": error: " << error << '\n';
      return kProblems;
    }
    return kSuccess;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out) {
    s.err << out_path << ": error: cannot be created\n";
    return kProblems;
  }
  bool copied = copy_photo(path, frame.payload->offset, frame.payload->size, out, error);
  out.close();
  if (!copied || !out) {
    std::remove(out_path.c_str());  // no half photo left behind
    s.err << (copied ? out_path : path) << ": error: " << (copied ? "write failed" : error) << '\n';
    return kProblems;
  }
  return kSuccess;
}

int run_command(std::span<const std::string> args, Streams s) {
  if (args.empty()) {
    s.err << kUsage;
    return kUsageError;
  }
  const std::string& command = args[0];
  if (command == "-h" || command == "--help" || command == "help") {
    s.out << kUsage;
    return kSuccess;
  }
  if (command == "--version") {
    s.out << "vmftool " << VMX_VERSION << '\n';
    return kSuccess;
  }
  for (const std::string& a : args.subspan(1)) {
    if (a == "-h" || a == "--help") {
      s.out << kUsage;
      return kSuccess;
    }
  }
  if (command == "render") return render_command(args.subspan(1), s);
  Arguments parsed;
  std::string error;
  std::string_view option = command == "check" || command == "dump" ? "--json"
                            : command == "schema"                    ? "--markdown"
                                                                     : "";
  if (!parse(args.subspan(1), option, parsed, error)) return usage_error(s, error);
  if (command == "check") return check(parsed, s);
  if (command == "dump") return dump(parsed, s);
  if (command == "xml") return xml(parsed, s);
  if (command == "photo") return photo(parsed, s);
  if (command == "schema") {
    if (!parsed.files.empty()) return usage_error(s, "schema takes no arguments");
    if (parsed.markdown) {
      write_reference(s.out);
      return kSuccess;
    }
    JsonWriter json(s.out);
    write_schema(json);
    return kSuccess;
  }
  return usage_error(s, "unknown command '" + command + "'");
}

}  // namespace

int run_vmftool(std::span<const std::string> args, Streams s) {
  // Under a memory limit (ulimit -v) an allocation can fail; that is reported like any other
  // failure, not ended by an abort.
  try {
    return run_command(args, s);
  } catch (const std::bad_alloc&) {
    s.out.flush();
    s.err << "vmftool: error: out of memory\n";
    return kProblems;
  }
}

}  // namespace vmx::tool
