// A small streaming JSON writer: objects, arrays, strings, integers and floating numbers, written
// in order with two-space indentation. Callers pair every begin with its end.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vmx {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The name of the next member; only inside an object.
  JsonWriter& key(std::string_view name);

  // Bytes that are not UTF-8 become U+FFFD, so the output is always valid JSON text.
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(int64_t number);
  JsonWriter& value(int32_t number) { return value(int64_t(number)); }
  JsonWriter& value(uint32_t number) { return value(int64_t(number)); }
  JsonWriter& value(uint64_t number);
  // The shortest text that reads back as this double. Non-finite numbers, which JSON cannot
  // write as numbers, become the strings "NaN", "Infinity" and "-Infinity".
  JsonWriter& value(double number);
  // The shortest text that reads back as this float (0.1f prints as 0.1).
  JsonWriter& value_f32(float number);
  JsonWriter& value(bool flag);
  JsonWriter& null();

  // Members and elements are written on their own lines unless the container is compact:
  // a compact array keeps its numbers on one line (kernels, colours).
  JsonWriter& begin_compact_array();

 private:
  struct Level {
    bool object;
    bool compact;
    bool empty = true;
  };
  void before_value();
  void newline();
  void raw(std::string_view text);
  void write_string(std::string_view text);

  std::ostream& out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_utf8(std::string_view text);

// The shortest decimal text that reads back as the value (std::to_chars).
std::string shortest(double number);
std::string shortest_f32(float number);

}  // namespace vmx
