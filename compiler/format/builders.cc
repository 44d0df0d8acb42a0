// The hand-written part of four records: the "color_level" channel and the "mix_layer" blend
// mode (named choices), the "filter" kernel, and the "text" record's counted text. Everything
// else in them comes from their rows, through the engine.
#include "compiler/format/builders.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "compiler/base/log.h"
#include "compiler/definition/convert.h"
#include "compiler/definition/readers.h"
#include "compiler/format/build.h"

namespace vmx::format {
namespace {

constexpr int64_t kBytesPerCell = rule_limit("kernel-short", "cellBytes");

// Longer kernel tokens are converted from their first 199 characters.
constexpr size_t kKernelTokenChars = size_t(rule_limit("kernel-short", "tokenChars"));

// The kernel values in text order, at most `cells` of them. Tokens end at a comma; an empty token
// is 0 and a comma at the very end adds nothing. The values are gathered before the record is
// allocated, so a short kernel is refused without asking for 32 × KSize² bytes first.
std::vector<int32_t> read_kernel(std::string_view text, int64_t cells) {
  std::vector<int32_t> values;
  while (!text.empty() && static_cast<int64_t>(values.size()) < cells) {
    size_t comma = text.find(',');
    values.push_back(to_int(text.substr(0, comma).substr(0, kKernelTokenChars)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return values;
}

// The param at `path`; the action's rows are fixed at compile time, so a missing one is a fault
// in this file.
const Param& param(const Action& action, std::string_view path) {
  const Param* p = find_param(action, path);
  if (!p) std::abort();
  return *p;
}

}  // namespace

std::optional<Record> build_color_level(const Action& action, const TiXmlElement& element,
                                        Log& log) {
  const Param& channel = param(action, "channel");
  const char* text = child_text(element, channel.path, "");
  int32_t value = choice_value(channel, text);
  if (value == 0) {
    log_message(log, "parser_action_color_level: invalid color channel(%s)!\n", text);
    return std::nullopt;
  }
  Record record = new_record(action.size, action.type);
  fill_params(record, action, element);
  put_i32(record, channel.offset, value);
  return record;
}

// An unknown blend mode, or a number whose low 16 bits are 0, drops the action without a message.
std::optional<Record> build_mix_layer(const Action& action, const TiXmlElement& element, Log&) {
  const Param& method = param(action, "method");
  auto value = static_cast<uint16_t>(choice_value(method, child_text(element, method.path, "")));
  if (value == 0) return std::nullopt;
  Record record = new_record(action.size, action.type);
  fill_params(record, action, element);
  put_u16(record, method.offset, value);
  return record;
}

std::optional<Record> build_filter(const Action& action, const TiXmlElement& element, Log& log) {
  int32_t ksize = child_int(element, param(action, kKernelSidePath).path, 0);
  // A KSize of 0 would ask for a record too small for its own frame; 8192 and up would not fit
  // the size word.
  int64_t side = std::llabs(static_cast<int64_t>(ksize));
  if (side == 0 || side >= kKernelSideLimit) {
    log_message(log, "parser_action_filter: invalid filter size(%d)!\n", ksize);
    return std::nullopt;
  }
  int64_t cells = side * side;
  const Param& kernel_param = param(action, rule_param("kernel-short"));
  const char* text = child_text(element, kernel_param.path, "");
  try {
    std::vector<int32_t> kernel = read_kernel(text, cells);
    if (static_cast<int64_t>(kernel.size()) != cells) {
      log_message(log, "parser_action_filter: invalid filter kernel(%s)！", text);
      return std::nullopt;
    }
    Record record = new_record(static_cast<int32_t>(kBytesPerCell * cells), action.type);
    fill_params(record, action, element);
    for (size_t i = 0; i < kernel.size(); ++i)
      put_i32(record, kernel_param.offset + 4 * i, kernel[i]);
    return record;
  } catch (const std::bad_alloc&) {
    // Up to 2 GiB for a full kernel of KSize 8191: the action is dropped, the compile goes on.
    log_message(log, "parser_action_filter: out of memory for filter size(%d)!\n", ksize);
    return std::nullopt;
  }
}

// No record, and no message, without a context or a font name.
std::optional<Record> build_text(const Action& action, const TiXmlElement& element, Log& log) {
  const Param& context_param = param(action, "context");
  const char* context = child_text(element, context_param.path, "");
  if (*context == '\0') return std::nullopt;
  if (*child_text(element, param(action, "font_name").path, "") == '\0') return std::nullopt;

  size_t length = std::strlen(context);
  if (length > size_t(INT32_MAX) - size_t(action.size)) {
    log_message(log, "parser_action_text: context too long(%zu)!\n", length);
    return std::nullopt;
  }
  Record record = new_record(action.size + static_cast<int32_t>(length), action.type);
  // The length word, the bytes, and the 0 byte that the record's size already counts.
  put_i32(record, context_param.offset, static_cast<int32_t>(length));
  std::memcpy(record.data() + context_param.offset + 4, context, length);
  fill_params(record, action, element);
  return record;
}

}  // namespace vmx::format
