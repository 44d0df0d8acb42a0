// The catalogue of the frame format: the header's fields, the element record's fields, and one row
// per action with the rows of its parameters. It is the one place that names a field, an offset,
// a width or a type id; the encoder (format/build.h, records/), the decoder and the schema all
// read these tables.
//
// Adding a parameter to an action is one row in that action's table in format/actions.cc: the
// engine stores every int, float, colour, number list and fixed text from its row alone. Only the
// kinds a row cannot say (a kernel, a counted text, a named choice) need the action's builder.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "compiler/base/bytes.h"
#include "compiler/format/format_rules.h"

class TiXmlElement;

namespace vmx {

class Log;

namespace format {

// ---------------------------------------------------------------------------------------------
// Value kinds and storage

// What a value is, as the definition writes it.
enum class Kind : uint8_t {
  kInt,      // decimal integer, read with child_int
  kFloat,    // decimal number, read with child_float
  kColour,   // "a,b,c,d": four integers, each stored as its low 8 bits
  kText,     // bytes, stored as they are
  kIntList,  // comma-separated integers
  kKernel,   // comma-separated integers, one per kernel cell
  kChoice,   // a name from the param's choices, or a number
  kIdList,   // comma-separated nonzero action ids (an element's "actions")
};

// How a value is stored. Every multi-byte value is little-endian; nothing is aligned.
enum class Storage : uint8_t {
  kBytes,        // fixed bytes (the header's magic)
  kU8,           // low 8 bits, never clamped
  kU16,          // low 16 bits
  kI32,          // two's complement
  kF32,          // nearest single precision
  kF64,          // double
  kColour,       // 4 bytes, placed by the param's colour rule
  kText,         // `bytes` bytes: the text cut to fit, the rest 0, no terminator of its own
  kCountedText,  // int32 byte length, the bytes, then a 0 byte; the record grows with the text
  kI32List,      // `bytes` / 4 int32 words
  kKernel,       // one int32 per cell; the record is 32 bytes per cell
};

// Bytes a fixed-width storage takes; 0 for those whose width the param or the record decides.
constexpr uint16_t storage_width(Storage s) {
  switch (s) {
    case Storage::kU8:
      return 1;
    case Storage::kU16:
      return 2;
    case Storage::kI32:
    case Storage::kF32:
    case Storage::kColour:
      return 4;
    case Storage::kF64:
      return 8;
    default:
      return 0;
  }
}

constexpr bool is_floating(Storage s) { return s == Storage::kF32 || s == Storage::kF64; }

// The values a numeric storage can hold; what lies outside wraps (integers) or rounds (floats).
struct Range {
  double min;
  double max;
};
constexpr Range storage_range(Storage s) {
  switch (s) {
    case Storage::kU8:
    case Storage::kColour:
      return {0, 255};
    case Storage::kU16:
      return {0, 65535};
    case Storage::kF32:
      return {-double(std::numeric_limits<float>::max()),
              double(std::numeric_limits<float>::max())};
    case Storage::kF64:
      return {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    default:
      return {double(INT32_MIN), double(INT32_MAX)};
  }
}

std::string_view kind_name(Kind kind);           // "int", "float", "colour", ...
std::string_view storage_name(Storage storage);  // "u8", "i32", "text", ...

// ---------------------------------------------------------------------------------------------
// The header: 253 bytes at the start of every frame file, plain (never scrambled).

inline constexpr uint16_t kHeaderSize = 253;
inline constexpr uint8_t kScrambleMask = vmx::kScrambleMask;

enum class Source : uint8_t {
  kFixed,       // the same in every file
  kDefinition,  // read from a child element of <header>
  kCompiler,    // a count, offset or size the compiler works out while writing
  kReserved,    // always 0
};

struct HeaderField {
  std::string_view name;
  uint16_t offset;
  uint16_t width;
  Storage storage;  // kBytes, kI32, or kText (at most width - 1 bytes, the rest 0)
  Source source;
  const char* child = nullptr;      // kDefinition: the child of <header> it is read from
  int32_t value = 0;                // kFixed int32: the value; kDefinition int32: the default
  std::string_view fixed_text;      // kFixed bytes
  std::optional<int32_t> required;  // the only value the compiler accepts (a version of 1)
};

constexpr HeaderField header_row(std::string_view name, uint16_t offset, uint16_t width,
                                 Storage storage, Source source) {
  HeaderField r{};
  r.name = name;
  r.offset = offset;
  r.width = width;
  r.storage = storage;
  r.source = source;
  return r;
}
constexpr HeaderField fixed_field(std::string_view name, uint16_t offset, uint16_t width,
                                  Storage storage, int32_t value, std::string_view text = {}) {
  HeaderField r = header_row(name, offset, width, storage, Source::kFixed);
  r.value = value;
  r.fixed_text = text;
  return r;
}
constexpr HeaderField child_field(std::string_view name, uint16_t offset, uint16_t width,
                                  Storage storage, const char* child, int32_t dflt = 0,
                                  std::optional<int32_t> required = std::nullopt) {
  HeaderField r = header_row(name, offset, width, storage, Source::kDefinition);
  r.child = child;
  r.value = dflt;
  r.required = required;
  return r;
}
constexpr HeaderField compiler_field(std::string_view name, uint16_t offset,
                                     Source source = Source::kCompiler) {
  return header_row(name, offset, 4, Storage::kI32, source);
}

// clang-format off
inline constexpr HeaderField kHeaderFields[] = {
  //           name               offset width storage          value / child   default required
  fixed_field("magic",             0,    5,   Storage::kBytes, 0,              "vimox"),
  fixed_field("header_size",       5,    4,   Storage::kI32,   kHeaderSize),
  child_field("version",           9,    4,   Storage::kI32,   "version",      0,
              int32_t(rule_limit("bad-version", "required"))),
  compiler_field("element_count",  13),
  compiler_field("elements_offset", 17),
  compiler_field("action_count",   21),
  compiler_field("actions_offset", 25),
  child_field("image_width",      29,    4,   Storage::kI32,   "image_width"),
  child_field("image_height",     33,    4,   Storage::kI32,   "image_height"),
  compiler_field("image_offset",   37),
  compiler_field("image_size",     41),
  child_field("frame_count",      45,    4,   Storage::kI32,   "frame_count",  1),
  compiler_field("reserved",       49, Source::kReserved),
  child_field("name",             53,  100,   Storage::kText,  "name"),
  child_field("author",          153,   50,   Storage::kText,  "author"),
  child_field("email",           203,   50,   Storage::kText,  "email"),
};
// clang-format on

constexpr bool tiles(std::span<const HeaderField> fields, uint16_t size) {
  uint16_t next = 0;
  for (const HeaderField& f : fields) {
    if (f.offset != next) return false;
    if (f.storage == Storage::kI32 && f.width != 4) return false;
    next = uint16_t(f.offset + f.width);
  }
  return next == size;
}
static_assert(tiles(kHeaderFields, kHeaderSize), "header fields must tile its 253 bytes in order");

// The header field of that name; naming one that does not exist fails to compile where the
// result is constexpr.
constexpr const HeaderField& header_field(std::string_view name) {
  for (const HeaderField& f : kHeaderFields)
    if (f.name == name) return f;
  throw "no such header field";
}

// ---------------------------------------------------------------------------------------------
// Element records: a 40-byte base, then one int32 per action id and a closing 0. The size word
// at 0 stays plain; the rest is scrambled.

// The limits are the rule book's (format/format_rules.h): a frame holds 1 to 100 element records, ids
// after the 200th are ignored, longer id tokens are read from their first 49 characters.
inline constexpr size_t kMaxElements = size_t(rule_limit("element-count", "max"));
inline constexpr size_t kElementBase = 40;  // size word, the fields below, the closing 0 id
inline constexpr size_t kMaxActionIds = size_t(rule_limit("too-many-ids", "max"));
inline constexpr size_t kIdTokenChars = size_t(rule_limit("long-id-token", "chars"));

enum class Axis : uint8_t { kNone, kX, kY };  // which of the maker's scales multiplies a field

struct ElementField {
  std::string_view name;  // the attribute of <element> it is read from (a literal: .data() ends
                          // in a 0 byte)
  uint16_t offset;
  Kind kind;         // kInt, or kIdList for "actions"
  Storage storage;   // kI32, or kI32List for "actions"
  int32_t dflt = 0;  // the reader's default
  Axis scale = Axis::kNone;
  bool non_zero = false;  // zero drops the element, with a message
};

constexpr ElementField element_int(std::string_view name, uint16_t offset, int32_t dflt,
                                   Axis scale = Axis::kNone, bool non_zero = false) {
  ElementField r{};
  r.name = name;
  r.offset = offset;
  r.kind = Kind::kInt;
  r.storage = Storage::kI32;
  r.dflt = dflt;
  r.scale = scale;
  r.non_zero = non_zero;
  return r;
}

// clang-format off
inline constexpr ElementField kElementFields[] = {
  //          name           offset default scale     non_zero
  element_int("photo_index",  4,    -1),
  element_int("frame_index",  8,     0),
  element_int("frame_delay", 12,     0),
  element_int("first_op",    16,     0),
  element_int("left",        20,     0,     Axis::kX),
  element_int("top",         24,     0,     Axis::kY),
  element_int("width",       28,     0,     Axis::kX, true),
  element_int("height",      32,     0,     Axis::kY, true),
  {"actions",               36, Kind::kIdList, Storage::kI32List, 0, Axis::kNone, false},
};
// clang-format on

constexpr const ElementField& element_field(std::string_view name) {
  for (const ElementField& f : kElementFields)
    if (f.name == name) return f;
  throw "no such element field";
}

// ---------------------------------------------------------------------------------------------
// Action records: a 12-byte frame, then the parameters. The size word stays plain; the rest is
// scrambled. Records follow one another in the order of the "action" elements.

inline constexpr uint16_t kRecordSizeOffset = 0;  // int32, the record's whole length
inline constexpr uint16_t kActionIdOffset = 4;    // int32, the "id" attribute
inline constexpr uint16_t kActionTypeOffset = 8;  // int32, the action's type id
inline constexpr uint16_t kActionFrameSize = 12;

enum class Family : uint8_t { kTone, kFilter, kStylise, kDrawing };
std::string_view family_name(Family family);  // "tone", "filter", "stylise", "drawing"

enum class Where : uint8_t {
  kChild,      // a child element of <action> (nested children joined by '/')
  kAttribute,  // an attribute of <action>
};

// One name a kChoice param accepts, compared without regard to ASCII case, and its stored value.
struct Choice {
  std::string_view name;
  int32_t value;
};

// How the four numbers of a colour text are placed: stored byte i takes number order[i], and
// numbers the text lacks are the presets.
struct ColourRule {
  std::array<int32_t, 4> presets;
  std::array<uint8_t, 4> order;
};

struct Param {
  // The child path below <action> ("front_brush/color1"), or the attribute's name; it also names
  // the param. Below a nested child that is missing, the param's bytes stay 0, default included.
  const char* path;
  Where where;
  Kind kind;
  Storage storage;
  uint16_t offset;
  uint16_t bytes;   // width in the smallest record (one kernel cell; an empty counted text)
  double dflt = 0;  // kInt and kFloat: the reader's default
  // kColour, kText, kIntList: the text read when there is none. An empty default makes the
  // param an override: when its text is empty too, the engine leaves its bytes to the rows before.
  const char* dflt_text = "";
  ColourRule colour = {};
  std::span<const Choice> choices = {};
  bool numbers_allowed = false;  // kChoice: text that begins with a digit is read as a number
  bool required = false;         // a missing or unusable value drops the whole action
};

// An override (a colour or number list with an empty default) lies over rows before it and
// replaces them when its text is not empty; nothing else may share a byte. A reader of a record
// shows those bytes by the rows beneath; the override is only another way of writing them.
constexpr bool is_override(const Param& p) {
  return (p.kind == Kind::kColour || p.kind == Kind::kIntList) && p.dflt_text[0] == '\0';
}

struct Action;

// Reads an "action" element's params and returns the record (size and type id written, action id
// 0), or nothing when the action is refused. Only for actions with a param that a row alone
// cannot store; the engine builds the others.
using Builder = std::optional<Record> (*)(const Action& action, const TiXmlElement& element,
                                          Log& log);

enum class SizeRule : uint8_t {
  kFixed,
  kPerKernelCell,  // 32 bytes per kernel cell: "size" is that of a 1 × 1 kernel
  kPlusText,       // "size" plus the byte length of the counted text
};

struct Action {
  std::string_view name;  // as the "name" attribute gives it, compared without regard to case
  int32_t type;           // the type id at offset 8
  Family family;
  int32_t size;  // the record's size (the smallest, when the size rule adds to it)
  SizeRule size_rule;
  std::span<const Param> params;  // in the order the engine stores them
  Builder build = nullptr;        // null: the engine builds the record from the params alone
};

// How many actions there are: the one place the number is written (actions.cc holds its table to
// it; the tests read it).
inline constexpr size_t kActionCount = 59;

// The kActionCount actions, in the order the dispatcher compares names (each name and type id
// distinct).
std::span<const Action> actions();

// The action of that name, ignoring the case of ASCII letters; null when there is none.
const Action* find_action(std::string_view name);

// The param of an action at that path; null when there is none.
const Param* find_param(const Action& action, std::string_view path);

}  // namespace format
}  // namespace vmx
