// Text and JSON forms of a decoded frame.
#include "compiler/decode/dump.h"

#include <algorithm>

namespace vmx::decode {
namespace {

using format::Kind;
using format::Storage;

// Quote and backslash get a backslash in front. Control bytes and DEL always become \xNN. Bytes
// from 0x80 up are hex-escaped only when the whole text is not valid UTF-8. So a UTF-8 name prints
// as it stands, while a GBK name prints as escapes. For example, a text holding byte 0x01 prints
// as "\x01".
std::string escaped(std::string_view text) {
  std::string s = "\"";
  // This is decided once for the whole text, so one invalid sequence makes every high byte in it
  // print escaped, not only the bad ones.
  bool utf8 = is_utf8(text);
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (b < 0x20 || b == 0x7F || (b >= 0x80 && !utf8)) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", b);
      s += buffer;
    } else {
      s += c;
    }
  }
  return s + "\"";
}

// Absent numbers print as "?", so {255, absent, 0} gives "255,?,0".
std::string join(const std::vector<std::optional<int32_t>>& numbers) {
  std::string s;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i) s += ',';
    s += numbers[i] ? std::to_string(*numbers[i]) : "?";
  }
  return s;
}

// Two lowercase digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff".
std::string hex_bytes(std::span<const uint8_t> bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// Every name is padded to the longest name plus two spaces, so the values line up in one column.
// With the names "id" and "width", every value starts at column 9.
void print_values(const std::vector<Value>& values, std::ostream& out) {
  size_t width = 0;
  for (const Value& v : values) width = std::max(width, v.name.size());
  for (const Value& v : values) {
    // This cannot underflow, because width is the largest of the name sizes.
    out << "  " << v.name << std::string(width + 2 - v.name.size(), ' ') << value_text(v) << '\n';
  }
}

// A floating value is handled before its kind is looked at. F32 storage is narrowed back to float
// so that value_f32 works from the single-precision number.
void json_value(const Value& v, JsonWriter& json) {
  if (v.floating) {
    if (v.storage == Storage::kF32)
      json.value_f32(static_cast<float>(v.number));
    else
      json.value(v.number);
    return;
  }
  // These are the same kind cases as in value_text, so the text and JSON forms agree on which
  // values are lists.
  switch (v.kind) {
    case Kind::kText:
      // JSON strings are Unicode; bytes in another encoding (GBK names) go out as hex instead.
      if (is_utf8(v.text)) {
        json.value(v.text);
      } else {
        json.begin_object();
        json.key("hex").value(
            hex_bytes(std::span(reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size())));
        json.end_object();
      }
      return;
    case Kind::kColour:
    case Kind::kIntList:
    case Kind::kKernel:
    case Kind::kIdList:
      // A number the record does not keep becomes null here, as "?" does in the text form.
      json.begin_compact_array();
      for (const std::optional<int32_t>& n : v.numbers) {
        if (n)
          json.value(*n);
        else
          json.null();
      }
      json.end_array();
      return;
    // A choice with a known name is written as the name alone, while the text form gives the
    // number followed by the name.
    case Kind::kChoice:
      if (!v.choice.empty())
        json.value(v.choice);
      else
        json.value(v.integer);
      return;
    default:
      json.value(v.integer);
  }
}

void json_values(const std::vector<Value>& values, JsonWriter& json) {
  json.begin_object();
  for (const Value& v : values) {
    json.key(v.name);
    json_value(v, json);
  }
  json.end_object();
}

}  // namespace

std::string value_text(const Value& v) {
  // As in json_value, a floating value is handled before its kind, and F32 values get the shortest
  // single-precision text.
  if (v.floating)
    return v.storage == Storage::kF32 ? shortest_f32(static_cast<float>(v.number))
                                      : shortest(v.number);
  switch (v.kind) {
    case Kind::kText:
      return escaped(v.text);
    case Kind::kColour:
    case Kind::kIntList:
    case Kind::kKernel:
    case Kind::kIdList:
      return join(v.numbers);
    case Kind::kChoice:
      // For example, a choice stored as 2 with a known name shows as "2 (name)". Without a name it
      // shows as "2".
      return v.choice.empty() ? std::to_string(v.integer)
                              : std::to_string(v.integer) + " (" + std::string(v.choice) + ")";
    default:
      return std::to_string(v.integer);
  }
}

void DumpPrinter::header(const DecodedFrame& frame) {
  out_ << file_ << ": " << frame.file_size << " bytes\n";
  out_ << "header\n";
  print_values(frame.header, out_);
}

// elements_ counts calls, so the numbering starts at 1 and follows the order in which the sink
// receives records. The raw bytes are not used.
void DumpPrinter::element(ElementRecord&& e, std::span<const uint8_t>) {
  out_ << "element " << ++elements_ << " at " << e.offset << ", " << e.size << " bytes\n";
  print_values(e.fields, out_);
}

void DumpPrinter::action(ActionRecord&& a, std::span<const uint8_t>) {
  out_ << "action " << ++actions_ << " at " << a.offset << ", " << a.size << " bytes: ";
  if (a.action)
    out_ << a.action->name;
  else
    out_ << "unknown";
  out_ << " (type " << a.type << ", id " << a.id << ")";
  // A non-empty raw means the decoder did not split the record into params, because its type is
  // unknown or its size disagrees. Its bytes after the frame are then shown in hex instead of
  // values. "no parameters" appears only for a known action with no decoded params.
  if (!a.raw.empty())
    out_ << ", raw " << hex_bytes(a.raw);
  else if (a.params.empty())
    out_ << ", no parameters";
  out_ << '\n';
  if (a.raw.empty()) print_values(a.params, out_);
}

// The photo's place is printed when the decoder set a payload. "no photo" is printed only when the
// header is complete and its image offset is 0. A photo that failed its checks prints nothing.
void DumpPrinter::finish(const DecodedFrame& frame) {
  if (frame.payload)
    out_ << "photo at " << frame.payload->offset << ", " << frame.payload->size << " bytes\n";
  else if (frame.header_complete && frame.header_int("image_offset") == 0)
    out_ << "no photo\n";
}

void print_dump(const DecodedFrame& frame, std::string_view file, std::ostream& out) {
  DumpPrinter printer(file, out);
  printer.header(frame);
  // Each record is copied and then moved, because the frame is const and the printer takes records
  // by rvalue.
  for (ElementRecord e : frame.elements) printer.element(std::move(e), {});
  for (ActionRecord a : frame.actions) printer.action(std::move(a), {});
  printer.finish(frame);
}

void print_problems(const DecodedFrame& frame, std::string_view file, std::ostream& out) {
  for (const Problem& p : frame.problems)
    out << file << ":" << p.offset << ": " << severity_name(p.severity) << ": " << p.message
        << '\n';
}

// Each step closes the open array before opening the next one: 0→1 opens "elements", 1→2 closes it
// and opens "actions", and 2→3 closes that. Called with 3 straight from 0, it opens and closes
// both arrays, so a frame with no records still has two empty arrays.
void DumpJsonPrinter::to(int section) {
  for (; section_ < section; ++section_) {
    if (section_ == 1 || section_ == 2) json_.end_array();
    if (section_ == 0) json_.key("elements").begin_array();
    if (section_ == 1) json_.key("actions").begin_array();
  }
}

// The outermost object opened here is closed only by finish, so header must come first and finish
// last.
void DumpJsonPrinter::header(const DecodedFrame& frame) {
  json_.begin_object();
  // Bytes handed over in memory (the library's) have no file to name.
  if (!file_.empty()) json_.key("file").value(file_);
  json_.key("size").value(frame.file_size);
  json_.key("header");
  json_values(frame.header, json_);
}

void DumpJsonPrinter::element(ElementRecord&& e, std::span<const uint8_t>) {
  to(1);
  json_.begin_object();
  json_.key("offset").value(e.offset);
  json_.key("size").value(e.size);
  json_.key("fields");
  json_values(e.fields, json_);
  json_.end_object();
}

void DumpJsonPrinter::action(ActionRecord&& a, std::span<const uint8_t>) {
  to(2);
  json_.begin_object();
  json_.key("offset").value(a.offset);
  json_.key("size").value(a.size);
  json_.key("name");
  if (a.action)
    json_.value(a.action->name);
  else
    json_.null();
  json_.key("type").value(a.type);
  json_.key("id").value(a.id);
  // As in the text dump, a record the decoder did not split gives hex under "raw" instead of
  // "params".
  if (!a.raw.empty()) {
    json_.key("raw").value(hex_bytes(a.raw));
  } else {
    json_.key("params");
    json_values(a.params, json_);
  }
  json_.end_object();
}

void DumpJsonPrinter::finish(const DecodedFrame& frame) {
  // This closes any array still open before the top-level "photo" and "problems" keys. Unlike the
  // text dump, the JSON form carries the problems.
  to(3);
  json_.key("photo");
  if (frame.payload) {
    json_.begin_object();
    json_.key("offset").value(frame.payload->offset);
    json_.key("size").value(frame.payload->size);
    json_.end_object();
  } else {
    json_.null();
  }
  json_.key("problems").begin_array();
  for (const Problem& p : frame.problems) {
    json_.begin_object();
    json_.key("offset").value(p.offset);
    json_.key("severity").value(severity_name(p.severity));
    json_.key("message").value(p.message);
    json_.end_object();
  }
  json_.end_array();
  json_.end_object();
}

void print_dump_json(const DecodedFrame& frame, std::string_view file, JsonWriter& json) {
  DumpJsonPrinter printer(file, json);
  printer.header(frame);
  for (ElementRecord e : frame.elements) printer.element(std::move(e), {});
  for (ActionRecord a : frame.actions) printer.action(std::move(a), {});
  printer.finish(frame);
}

}  // namespace vmx::decode
