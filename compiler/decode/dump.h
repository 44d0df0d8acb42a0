// What `vmftool dump` prints: a decoded frame as aligned text, or as JSON.
#pragma once

#include <ostream>
#include <string_view>

#include "compiler/base/json.h"
#include "compiler/decode/frame_decoder.h"

namespace vmx::decode {

// The header, the records and the photo's place on `out`; problems are not part of it.
void print_dump(const DecodedFrame& frame, std::string_view file, std::ostream& out);

// The same while the decoder walks the file (decode_frame with a FrameSource), one record in
// memory at a time: give it to the decoder, then call finish with the decoder's result.
class DumpPrinter final : public FrameSink {
 public:
  DumpPrinter(std::string_view file, std::ostream& out) : file_(file), out_(out) {}
  void header(const DecodedFrame& frame) override;
  void element(ElementRecord&& record, std::span<const uint8_t> raw) override;
  void action(ActionRecord&& record, std::span<const uint8_t> raw) override;
  void finish(const DecodedFrame& frame);

 private:
  std::string_view file_;
  std::ostream& out_;
  size_t elements_ = 0, actions_ = 0;
};

// The JSON form, likewise streamed.
class DumpJsonPrinter final : public FrameSink {
 public:
  DumpJsonPrinter(std::string_view file, JsonWriter& json) : file_(file), json_(json) {}
  void header(const DecodedFrame& frame) override;
  void element(ElementRecord&& record, std::span<const uint8_t> raw) override;
  void action(ActionRecord&& record, std::span<const uint8_t> raw) override;
  void finish(const DecodedFrame& frame);

 private:
  void to(int section);  // 1 elements, 2 actions, 3 after them
  std::string_view file_;
  JsonWriter& json_;
  int section_ = 0;
};

// "file:offset: severity: message", one line each.
void print_problems(const DecodedFrame& frame, std::string_view file, std::ostream& out);

// One object: file, size, header, elements, actions, photo and problems.
void print_dump_json(const DecodedFrame& frame, std::string_view file, JsonWriter& json);

// A value as the definition would write it: numbers, the shortest float text, a choice's name,
// colours as "a,b,c,d" ("?" for a number the record does not keep), lists comma-separated,
// texts in quotes with bytes outside printable ASCII and UTF-8 escaped.
std::string value_text(const Value& v);

}  // namespace vmx::decode
