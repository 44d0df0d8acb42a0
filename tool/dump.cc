// Text and JSON forms of a decoded frame.
#include "tool/dump.h"

#include <algorithm>

namespace vmx::tool {
namespace {

using format::Kind;
using format::Storage;

// Wraps the text in quotes and escapes quote and backslash with a backslash; control bytes and DEL
// become \xNN. Whether bytes from 0x80 up pass through is decided once for the whole string: if
// any part is not valid UTF-8, every such byte is written as \xNN, so a GBK name "\xc4\xe3" prints
// as "\xc4\xe3" rather than as raw bytes.
std::string escaped(std::string_view text) {
  std::string s = "\"";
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

// Missing entries print as "?", so {1, none, 3} gives "1,?,3"; an empty list gives an empty
// string.
std::string join(const std::vector<std::optional<int32_t>>& numbers) {
  std::string s;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i) s += ',';
    s += numbers[i] ? std::to_string(*numbers[i]) : "?";
  }
  return s;
}

// Two lowercase digits per byte, high nibble first: {0x0a, 0xff} gives "0aff".
std::string hex_bytes(std::span<const uint8_t> bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

void print_values(const std::vector<Value>& values, std::ostream& out) {
  // The widest name sets the column, and every value starts two spaces past it: with names "x" and
  // "angle" the width is 5, so "x" is followed by 6 spaces and "angle" by 2.
  size_t width = 0;
  for (const Value& v : values) width = std::max(width, v.name.size());
  for (const Value& v : values) {
    out << "  " << v.name << std::string(width + 2 - v.name.size(), ' ') << value_text(v) << '\n';
  }
}

void json_value(const Value& v, JsonWriter& json) {
  // The floating flag is tested before the kind, so a floating value is always written as a
  // number; f32 storage goes through value_f32 and is kept apart from doubles.
  if (v.floating) {
    if (v.storage == Storage::kF32)
      json.value_f32(static_cast<float>(v.number));
    else
      json.value(v.number);
    return;
  }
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
      json.begin_compact_array();
      // Undecoded entries become JSON null, so the array keeps its length and positions.
      for (const std::optional<int32_t>& n : v.numbers) {
        if (n)
          json.value(*n);
        else
          json.null();
      }
      json.end_array();
      return;
    case Kind::kChoice:
      // A choice goes out as its name when one is known and as the bare integer otherwise.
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

// The text form of json_value's cases; a known choice shows both, as "3 (name)", and floats use
// the shortest text for their storage width.
std::string value_text(const Value& v) {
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
      return v.choice.empty() ? std::to_string(v.integer)
                              : std::to_string(v.integer) + " (" + std::string(v.choice) + ")";
    default:
      return std::to_string(v.integer);
  }
}

void print_dump(const DecodedFrame& frame, std::string_view file, std::ostream& out) {
  out << file << ": " << frame.file_size << " bytes\n";
  out << "header\n";
  print_values(frame.header, out);
  // Elements and actions are numbered separately, each from 1.
  size_t number = 0;
  for (const ElementRecord& e : frame.elements) {
    out << "element " << ++number << " at " << e.offset << ", " << e.size << " bytes\n";
    print_values(e.fields, out);
  }
  number = 0;
  for (const ActionRecord& a : frame.actions) {
    out << "action " << ++number << " at " << a.offset << ", " << a.size << " bytes: ";
    if (a.action)
      out << a.action->name;
    else
      out << "unknown";
    out << " (type " << a.type << ", id " << a.id << ")";
    // Raw bytes stand in for parameters: when they are present the parameters are not listed.
    if (!a.raw.empty())
      out << ", raw " << hex_bytes(a.raw);
    else if (a.params.empty())
      out << ", no parameters";
    out << '\n';
    if (a.raw.empty()) print_values(a.params, out);
  }
  if (frame.payload)
    out << "photo at " << frame.payload->offset << ", " << frame.payload->size << " bytes\n";
  else if (frame.header_complete && frame.header_int("image_offset") == 0)
    out << "no photo\n";
}

void print_problems(const DecodedFrame& frame, std::string_view file, std::ostream& out) {
  for (const Problem& p : frame.problems)
    out << file << ":" << p.offset << ": " << severity_name(p.severity) << ": " << p.message
        << '\n';
}

// Follows print_dump's order. An unknown action's name is null; each action carries either "raw"
// or "params", never both; a missing photo is null; problems are included here instead of going to
// a separate stream.
void print_dump_json(const DecodedFrame& frame, std::string_view file, JsonWriter& json) {
  json.begin_object();
  json.key("file").value(file);
  json.key("size").value(frame.file_size);
  json.key("header");
  json_values(frame.header, json);
  json.key("elements").begin_array();
  for (const ElementRecord& e : frame.elements) {
    json.begin_object();
    json.key("offset").value(e.offset);
    json.key("size").value(e.size);
    json.key("fields");
    json_values(e.fields, json);
    json.end_object();
  }
  json.end_array();
  json.key("actions").begin_array();
  for (const ActionRecord& a : frame.actions) {
    json.begin_object();
    json.key("offset").value(a.offset);
    json.key("size").value(a.size);
    json.key("name");
    if (a.action)
      json.value(a.action->name);
    else
      json.null();
    json.key("type").value(a.type);
    json.key("id").value(a.id);
    if (!a.raw.empty())
      json.key("raw").value(hex_bytes(a.raw));
    else {
      json.key("params");
      json_values(a.params, json);
    }
    json.end_object();
  }
  json.end_array();
  json.key("photo");
  if (frame.payload) {
    json.begin_object();
    json.key("offset").value(frame.payload->offset);
    json.key("size").value(frame.payload->size);
    json.end_object();
  } else {
    json.null();
  }
  json.key("problems").begin_array();
  for (const Problem& p : frame.problems) {
    json.begin_object();
    json.key("offset").value(p.offset);
    json.key("severity").value(severity_name(p.severity));
    json.key("message").value(p.message);
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

}  // namespace vmx::tool
