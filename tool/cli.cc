// The commands. Each reads its inputs, calls the unit that does the work and turns the outcome
// into output and an exit status; nothing below this file prints.
#include "tool/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <vector>

#include "compiler/base/json.h"
#include "compiler/check/checker.h"
#include "compiler/decode/definition_writer.h"
#include "compiler/decode/dump.h"
#include "compiler/decode/frame_input.h"
#include "compiler/definition/bounded_input.h"
#include "compiler/format/schema.h"
#include "compiler/frame/replacing_file.h"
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

constexpr std::string_view kUsageHead =
    "usage: vmftool <command> [--json] [file...]\n"
    "\n"
    "Checks frame definitions, looks inside frame files and gives their definitions back, with\n"
    "the tables vmxmk compiles with.\n"
    "\n"
    "commands:\n";

constexpr std::string_view kUsageTail =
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

// An output stream's buffer over a descriptor it does not own: the photo's bytes go to the
// replacing file 64 KiB at a time, however large the photo.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    for (char* at = pbase(); at < pptr();) {
      ssize_t n = ::write(fd_, at, size_t(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      at += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;
  }

 private:
  int fd_;
  std::array<char, 64 * 1024> buffer_;
};

int photo(const Arguments& a, Streams& s);
int schema(const Arguments& a, Streams& s);

// The commands, in the order the help lists them. The help, "vmftool help COMMAND", the dispatch
// and the test that holds the manual page and the completion files to the commands all read
// these rows: a new command is one row here and its function.
struct Command {
  std::string_view name;
  std::array<std::string_view, 2> synopses;  // after "vmftool "; the second may be empty
  std::string_view help;                     // its lines under "commands:" in the help
  std::string_view option;                   // the one option among its files, empty for none
  int (*run)(const Arguments&, Streams&) = nullptr;
  // A command that reads its own arguments (options with values) instead.
  int (*run_args)(std::span<const std::string>, Streams&) = nullptr;
};

constexpr Command kCommands[] = {
    {"check", {"check [--json] DEF.xml...", ""},
     "  check [--json] DEF.xml...   one diagnostic per problem (\"-\" reads standard input), then\n"
     "                              the result code vmxmk would give; exits 1 on any error\n",
     "--json", check, nullptr},
    {"dump", {"dump [--json] FRAME.vmf", ""},
     "  dump [--json] FRAME.vmf     the header, every element and action record, the photo's\n"
     "                              place; exits 1 when the structure does not add up\n",
     "--json", dump, nullptr},
    {"xml", {"xml FRAME.vmf", ""},
     "  xml FRAME.vmf               a definition that vmxmk compiles, with the photo, back to\n"
     "                              the same frame file\n",
     "", xml, nullptr},
    {"photo", {"photo FRAME.vmf OUT", ""},
     "  photo FRAME.vmf OUT         the embedded photo, unscrambled (\"-\" for standard output)\n",
     "", photo, nullptr},
    {"schema", {"schema [--markdown]", ""},
     "  schema [--markdown]         the definition format as JSON, or as the Markdown\n"
     "                              reference for people\n",
     "--markdown", schema, nullptr},
    {"render", {"render FRAME.vmf -o OUT", "render DEF.xml [--photo P] -o OUT"},
     "  render FRAME.vmf -o OUT     the frame drawn as the preview draws it: OUT.png, .webp\n"
     "  render DEF.xml [--photo P] -o OUT\n"
     "                              or .gif (animated when the design has several frames);\n"
     "                              --frame N draws frame N only, --scale F resizes,\n"
     "                              --size N makes the longer side N pixels at most\n",
     "", nullptr, render_command},
};

const Command* find_command(std::string_view name) {
  for (const Command& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

std::string usage_text() {
  std::string text(kUsageHead);
  for (const Command& c : kCommands) text += c.help;
  text += kUsageTail;
  return text;
}

// "vmftool help COMMAND": the command's synopses and its lines of the help.
std::string command_help(const Command& c) {
  std::string text = "usage: vmftool " + std::string(c.synopses[0]) + "\n";
  if (!c.synopses[1].empty()) text += "       vmftool " + std::string(c.synopses[1]) + "\n";
  text += "\n";
  text += c.help;
  return text;
}

int schema(const Arguments& parsed, Streams& s) {
  if (!parsed.files.empty()) return usage_error(s, "schema takes no arguments");
  if (parsed.markdown) {
    write_reference(s.out);
    return kSuccess;
  }
  JsonWriter json(s.out);
  write_schema(json);
  return kSuccess;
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
  // Written as vmxmk writes a frame file: beside the output and renamed over it when complete,
  // so that an output that cannot be written (a read-only file, a folder) stays as it was and a
  // failed copy leaves the old file, not a cut or missing one.
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(out_path);
  if (!file) {
    s.err << out_path << ": error: cannot be created\n";
    return kProblems;
  }
  DescriptorBuffer buffer(file->fd());
  std::ostream out(&buffer);
  bool copied = copy_photo(path, frame.payload->offset, frame.payload->size, out, error);
  bool written = copied && out.flush() && file->commit();
  if (!written) {
    // copy_photo also stops on a failed write; that failure is the output's, not the frame's.
    bool output_failed = copied || !out;
    s.err << (output_failed ? out_path : path) << ": error: "
          << (output_failed ? "write failed" : error) << '\n';
    return kProblems;
  }
  return kSuccess;
}

int run_command(std::span<const std::string> args, Streams s) {
  if (args.empty()) {
    s.err << usage_text();
    return kUsageError;
  }
  const std::string& name = args[0];
  if (name == "help" && args.size() > 1 && args[1] != "-h" && args[1] != "--help") {
    const Command* command = find_command(args[1]);
    if (!command) return usage_error(s, "unknown command '" + args[1] + "'");
    s.out << command_help(*command);
    return kSuccess;
  }
  if (name == "-h" || name == "--help" || name == "help") {
    s.out << usage_text();
    return kSuccess;
  }
  if (name == "--version") {
    s.out << "vmftool " << VMX_VERSION << '\n';
    return kSuccess;
  }
  for (const std::string& a : args.subspan(1)) {
    if (a == "-h" || a == "--help") {
      if (name == "render") {
        render_help(s.out);
        return kSuccess;
      }
      s.out << usage_text();
      return kSuccess;
    }
  }
  const Command* command = find_command(name);
  if (command && command->run_args) return command->run_args(args.subspan(1), s);
  Arguments parsed;
  std::string error;
  if (!parse(args.subspan(1), command ? command->option : "", parsed, error))
    return usage_error(s, error);
  if (!command) return usage_error(s, "unknown command '" + name + "'");
  return command->run(parsed, s);
}

}  // namespace

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  return names;
}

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
