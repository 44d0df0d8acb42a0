/*
 * Implements `vmftool render`: the arguments are parsed into RenderArguments, the input is read
 * and classed by its leading bytes as a frame file or a definition, and either path yields a
 * DecodedFrame plus photo bytes. The photo comes from `--photo`, the frame file's embedded photo,
 * or the compiled definition's photo. Outputs that are the same file as an input are refused. The
 * design is then rendered in the format the output's extension names and written through
 * ReplacingFile. Usage errors return kUsageError, and any later failure prints `path: error:` and
 * returns kProblems. render_help prints the usage and the renderer's limit table, wrapped into a
 * column.
 */
#include "tool/render_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "compiler/check/checker.h"
#include "compiler/decode/dump.h"
#include "compiler/decode/frame_input.h"
#include "compiler/frame/replacing_file.h"
#include "render/render.h"
#include "render/render_input.h"

namespace vmx::tool {
using check::result_text;
using decode::DecodedFrame;
using decode::FrameBytes;
using decode::decode_frame;
using decode::print_problems;
using decode::read_frame;
using render::CompiledDefinition;
using render::compile_definition;
using render::design_of;
using render::embedded_photo;
using render::read_photo;
namespace {

// Every argument mistake ends here, so all of them share the `vmftool: ` prefix and the
// kUsageError status that the tests expect as 2.
int usage_error(Streams& s, const std::string& message) {
  s.err << "vmftool: " << message << "\n"
        << "Try 'vmftool --help'.\n";
  return kUsageError;
}

// An empty string means the argument was not given. `options` keeps render::Options' own defaults
// unless `--frame`, `--size` or `--scale` sets them.
struct RenderArguments {
  std::string input;
  std::string output;
  std::string photo;
  render::Options options;
};

// from_chars must consume the whole text, so "2x", " 2" or "" fail. It can parse "inf" or "nan",
// and isfinite turns those away.
bool parse_number(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool parse_render(std::span<const std::string> args, RenderArguments& parsed, std::string& error) {
  // After a bare "--", every argument counts as positional, even one starting with '-'.
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool takes_value =
        a == "-o" || a == "--photo" || a == "--frame" || a == "--scale" || a == "--size";
    if (options && a == "--") {
      options = false;
    } else if (options && takes_value) {
      // A value-taking option given as the last argument has nothing to read.
      if (i + 1 >= args.size()) {
        error = "option '" + a + "' needs a value";
        return false;
      }
      const std::string& v = args[++i];
      if (a == "-o") {
        parsed.output = v;
      } else if (a == "--photo") {
        parsed.photo = v;
      } else {
        double n = 0;
        bool read = parse_number(v, n);
        // `whole` matters only to `--frame` and `--size`: "--frame 1.5" reads but is refused,
        // while "--scale 0.5" passes.
        bool whole = read && n == std::floor(n);
        if (!read || (a == "--frame" && (n < 0 || !whole || n > 1e6)) ||
            (a == "--size" && (n < 1 || !whole || n > 16384)) ||
            (a == "--scale" && !(n > 0 && n <= 8))) {
          error = a == "--frame"  ? "--frame needs a frame number from 0"
                  : a == "--size" ? "--size needs a number of pixels from 1 to 16384"
                                  : "--scale needs a number above 0 and at most 8";
          return false;
        }
        // The ranges checked above keep each value well inside int32_t, so these casts cannot
        // overflow.
        if (a == "--frame") parsed.options.frame = int32_t(n);
        else if (a == "--size") parsed.options.fit = int32_t(n);
        else parsed.options.scale = n;
      }
    } else if (options && a.size() > 1 && a[0] == '-') {
      error = "unknown option '" + a + "'";
      return false;
    } else if (parsed.input.empty()) {
      parsed.input = a;
    } else {
      error = "render takes one frame file or definition";
      return false;
    }
  }
  // Input is checked before output, so `render` alone reports the missing input first.
  if (parsed.input.empty()) error = "render needs a frame file or a definition";
  else if (parsed.output.empty()) error = "render needs an output: -o OUT.png, .webp or .gif";
  return error.empty();
}

// Compares device and inode, so two different spellings of one file still match. It is false when
// either path cannot be stat'ed, as with an output not yet created.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A frame file is recognised only by the header's fixed magic text at its start; anything else is
// compiled as a definition.
bool is_frame_file(const FrameBytes& bytes) {
  static constexpr std::string_view kMagic = format::header_field("magic").fixed_text;
  return bytes.bytes.size() >= kMagic.size() &&
         std::equal(kMagic.begin(), kMagic.end(), bytes.bytes.begin());
}

// Writes `bytes` as vmxmk writes a frame file: beside the output, renamed over it when complete,
// so that a failure leaves whatever stood there (a read-only file, a folder) as it was.
bool write_output(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<ReplacingFile> file = ReplacingFile::open(path);
  if (!file) return false;
  // write may write fewer bytes than asked, so the loop resumes at `done`. EINTR is retried, while
  // a zero or failing write gives up before commit.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(file->fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return file->commit(int64_t(bytes.size()));
}

}  // namespace

void render_help(std::ostream& out) {
  out << "usage: vmftool render FRAME.vmf [--photo P] -o OUT\n"
         "       vmftool render DEF.xml [--photo P] -o OUT\n"
         "\n"
         "Draws the frame as the preview draws it, over its photo (a JPEG, PNG, GIF or BMP), to\n"
         "OUT.png, .webp or .gif (animated when the design has several frames).\n"
         "\n"
         "options:\n"
         "  -o OUT        the picture to write\n"
         "  --photo P     this photo instead of the frame's own or the definition's\n"
         "  --frame N     frame N only (from 0)\n"
         "  --scale F     the output F times the canvas (above 0, at most 8)\n"
         "  --size N      the output's longer side N pixels at most\n"
         "\n"
         "limits (a design or photo beyond them ends in an error, or in a note where less is drawn):\n";
  // Each limit's name and value, then what it bounds, wrapped in a column of its own.
  constexpr size_t kColumn = 32, kWidth = 94;
  // The rows come from default Limits, so help shows the defaults.
  for (const render::LimitRow& row : render::limit_table(render::Limits{})) {
    std::string line = "  " + row.name + " " + row.value;
    // Pads the name and value out to column 32, or adds one space when they already reach it.
    line += std::string(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
    size_t start = line.size();
    for (size_t at = 0; at < row.what.size();) {
      size_t end = row.what.find(' ', at);
      if (end == std::string::npos) end = row.what.size();
      std::string word = row.what.substr(at, end - at);
      // Breaks only once the line holds a word past `start`, so a word longer than the width sits
      // alone instead of producing empty lines.
      if (line.size() > start && line.size() + 1 + word.size() > kWidth) {
        out << line << '\n';
        line = std::string(kColumn, ' ');
        start = line.size();
      }
      line += (line.size() > start ? " " : "") + word;
      // Skips the space. After the last word, `end` is the size, so `at` goes one past it and the
      // loop stops.
      at = end + 1;
    }
    out << line << '\n';
  }
}

int render_command(std::span<const std::string> args, Streams& s) {
  RenderArguments a;
  std::string error;
  if (!parse_render(args, a, error)) return usage_error(s, error);
  // The format is settled from the output name before any input is read.
  std::optional<render::Format> format = render::format_for_path(a.output);
  if (!format) return usage_error(s, "the output must end in .png, .webp or .gif");

  std::optional<FrameBytes> bytes = read_frame(a.input, error);
  if (!bytes) {
    s.err << a.input << ": error: " << error << '\n';
    return kProblems;
  }
  DecodedFrame frame;
  std::optional<std::vector<uint8_t>> photo;
  std::string photo_path = a.photo;
  // A frame file takes its embedded photo only when `--photo` was not given.
  if (is_frame_file(*bytes)) {
    frame = decode_frame(bytes->bytes, bytes->file_size);
    if (frame.has_errors()) {
      print_problems(frame, a.input, s.err);
      s.err << a.input << ": error: the frame file is damaged; nothing rendered\n";
      return kProblems;
    }
    if (photo_path.empty()) {
      photo = embedded_photo(a.input, frame, error);
      if (!photo) {
        s.err << a.input << ": error: " << error << '\n';
        return kProblems;
      }
    }
  } else {
    std::optional<CompiledDefinition> compiled = compile_definition(a.input, error);
    if (!compiled) {
      s.err << a.input << ": error: " << error << '\n';
      return kProblems;
    }
    if (compiled->result_code != 0) {
      s.err << a.input << ": error: vmxmk makes no frame of it: " << result_text(compiled->result_code)
            << '\n';
      return kProblems;
    }
    frame = std::move(compiled->frame);
    // `--photo` wins over the definition's own photo. With neither, rendering goes ahead on gray
    // and only a note is printed.
    if (photo_path.empty()) photo_path = compiled->photo;
    if (photo_path.empty()) s.err << a.input << ": note: no photo; drawn on a gray canvas\n";
  }
  // This covers both `--photo` for either input kind and the definition's photo.
  if (!photo_path.empty()) {
    photo = read_photo(photo_path, error);
    if (!photo) {
      s.err << photo_path << ": error: " << error << '\n';
      return kProblems;
    }
  }
  // Checked after every input path is known and before rendering, so no output is ever started
  // over an input.
  if (same_file(a.input, a.output) || (!photo_path.empty() && same_file(photo_path, a.output))) {
    s.err << a.output << ": error: the output would overwrite an input\n";
    return kProblems;
  }

  render::Rendered rendered;
  try {
    // Without a photo, render gets an empty byte vector.
    rendered = render::render(design_of(frame), photo ? *photo : std::vector<uint8_t>(), a.options,
                              *format);
  } catch (const render::RenderError& e) {
    s.err << a.input << ": error: " << e.what() << '\n';
    return kProblems;
  }
  // Notes are printed before writing, so they appear even when the write then fails.
  for (const std::string& note : rendered.notes) s.err << a.input << ": note: " << note << '\n';

  if (!write_output(a.output, rendered.bytes)) {
    s.err << a.output << ": error: cannot be written\n";
    return kProblems;
  }
  return kSuccess;
}

}  // namespace vmx::tool
