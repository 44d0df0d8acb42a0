/*
 * Turns a frame or a definition into what the renderer draws. A decoded frame becomes a Design of
 * elements and actions. Photos come from a file or from the frame's embedded payload, refused
 * above kMaxPhotoBytes before any buffer is filled. Definitions, from a path or from text, are
 * compiled in memory and decoded through compiled_of, with the compiler's log thrown away.
 * Failures come back as nullopt with `error` set; compile failures come back as a non-zero
 * result_code instead.
 */
#include "render/render_input.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/decode/frame_input.h"
#include "compiler/definition/bounded_input.h"
#include "compiler/definition/load.h"
#include "compiler/frame/maker.h"

namespace vmx::render {
namespace {

// Drops every line the compiler would log, so loading and compiling print nothing.
class QuietLog final : public Log {
 public:
  void write(std::string_view) override {}
};

// An integer value becomes a double, so every parameter can be read as a number: integer 7 gives
// number 7.0.
ParamValue param_of(const decode::Value& v) {
  ParamValue p;
  p.path = std::string(v.name);
  p.number = v.floating ? v.number : double(v.integer);
  p.text = v.text;
  p.numbers = v.numbers;
  return p;
}

// The compile of a loaded document, decoded; what was parsed before an error is compiled, as
// vmxmk does.
CompiledDefinition compiled_of(const TiXmlDocument& document, Log& log) {
  std::vector<uint8_t> bytes;
  CompiledDefinition compiled;
  compiled.result_code = make_in_memory(document, bytes, log);
  // The frame is decoded only on kOk; otherwise it stays default-built and result_code carries the
  // failure.
  if (compiled.result_code == kOk) compiled.frame = decode::decode_frame(bytes, bytes.size());
  return compiled;
}

// Directories, devices and pipes are refused before anything opens them; stat follows links, so a
// link to a regular file passes.
bool is_regular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Design design_of(const decode::DecodedFrame& frame) {
  Design design;
  // The header's values are narrowed to int32_t by a plain cast, with no range check here.
  design.image_width = int32_t(frame.header_int("image_width"));
  design.image_height = int32_t(frame.header_int("image_height"));
  design.frame_count = int32_t(frame.header_int("frame_count"));
  for (const decode::ElementRecord& record : frame.elements) {
    DesignElement e;
    for (const decode::Value& v : record.fields) {
      // Each field is read as its integer part; names not listed are skipped, a repeated name
      // keeps the last value, and absent entries in "actions" are left out.
      int32_t n = int32_t(v.integer);
      if (v.name == "photo_index") e.photo_index = n;
      else if (v.name == "frame_index") e.frame_index = n;
      else if (v.name == "frame_delay") e.frame_delay = n;
      else if (v.name == "first_op") e.first_op = n;
      else if (v.name == "left") e.left = n;
      else if (v.name == "top") e.top = n;
      else if (v.name == "width") e.width = n;
      else if (v.name == "height") e.height = n;
      else if (v.name == "actions")
        for (const auto& id : v.numbers)
          if (id) e.action_ids.push_back(*id);
    }
    design.elements.push_back(std::move(e));
  }
  // Actions keep their record order, each parameter converted by param_of.
  for (const decode::ActionRecord& record : frame.actions) {
    DesignAction a;
    a.id = record.id;
    a.type = record.type;
    a.action = record.action;
    for (const decode::Value& v : record.params) a.params.push_back(param_of(v));
    design.actions.push_back(std::move(a));
  }
  return design;
}

std::optional<std::vector<uint8_t>> embedded_photo(const std::string& path,
                                                   const decode::DecodedFrame& frame,
                                                   std::string& error) {
  // No payload is not an error: the empty photo it returns draws on a gray canvas.
  if (!frame.payload) return std::vector<uint8_t>();
  // The size is checked before copying, so nothing oversized is read; the message gives 512 from
  // kMaxPhotoBytes >> 20.
  if (frame.payload->size > kMaxPhotoBytes) {
    error = "the embedded photo is larger than " + std::to_string(kMaxPhotoBytes >> 20) + " MiB";
    return std::nullopt;
  }
  std::ostringstream out;
  // On failure, copy_photo's own `error` is passed on unchanged.
  if (!decode::copy_photo(path, frame.payload->offset, frame.payload->size, out, error))
    return std::nullopt;
  std::string bytes = std::move(out).str();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::optional<std::vector<uint8_t>> read_photo(const std::string& path, std::string& error) {
  if (!is_regular(path)) {
    error = "cannot be read";
    return std::nullopt;
  }
  // Opened at the end so tellg gives the file's size; the read then seeks back to 0.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot be read";
    return std::nullopt;
  }
  std::streamoff size = in.tellg();
  // A failed tellg (negative) or a size above the limit is refused before the buffer is allocated.
  if (size < 0 || uint64_t(size) > kMaxPhotoBytes) {
    error = "is larger than " + std::to_string(kMaxPhotoBytes >> 20) + " MiB";
    return std::nullopt;
  }
  // The buffer is exactly the measured size; a short read fails the read below.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

std::optional<CompiledDefinition> compile_definition(const std::string& path, std::string& error) {
  if (!is_regular(path)) {
    error = "cannot be read";
    return std::nullopt;
  }
  QuietLog log;
  TiXmlDocument document;
  load_definition(document, path, log, true);
  // The compile goes ahead whatever loading reported; from here no `error` is set.
  CompiledDefinition compiled = compiled_of(document, log);
  // vmxmk's default photo, of the files only that can be read without blocking.
  compiled.photo = default_photo(path, true).value_or("");
  return compiled;
}

CompiledDefinition compile_definition_text(std::string_view text) {
  QuietLog log;
  TiXmlDocument document;
  // Parse problems are not checked here; compiled_of's result code reports them.
  parse_definition(document, text, log);
  return compiled_of(document, log);
}

}  // namespace vmx::render
