// The C interface over the compiler's and the tool's own units: the compile driver vmxmk runs, the
// checker, decoder, definition writer, renderer and schema vmftool prints. Nothing is computed
// here that they compute; this file turns C arguments into their inputs and their outputs into C
// memory.
//
// No exception crosses the interface: a failed allocation becomes VIMOX_ERROR_MEMORY.
//
// The structures a caller fills begin with their size, so that later versions can add members at
// the end: the library reads a structure only when its size covers the members of the first
// version, and never reads past the size the caller gave.
#include "lib/vimox.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/base/bytes.h"
#include "compiler/base/json.h"
#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/check/checker.h"
#include "compiler/decode/definition_writer.h"
#include "compiler/decode/dump.h"
#include "compiler/decode/frame_decoder.h"
#include "compiler/definition/bounded_input.h"
#include "compiler/format/catalogue.h"
#include "compiler/format/format_rules.h"
#include "compiler/format/schema.h"
#include "compiler/frame/maker.h"
#include "render/render.h"
#include "render/render_input.h"
#include "version.h"

static_assert(VIMOX_VERSION_NUMBER > 0, "the version comes from the project's");

// What vimox_check hands out: one allocation, see vimox_check.
struct vimox_check_result {
  struct Finding {
    const char* severity;
    int32_t line;
    int32_t column;
    const char* kind;
    const char* message;
  };
  int32_t result_code;
  size_t count;
  const Finding* findings;
};

struct vimox_image {
  vmx::render::Rendered rendered;
};

namespace {

using vmx::kInMemoryName;
using vmx::Path;

// A copy the caller releases with free(): the bytes and a terminating zero.
char* c_copy(std::string_view text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void give(char** out, std::string_view text) {
  if (out) *out = c_copy(text);
}

template <typename F>
int32_t guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VIMOX_ERROR_MEMORY;
  } catch (...) {
    return VIMOX_ERROR_INTERNAL;
  }
}

// The definition as vmxmk's file loader hands it to TinyXML: up to its first zero byte, no more
// than one byte past the size bound (the parse refuses that), line ends normalised.
vmx::DefinitionText definition_text(const char* definition, size_t size) {
  std::string_view raw(definition, size);
  raw = raw.substr(0, std::min(raw.find('\0'), vmx::kMaxDefinitionBytes + 1));
  return vmx::DefinitionText(vmx::normalised_line_ends(raw));
}

// A structure of the caller's is usable when its size field covers `Struct` as this library knows
// it. Members added later will be read only when the size shows the caller set them.
template <typename Struct>
bool sized(const Struct* given) {
  return !given || given->size >= sizeof(Struct);
}

int32_t compile(const char* definition, size_t definition_size,
                const vimox_compile_options* options, Path output, std::vector<uint8_t>* frame,
                char** messages) {
  vmx::StringLog log;
  int32_t code;
  // As in vmxmk, memory running out is the compile's failure (code 1, said in the messages);
  // only when even the messages cannot be given does the caller get VIMOX_ERROR_MEMORY.
  try {
    auto document = std::make_unique<TiXmlDocument>();
    vmx::parse_bounded(*document, definition_text(definition, definition_size), kInMemoryName,
                       log);

    vmx::InMemory memory;
    memory.frame = frame;
    vmx::CompileOptions compile;
    compile.output = output;
    if (options) {
      if (options->photo_bytes) {
        memory.photo =
            std::span(static_cast<const uint8_t*>(options->photo_bytes), options->photo_size);
        compile.image = kInMemoryName;
      } else if (options->photo_path) {
        compile.image = options->photo_path;
      }
      compile.limits = {options->max_width, options->max_height};
    }
    compile.memory = memory;
    code = vmx::compile_frame(*document, compile, log);
  } catch (const std::bad_alloc&) {
    vmx::log_out_of_memory(log, "vimox_compile");
    code = vmx::kFileFailed;
  }
  give(messages, log.text());
  return code;
}

// The bytes of `frame` the decoder is given: those before the photo, as the programs read a file.
std::span<const uint8_t> records_of(const void* frame, size_t size) {
  std::span<const uint8_t> bytes(static_cast<const uint8_t*>(frame), size);
  uint64_t needed = vmx::decode::bytes_needed(
      bytes.first(std::min<size_t>(size, vmx::format::kHeaderSize)), size);
  return bytes.first(static_cast<size_t>(needed));
}

std::string problems_text(const vmx::decode::DecodedFrame& frame) {
  std::ostringstream text;
  vmx::decode::print_problems(frame, "frame", text);
  return text.str();
}

// The photo a decoded frame without errors embeds, unscrambled; empty when it has none. Nothing
// when the decoder's place for it lies outside the bytes (it vouches for it; the copy relies on
// it).
std::optional<std::vector<uint8_t>> embedded(const vmx::decode::DecodedFrame& decoded,
                                             const void* frame, size_t frame_size) {
  std::vector<uint8_t> photo;
  if (!decoded.payload) return photo;
  uint64_t offset = decoded.payload->offset;
  if (offset > frame_size || decoded.payload->size > frame_size - offset) return std::nullopt;
  const auto* from = static_cast<const uint8_t*>(frame) + offset;
  photo.assign(from, from + decoded.payload->size);
  vmx::scramble(std::span(photo));
  return photo;
}

std::string lines_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The renderer's options from the caller's; nothing when they are out of range.
std::optional<vmx::render::Options> render_options(const vimox_render_options* given,
                                                  vmx::render::Format& format) {
  vmx::render::Options options;
  format = vmx::render::Format::kPng;
  if (!given) return options;
  switch (given->format) {
    case VIMOX_FORMAT_PNG: format = vmx::render::Format::kPng; break;
    case VIMOX_FORMAT_WEBP: format = vmx::render::Format::kWebp; break;
    case VIMOX_FORMAT_GIF: format = vmx::render::Format::kGif; break;
    case VIMOX_FORMAT_RGBA: format = vmx::render::Format::kRgba; break;
    default: return std::nullopt;
  }
  if (given->frame < VIMOX_ALL_FRAMES || given->fit < 0 || given->max_side < 0 ||
      given->max_pixels < 0 || given->max_photo_pixels < 0 || given->max_frames < 0)
    return std::nullopt;
  if (given->frame != VIMOX_ALL_FRAMES) options.frame = given->frame;
  options.scale = given->scale;  // the renderer refuses a scale out of range, and says why
  options.fit = given->fit;
  vmx::render::Limits& limits = options.limits;
  if (given->max_side) limits.max_side = given->max_side;
  if (given->max_pixels) limits.max_pixels = given->max_pixels;
  if (given->max_photo_pixels) limits.max_photo_pixels = given->max_photo_pixels;
  if (given->max_frames) limits.max_frames = given->max_frames;
  if (given->max_text) limits.max_text = given->max_text;
  return options;
}

}  // namespace

extern "C" {

const char* vimox_version(void) { return VMX_VERSION; }

int32_t vimox_version_number(void) { return VIMOX_VERSION_NUMBER; }

const char* vimox_strerror(int32_t code) {
  switch (code) {
    case VIMOX_ERROR_ARGUMENT: return "a required pointer is NULL, or a structure's size is wrong";
    case VIMOX_ERROR_MEMORY: return "memory ran out";
    case VIMOX_ERROR_DAMAGED: return "the frame's structure does not add up";
    case VIMOX_ERROR_INTERNAL: return "internal error";
    case VIMOX_ERROR_RENDER: return "the frame cannot be drawn as asked";
    // vmxmk's own, which its table of meanings leaves out: the entry ignores it.
    case vmx::kNoConfig: return "the configuration file cannot be opened";
    default: break;
  }
  // The table's meanings are string literals, each ending in its zero byte.
  std::string_view meaning = vmx::format::result_meaning(code);
  return meaning.empty() ? "unknown result code" : meaning.data();
}

void vimox_free(void* pointer) { std::free(pointer); }

int32_t vimox_compile(const char* definition, size_t definition_size,
                      const vimox_compile_options* options, unsigned char** frame,
                      size_t* frame_size, char** messages) {
  if (frame) *frame = nullptr;
  if (frame_size) *frame_size = 0;
  if (messages) *messages = nullptr;
  if (!definition || !sized(options)) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    std::vector<uint8_t> bytes;
    int32_t code = compile(definition, definition_size, options, kInMemoryName, &bytes, messages);
    if (code == 0 && frame) {
      // malloc(0) may give NULL; a frame is never empty, but the caller must get a pointer.
      auto* out = static_cast<unsigned char*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
      if (!out) {
        vimox_free(messages ? *messages : nullptr);
        if (messages) *messages = nullptr;
        return VIMOX_ERROR_MEMORY;
      }
      std::memcpy(out, bytes.data(), bytes.size());
      *frame = out;
    }
    if (code == 0 && frame_size) {
      *frame_size = bytes.size();
    }
    return code;
  });
}

int32_t vimox_compile_to_file(const char* definition, size_t definition_size,
                              const vimox_compile_options* options, const char* output_path,
                              char** messages) {
  if (messages) *messages = nullptr;
  if (!definition || !output_path || !sized(options)) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    return compile(definition, definition_size, options, std::string(output_path), nullptr,
                   messages);
  });
}

// One allocation for the result, its diagnostics and their texts, so that one free releases it.
int32_t vimox_check(const char* definition, size_t definition_size, vimox_check_result** result) {
  if (result) *result = nullptr;
  if (!definition || !result) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    vmx::DefinitionText text = definition_text(definition, definition_size);
    vmx::check::CheckResult checked =
        vmx::check::check_definition(std::string_view(text.c_str(), text.size()));
    const auto& list = checked.diagnostics.list();

    size_t texts = 0;
    for (const auto& d : list)
      texts += vmx::check::severity_name(d.severity).size() + d.kind.size() + d.message.size() + 3;
    using Finding = vimox_check_result::Finding;
    size_t head = sizeof(vimox_check_result) + list.size() * sizeof(Finding);
    auto* block = static_cast<char*>(std::malloc(head + texts));
    if (!block) return VIMOX_ERROR_MEMORY;
    auto* r = reinterpret_cast<vimox_check_result*>(block);
    auto* findings = reinterpret_cast<Finding*>(block + sizeof(vimox_check_result));
    char* next = block + head;
    auto place = [&next](std::string_view s) {
      char* at = next;
      std::memcpy(at, s.data(), s.size());
      at[s.size()] = '\0';
      next += s.size() + 1;
      return at;
    };
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& d = list[i];
      findings[i] = {place(vmx::check::severity_name(d.severity)), d.line, d.column,
                     place(d.kind), place(d.message)};
    }
    r->result_code = checked.result_code;
    r->count = list.size();
    r->findings = findings;
    *result = r;
    return VIMOX_OK;
  });
}

int32_t vimox_check_result_code(const vimox_check_result* result) {
  return result ? result->result_code : VIMOX_ERROR_ARGUMENT;
}

size_t vimox_check_count(const vimox_check_result* result) { return result ? result->count : 0; }

int32_t vimox_check_diagnostic(const vimox_check_result* result, size_t index,
                               vimox_diagnostic* diagnostic) {
  if (!result || !diagnostic || !sized(diagnostic) || index >= result->count)
    return VIMOX_ERROR_ARGUMENT;
  const vimox_check_result::Finding& f = result->findings[index];
  diagnostic->severity = f.severity;
  diagnostic->line = f.line;
  diagnostic->column = f.column;
  diagnostic->kind = f.kind;
  diagnostic->message = f.message;
  return VIMOX_OK;
}

void vimox_check_free(vimox_check_result* result) { std::free(result); }

int32_t vimox_decode(const void* frame, size_t frame_size, char** json) {
  if (json) *json = nullptr;
  if (!frame && frame_size > 0) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    vmx::decode::DecodedFrame decoded =
        vmx::decode::decode_frame(records_of(frame, frame_size), frame_size);
    if (json) {
      std::ostringstream text;
      vmx::JsonWriter writer(text);
      vmx::decode::print_dump_json(decoded, "", writer);
      give(json, text.str());
    }
    return decoded.has_errors() ? VIMOX_ERROR_DAMAGED : VIMOX_OK;
  });
}

int32_t vimox_to_xml(const void* frame, size_t frame_size, char** xml, char** notes) {
  if (xml) *xml = nullptr;
  if (notes) *notes = nullptr;
  if (!frame && frame_size > 0) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    std::span<const uint8_t> records = records_of(frame, frame_size);
    vmx::decode::DecodedFrame decoded = vmx::decode::decode_frame(records, frame_size);
    if (decoded.has_errors()) {
      give(notes, problems_text(decoded));
      return VIMOX_ERROR_DAMAGED;
    }
    vmx::decode::WrittenDefinition written = vmx::decode::write_definition(decoded, records);
    give(xml, written.xml);
    give(notes, lines_of(written.notes));
    return VIMOX_OK;
  });
}

int32_t vimox_schema(char** json) {
  if (json) *json = nullptr;
  if (!json) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    std::ostringstream text;
    vmx::JsonWriter writer(text);
    vmx::format::write_schema(writer);
    give(json, text.str());
    return VIMOX_OK;
  });
}

int32_t vimox_photo_bytes(const void* frame, size_t frame_size, unsigned char** photo,
                          size_t* photo_size) {
  if (photo) *photo = nullptr;
  if (photo_size) *photo_size = 0;
  if ((!frame && frame_size > 0) || !photo || !photo_size) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    vmx::decode::DecodedFrame decoded =
        vmx::decode::decode_frame(records_of(frame, frame_size), frame_size);
    if (decoded.has_errors()) return VIMOX_ERROR_DAMAGED;
    std::optional<std::vector<uint8_t>> bytes = embedded(decoded, frame, frame_size);
    if (!bytes) return VIMOX_ERROR_DAMAGED;
    if (!decoded.payload) return VIMOX_OK;
    auto* out = static_cast<unsigned char*>(std::malloc(std::max<size_t>(bytes->size(), 1)));
    if (!out) return VIMOX_ERROR_MEMORY;
    std::memcpy(out, bytes->data(), bytes->size());
    *photo = out;
    *photo_size = bytes->size();
    return VIMOX_OK;
  });
}

int32_t vimox_render(const void* frame, size_t frame_size, const vimox_render_options* options,
                     vimox_image** image, char** messages) {
  if (image) *image = nullptr;
  if (messages) *messages = nullptr;
  if ((!frame && frame_size > 0) || !sized(options)) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    vmx::render::Format format;
    std::optional<vmx::render::Options> settings = render_options(options, format);
    if (!settings) return VIMOX_ERROR_ARGUMENT;
    vmx::decode::DecodedFrame decoded =
        vmx::decode::decode_frame(records_of(frame, frame_size), frame_size);
    if (decoded.has_errors()) {
      give(messages, problems_text(decoded));
      return VIMOX_ERROR_DAMAGED;
    }
    std::vector<uint8_t> own_photo;
    std::span<const uint8_t> photo;
    if (options && options->photo_bytes) {
      photo = std::span(static_cast<const uint8_t*>(options->photo_bytes), options->photo_size);
    } else {
      std::optional<std::vector<uint8_t>> bytes = embedded(decoded, frame, frame_size);
      if (!bytes) return VIMOX_ERROR_DAMAGED;
      own_photo = std::move(*bytes);
      photo = own_photo;
    }
    auto drawn = std::make_unique<vimox_image>();
    try {
      drawn->rendered = vmx::render::render(vmx::render::design_of(decoded), photo,
                                            *settings, format);
    } catch (const vmx::render::RenderError& e) {
      give(messages, std::string(e.what()) + "\n");
      return VIMOX_ERROR_RENDER;
    }
    give(messages, lines_of(drawn->rendered.notes));
    if (image) *image = drawn.release();
    return VIMOX_OK;
  });
}

const unsigned char* vimox_image_bytes(const vimox_image* image, size_t* size) {
  if (size) *size = image ? image->rendered.bytes.size() : 0;
  return image ? image->rendered.bytes.data() : nullptr;
}

int32_t vimox_image_width(const vimox_image* image) { return image ? image->rendered.width : 0; }

int32_t vimox_image_height(const vimox_image* image) { return image ? image->rendered.height : 0; }

int32_t vimox_image_frames(const vimox_image* image) { return image ? image->rendered.frames : 0; }

int32_t vimox_image_delay(const vimox_image* image, int32_t index) {
  if (!image || index < 0 || size_t(index) >= image->rendered.delays.size()) return 0;
  return image->rendered.delays[size_t(index)];
}

void vimox_image_free(vimox_image* image) { delete image; }

}  // extern "C"
