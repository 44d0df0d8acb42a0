// The JSON writer.
#include "compiler/base/json.h"

#include <charconv>
#include <cmath>

namespace vmx {
namespace {

// Length of the UTF-8 sequence at the start of `text`, or 0 when it is not well formed.
size_t utf8_sequence(std::string_view text) {
  // Reads bytes as unsigned so that the range tests below work whatever the signedness of char.
  // Callers pass only non-empty text, because byte(0) is read before any size check.
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t code;
  // 0xC0 and 0xC1 are not accepted as lead bytes because they could only start overlong two-byte
  // forms. Lead bytes from 0xF5 on are refused because they could only encode values above
  // U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, code = lead & 0x07;
  else
    return 0;
  // A sequence cut short by the end of the text is refused here, before any of its continuation
  // bytes are read.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    // Each continuation byte must have the form 10xxxxxx and adds six bits to the code. For
    // example, E5 9C BA builds ((0x05 << 6 | 0x1C) << 6) | 0x3A.
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Two-byte overlongs are already excluded by the lead range. Here E0 80 80 decodes to 0 with
  // length 3 and is refused.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return 0;  // overlong
  // For example, ED A0 80 decodes to 0xD800, a surrogate, and F4 90 80 80 decodes to 0x110000.
  // Both return 0.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

// Empty text counts as valid. Each step removes one whole well-formed sequence, and the first bad
// byte ends the scan.
bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    size_t n = utf8_sequence(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

// std::to_chars without a format gives the shortest text that reads back as the same double. 64
// characters is more than any such text needs.
std::string shortest(double number) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, result.ptr);
}

// The float overload rounds to float precision, so 0.1f prints as "0.1" and not as the longer text
// of its widened double.
std::string shortest_f32(float number) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, result.ptr);
}

// Writes bytes as they are, with no escaping. Every token goes out through here, apart from the
// line feeds that newline and end_array put.
void JsonWriter::raw(std::string_view text) {
  out_.write(text.data(), std::streamsize(text.size()));
}

// Indents by the number of open containers. end_array pops its level before calling this, so a
// closing bracket lines up with the line of its opening one.
void JsonWriter::newline() {
  out_.put('\n');
  for (size_t i = 0; i < levels_.size(); ++i) raw("  ");
}

// Runs before every key, value and container opening. A value that follows a key needs no
// separator, because key already ran this for the member. At top level nothing is written.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // The first member of a level gets no comma. A compact array separates with ", " on one line,
  // while other containers put "," and then start a new indented line.
  if (!level.empty) raw(level.compact ? ", " : ",");
  if (!level.compact) newline();
  level.empty = false;
}

// before_value must run before the push, so that the separator goes into the parent level and not
// into the new one.
JsonWriter& JsonWriter::begin_object() {
  before_value();
  raw("{");
  levels_.push_back({true, false});
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  raw("[");
  levels_.push_back({false, false});
  return *this;
}

// Compact levels never call newline, in before_value or in end_array, so the whole array stays on
// the current line.
JsonWriter& JsonWriter::begin_compact_array() {
  before_value();
  raw("[");
  levels_.push_back({false, true});
  return *this;
}

// The closing character comes from the level that is popped, not from which end method was called.
JsonWriter& JsonWriter::end_object() { return end_array(); }

// A container must be open: back() on an empty stack is not allowed. An empty container closes
// with no line break, which gives "[]". Closing the outermost container ends the document with a
// line feed.
JsonWriter& JsonWriter::end_array() {
  Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty && !level.compact) newline();
  raw(level.object ? "}" : "]");
  if (levels_.empty()) out_.put('\n');
  return *this;
}

// The name is escaped like a string value. after_key_ makes the next value skip before_value's
// separator, so the value stays on the key's line after ": ".
JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  write_string(name);
  raw(": ");
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  before_value();
  write_string(text);
  return *this;
}

// The whole quoted string is built first and written with a single raw call. The reserve is only a
// lower bound, since escapes make the output longer.
void JsonWriter::write_string(std::string_view text) {
  std::string s = "\"";
  s.reserve(text.size() + 2);
  while (!text.empty()) {
    // Printable ASCII needs no escape and no checking: taken a run at a time (a preview's image,
    // megabytes of base64, is nothing else).
    size_t plain = 0;
    while (plain < text.size()) {
      auto c = static_cast<uint8_t>(text[plain]);
      // A run stops at a control byte, DEL, any byte from 0x80 on, a quote or a backslash. Each of
      // these goes through the one-sequence path below.
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++plain;
    }
    if (plain > 0) {
      s.append(text.substr(0, plain));
      text.remove_prefix(plain);
      continue;
    }
    // A byte that starts no well-formed sequence becomes U+FFFD, and only that one byte is
    // skipped. The scan then resynchronises at the next byte, so "\xff" gives the three bytes EF
    // BF BD.
    size_t n = utf8_sequence(text);
    if (n == 0) {
      s += "\xEF\xBF\xBD";  // U+FFFD
      text.remove_prefix(1);
      continue;
    }
    char c = text[0];
    // A well-formed multi-byte sequence is copied unescaped, since JSON text is UTF-8.
    if (n > 1) {
      s.append(text.substr(0, n));
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c == '\r') {
      s += "\\r";
    } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      s += "\\u00";
      s += kHex[(c >> 4) & 0xF];
      s += kHex[c & 0xF];
    } else {
      s += c;
    }
    text.remove_prefix(n);
  }
  s += '"';
  raw(s);
}

// The unsigned overload keeps values above INT64_MAX exact. Widening them to int64_t would make
// them negative.
JsonWriter& JsonWriter::value(int64_t number) {
  before_value();
  raw(std::to_string(number));
  return *this;
}

JsonWriter& JsonWriter::value(uint64_t number) {
  before_value();
  raw(std::to_string(number));
  return *this;
}

// The non-finite cases return before before_value, because value(string_view) runs it itself.
// Running it twice would write a second separator.
JsonWriter& JsonWriter::value(double number) {
  if (std::isnan(number)) return value(std::string_view("NaN"));
  if (std::isinf(number)) return value(std::string_view(number > 0 ? "Infinity" : "-Infinity"));
  before_value();
  raw(shortest(number));
  return *this;
}

// Widening to double keeps NaN and infinities, so floats reuse the same three strings.
JsonWriter& JsonWriter::value_f32(float number) {
  if (!std::isfinite(number)) return value(double(number));
  before_value();
  raw(shortest_f32(number));
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  before_value();
  raw(flag ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  raw("null");
  return *this;
}

}  // namespace vmx
