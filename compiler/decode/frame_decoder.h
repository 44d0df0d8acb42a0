// Decodes a frame file with the compiler's catalogue: the header's fields, each element record
// and each action record, every value by its row. The input is untrusted: every size word and
// offset is checked before it is followed, nothing is read outside the bytes given, and no
// allocation exceeds the input's size. What does not add up is reported with its byte offset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiler/check/diagnostics.h"
#include "compiler/format/catalogue.h"

namespace vmx::decode {

// A problem in a frame file has the levels of a finding in a definition.
using check::Severity;
using check::severity_name;

struct Problem {
  uint64_t offset;  // from the start of the file
  Severity severity;
  std::string message;
};

// One stored value, decoded by its catalogue row.
struct Value {
  std::string_view name;  // header field, element attribute or param path ("front_brush/color1")
  format::Kind kind;
  format::Storage storage;
  uint64_t offset = 0;     // of its first byte in the file
  int64_t integer = 0;     // integer storages, choices
  double number = 0;       // floating storages
  bool floating = false;   // `number` holds the value
  std::string text;        // texts: the bytes up to the first zero
  bool text_clean = true;  // no non-zero byte after the text's end inside its field
  // Colours: the four numbers in text order, nothing for one the record does not keep.
  // Kernels, number lists, id lists: the values in order.
  std::vector<std::optional<int32_t>> numbers;
  bool colour_consistent = true;  // a number stored twice holds the same byte in both places
  std::string_view choice;        // choices: the name of the value, empty when none has it
};

struct ElementRecord {
  uint64_t offset = 0;
  int32_t size = 0;
  std::vector<Value> fields;  // in catalogue order; "actions" holds the ids
};

struct ActionRecord {
  uint64_t offset = 0;
  int32_t size = 0;
  int32_t id = 0;
  int32_t type = 0;
  const format::Action* action = nullptr;  // null for a type id no action has
  std::vector<Value> params;               // overriding rows are left out: their bytes are shown
                                           // by the rows they lie over
  std::vector<uint8_t> raw;                // unknown type ids: the record after its frame, clear
};

struct Payload {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct DecodedFrame {
  uint64_t file_size = 0;
  std::vector<Value> header;     // catalogue order
  bool header_complete = false;  // not the provisional first copy with zero counts
  std::vector<ElementRecord> elements;
  std::vector<ActionRecord> actions;
  std::optional<Payload> payload;  // nothing when the header says no photo is embedded
  std::vector<Problem> problems;

  bool has_errors() const;
  // A header field's value by its catalogue name (integer fields only); 0 when absent.
  int64_t header_int(std::string_view name) const;
};

// `bytes` is the start of the file, at least up to the end of the action records when the file
// is that long (the whole file does as well); `file_size` is the length of the whole file.
DecodedFrame decode_frame(std::span<const uint8_t> bytes, uint64_t file_size);

// The bytes of a frame file where the decoder asks for them: a file on disk is read record by
// record, never held whole.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // How many leading bytes of the file may be read (the header and the records).
  virtual uint64_t size() const = 0;
  // Fills `into` from `offset`; false when those bytes cannot be read. Only called inside size().
  virtual bool read(uint64_t offset, std::span<uint8_t> into) = 0;
};

// Receives the records one at a time, in file order, as the decoder reaches them. `raw` is the
// record as the file holds it (scrambled), valid during the call.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Once the header is decoded (also when it is damaged): `frame` holds the header and the
  // problems so far.
  virtual void header(const DecodedFrame& frame) { (void)frame; }
  virtual void element(ElementRecord&& record, std::span<const uint8_t> raw) = 0;
  virtual void action(ActionRecord&& record, std::span<const uint8_t> raw) = 0;
};

// Keeps nothing: a walk that only finds the header, the photo's place and the problems.
class SkipRecords final : public FrameSink {
 public:
  void element(ElementRecord&&, std::span<const uint8_t>) override {}
  void action(ActionRecord&&, std::span<const uint8_t>) override {}
};

// Decodes as decode_frame does, but hands each record to `sink` instead of keeping it: the
// result holds the header, the photo's place and the problems, its element and action lists stay
// empty, and memory does not grow with the number of records. `header_bytes` receives the file's
// first bytes (up to 253) as read.
DecodedFrame decode_frame(FrameSource& source, uint64_t file_size, FrameSink& sink,
                          std::vector<uint8_t>* header_bytes = nullptr);

// How many leading bytes of a file decode_frame needs, from its first 253 bytes: up to the
// payload when the header names one inside the file, else the whole file.
uint64_t bytes_needed(std::span<const uint8_t> header, uint64_t file_size);

}  // namespace vmx::decode
