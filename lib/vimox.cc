// The C interface over the compiler's and the tool's own units: the compile driver vmxmk runs, the
// checker, decoder, definition writer and schema vmftool prints. Nothing is computed here that
// they compute; this file turns C arguments into their inputs and their outputs into C memory.
//
// No exception crosses the interface: a failed allocation becomes VIMOX_ERROR_MEMORY.
#include "lib/vimox.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <new>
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
#include "compiler/format/schema.h"
#include "compiler/frame/maker.h"
#include "version.h"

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

int32_t compile(const char* definition, size_t definition_size, const vimox_photo* photo,
                Path output, std::vector<uint8_t>* frame, char** messages) {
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
    Path image;
    if (photo && photo->bytes) {
      memory.photo = std::span(static_cast<const uint8_t*>(photo->bytes), photo->size);
      image = kInMemoryName;
    } else if (photo && photo->path) {
      image = photo->path;
    }
    vmx::CompileOptions options;
    options.image = image;
    options.output = output;
    options.memory = memory;
    code = vmx::compile_frame(*document, options, log);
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

}  // namespace

extern "C" {

const char* vimox_version(void) { return VMX_VERSION; }

void vimox_free(void* pointer) { std::free(pointer); }

int32_t vimox_compile(const char* definition, size_t definition_size, const vimox_photo* photo,
                      unsigned char** frame, size_t* frame_size, char** messages) {
  if (frame) *frame = nullptr;
  if (frame_size) *frame_size = 0;
  if (messages) *messages = nullptr;
  if (!definition || !frame || !frame_size) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    std::vector<uint8_t> bytes;
    int32_t code = compile(definition, definition_size, photo, kInMemoryName, &bytes, messages);
    if (code == 0) {
      // malloc(0) may give NULL; a frame is never empty, but the caller must get a pointer.
      auto* out = static_cast<unsigned char*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
      if (!out) {
        vimox_free(messages ? *messages : nullptr);
        if (messages) *messages = nullptr;
        return VIMOX_ERROR_MEMORY;
      }
      std::memcpy(out, bytes.data(), bytes.size());
      *frame = out;
      *frame_size = bytes.size();
    }
    return code;
  });
}

int32_t vimox_compile_to_file(const char* definition, size_t definition_size,
                              const vimox_photo* photo, const char* output_path,
                              char** messages) {
  if (messages) *messages = nullptr;
  if (!definition || !output_path) return VIMOX_ERROR_ARGUMENT;
  return guarded([&] {
    return compile(definition, definition_size, photo, std::string(output_path), nullptr,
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
    size_t head = sizeof(vimox_check_result) + list.size() * sizeof(vimox_diagnostic);
    auto* block = static_cast<char*>(std::malloc(head + texts));
    if (!block) return VIMOX_ERROR_MEMORY;
    auto* r = reinterpret_cast<vimox_check_result*>(block);
    auto* diagnostics = reinterpret_cast<vimox_diagnostic*>(block + sizeof(vimox_check_result));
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
      diagnostics[i] = {place(vmx::check::severity_name(d.severity)), d.line, d.column,
                        place(d.kind), place(d.message)};
    }
    r->result_code = checked.result_code;
    r->count = list.size();
    r->diagnostics = list.empty() ? nullptr : diagnostics;
    *result = r;
    return VIMOX_OK;
  });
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
    std::string lines;
    for (const std::string& note : written.notes) lines += note + "\n";
    give(xml, written.xml);
    give(notes, lines);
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
    if (!decoded.payload) return VIMOX_OK;
    uint64_t offset = decoded.payload->offset;
    if (offset > frame_size || decoded.payload->size > frame_size - offset)
      return VIMOX_ERROR_DAMAGED;  // the decoder vouches for this; the copy relies on it
    size_t size = static_cast<size_t>(decoded.payload->size);
    auto* out = static_cast<unsigned char*>(std::malloc(std::max<size_t>(size, 1)));
    if (!out) return VIMOX_ERROR_MEMORY;
    std::memcpy(out, static_cast<const uint8_t*>(frame) + offset, size);
    vmx::scramble(std::span(out, size));
    *photo = out;
    *photo_size = size;
    return VIMOX_OK;
  });
}

}  // extern "C"
