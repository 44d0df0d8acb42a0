// The definition reference in Markdown. Every fact about a field (its name, kind, storage,
// default, range, choices, what drops it) comes from its catalogue row or the compiler's own
// constants; only the prose around them is written here. A row added, renamed or retyped shows in
// the reference at the next build, and the staleness test then asks for the checked-in copy.
#include "tool/reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/base/json.h"
#include "compiler/base/result_codes.h"
#include "compiler/check/checker.h"
#include "compiler/format/builders.h"
#include "compiler/format/catalogue.h"
#include "compiler/format/format_rules.h"
#include "compiler/format/words.h"
#include "render/render_rules.h"

namespace vmx::tool {
namespace {

using format::Action;
using format::Kind;
using format::Param;
using format::Storage;

constexpr std::string_view kExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<frame>
  <header>
    <version>1</version>
    <image_width>64</image_width>
    <image_height>48</image_height>
    <frame_count>1</frame_count>
    <name>Sample frame</name>
    <author>Example Studio</author>
    <email>frames@example.com</email>
  </header>
  <elements>
    <element left="4" top="4" width="56" height="40" photo_index="0" actions="1,2,3,5"/>
    <element left="0" top="0" width="64" height="48" frame_index="0" actions="4,6,7"/>
  </elements>
  <actions>
    <action name="gaussian_blur" id="1"><radius>2.5</radius></action>
    <action name="rgb" id="2"><red>20</red><green>5</green><blue>-10</blue></action>
    <action name="auto_contrast" id="3"/>
    <action name="round" id="4"><radius>8</radius></action>
    <action name="color_level" id="5"><channel>rgb</channel><high>230</high></action>
    <action name="pcl_blinds" id="6" color="255,40,40,40"><width>12</width></action>
    <action name="text" id="7">
      <font_name>WenQuanYi Micro Hei</font_name>
      <context>Hello</context>
      <front_brush><color1>255,255,255,255</color1></front_brush>
    </action>
  </actions>
</frame>
)";

// What the example's misspelt variant changes, to show a warning that vmxmk itself never gives.
constexpr std::string_view kRightSpelling = "<radius>2.5</radius>";
constexpr std::string_view kWrongSpelling = "<raduis>2.5</raduis>";

[[noreturn]] void stale_prose(std::string_view what) {
  std::fprintf(stderr, "vmftool: the reference's text names %.*s, which the catalogue lacks\n",
               int(what.size()), what.data());
  std::abort();
}

// The prose names a few actions and params; looking them up stops the reference from describing
// a name that is gone.
const Action& action_named(std::string_view name) {
  const Action* a = format::find_action(name);
  if (!a || a->name != name) stale_prose(name);
  return *a;
}

std::string_view param_named(const Action& action, std::string_view path) {
  const Param* p = format::find_param(action, path);
  if (!p) stale_prose(path);
  return p->path;
}

std::string code(std::string_view text) { return "`" + std::string(text) + "`"; }

// A row's words for a table cell: "**Label** 标签: description; 说明".
std::string words_cell(const format::Words* w) {
  if (!w) return "";
  return "**" + std::string(w->en_label) + "** " + std::string(w->zh_label) + ": " +
         std::string(w->en_note) + "; " + std::string(w->zh_note);
}
const format::Words* words_of(std::string_view prefix, std::string_view name) {
  return format::find_words(std::string(prefix) + std::string(name));
}
std::string tag(std::string_view name) { return "`<" + std::string(name) + ">`"; }
std::string integer(double v) { return std::to_string(int64_t(v)); }
std::string num(size_t v) { return std::to_string(v); }

// "a", "a and b", "a, b and c" (or "a or b").
std::string listing(const std::vector<std::string>& items, std::string_view last = " and ") {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += i + 1 == items.size() ? std::string(last) : ", ";
    s += items[i];
  }
  return s;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) s += (i ? std::string(separator) : "") + items[i];
  return s;
}

// The GitHub anchor of a heading that is one code span.
std::string anchor(std::string_view name) { return "#" + std::string(name); }

// ---- values ------------------------------------------------------------------------------

// The values an integer read into this storage can take, and what happens to the others.
std::string int_values(Storage s) {
  if (format::is_floating(s)) s = Storage::kI32;  // the integer reader's range
  format::Range r = format::storage_range(s);
  std::string text = integer(r.min) + " to " + integer(r.max);
  if (s != Storage::kI32) text += " (low " + num(8 * format::storage_width(s)) + " bits kept)";
  return text;
}

std::string float_values(Storage s) {
  format::Range r = format::storage_range(s);
  return "±" + (s == Storage::kF32 ? shortest_f32(float(r.max)) : shortest(r.max));
}

std::string quoted_default(const char* text) {
  return *text ? code("\"" + std::string(text) + "\"") : "none";
}

std::string default_text(const Param& p) {
  switch (p.kind) {
    case Kind::kInt:
      return integer(p.dflt);
    case Kind::kFloat:
      // The float reader's default passes through single precision.
      return shortest_f32(float(p.dflt));
    default:
      return quoted_default(p.dflt_text);
  }
}

std::string values_text(const Param& p) {
  switch (p.kind) {
    case Kind::kInt:
      return int_values(p.storage);
    case Kind::kFloat:
      return float_values(p.storage);
    case Kind::kColour:
      return "four numbers, 0 to 255 each";
    case Kind::kText:
      return p.storage == Storage::kText ? "up to " + num(p.bytes) + " bytes" : "any length";
    case Kind::kIntList:
      return num(p.bytes / 4) + " integers";
    case Kind::kKernel:
      return "one integer per cell";
    case Kind::kChoice:
      return p.numbers_allowed ? "a name listed below, or a number" : "a name listed below";
    case Kind::kIdList:
      break;
  }
  return "";
}

std::string stored_text(const Param& p) {
  std::string at = " at " + num(p.offset);
  switch (p.storage) {
    case Storage::kText:
      return num(p.bytes) + " bytes" + at;
    case Storage::kCountedText:
      return "length, bytes, 0" + at;
    case Storage::kI32List:
      return num(p.bytes / 4) + " × i32" + at;
    case Storage::kKernel:
      return "i32 per cell from " + num(p.offset);
    case Storage::kColour:
      return "4 bytes" + at;
    default:
      return std::string(format::storage_name(p.storage)) + at;
  }
}

// The rows an override lies over, which it replaces when given.
std::vector<const Param*> overlaid(const Action& a, const Param& over) {
  std::vector<const Param*> rows;
  for (const Param& p : a.params)
    if (&p != &over && !format::is_override(p) && p.offset >= over.offset &&
        p.offset + p.bytes <= over.offset + over.bytes)
      rows.push_back(&p);
  return rows;
}

// Where a colour's four numbers go, by the param's colour rule.
std::string placement(const Action& a, const Param& p) {
  const auto& order = p.colour.order;
  bool reversed = true;
  for (size_t i = 0; i < 4; ++i) reversed = reversed && order[i] == 3 - i;
  std::string text;
  if (reversed) {
    text =
        "stored in reverse order: as a little-endian word, the first number is the high byte "
        "(`255,16,32,64` is 0xFF102040)";
  } else {
    std::vector<std::string> numbers;
    for (uint8_t n : order) numbers.push_back(num(n + 1u));
    text = "bytes " + num(p.offset) + " to " + num(p.offset + 3u) + " hold numbers " +
           joined(numbers, ", ");
    for (uint8_t n = 0; n < 4; ++n)
      if (std::find(order.begin(), order.end(), n) == order.end())
        text += "; number " + num(n + 1u) + " is not stored";
  }
  // Single-byte rows beneath a colour name its numbers.
  std::vector<std::string> names(4);
  for (size_t i = 0; i < 4; ++i)
    for (const Param* row : overlaid(a, p))
      if (row->offset == p.offset + i && row->bytes == 1) names[order[i]] = code(row->path);
  if (std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }))
    text += "; the numbers are " + listing(names);
  std::vector<std::string> presets;
  for (int32_t v : p.colour.presets) presets.push_back(std::to_string(v));
  text += "; numbers not given are " + joined(presets, ",");
  return text;
}

bool has_kernel(const Action& a) {
  return std::any_of(a.params.begin(), a.params.end(),
                     [](const Param& p) { return p.kind == Kind::kKernel; });
}

std::string notes(const Action& a, const Param& p) {
  std::vector<std::string> n;
  if (p.kind == Kind::kInt && format::is_floating(p.storage))
    n.push_back("read as an integer (\"2.7\" is 2), stored as " +
                std::string(format::storage_name(p.storage)));
  if (p.kind == Kind::kColour) n.push_back(placement(a, p));
  if (format::is_override(p)) {
    std::vector<std::string> names;
    for (const Param* row : overlaid(a, p)) names.push_back(code(row->path));
    n.push_back("when given and not empty, replaces " + listing(names));
  }
  if (p.kind == Kind::kInt && has_kernel(a) && std::string_view(p.path) == format::kKernelSidePath)
    n.push_back("the side of the square kernel: its absolute value must be 1 to " +
                std::to_string(format::kKernelSideLimit - 1) + ", else the action is dropped");
  switch (p.kind) {
    case Kind::kText:
      n.push_back(p.storage == Storage::kText ? "longer text is cut, with no 0 byte of its own"
                                              : "the record grows by its length");
      if (p.required) n.push_back("required: missing or empty, the action is dropped");
      break;
    case Kind::kKernel:
      n.push_back("side × side numbers separated by commas; an empty one is 0");
      if (p.required) n.push_back("required: fewer numbers than cells drops the action");
      break;
    case Kind::kChoice:
      if (p.required)
        n.push_back(
            "required: a name not listed, or a number whose stored value is 0, drops "
            "the action");
      break;
    default:
      if (p.required && !(has_kernel(a) && std::string_view(p.path) == format::kKernelSidePath))
        n.push_back("required: a missing or unusable value drops the action");
  }
  return joined(n, "; ");
}

// ---- sections ----------------------------------------------------------------------------

void intro(std::ostream& out) {
  const Action& nosie = action_named("nosie");
  const Action& balance = action_named("color_balance");
  const Action& text = action_named("text");
  out << "# Frame definition reference\n"
         "\n"
         "<!-- Generated by `vmftool schema --markdown` from the tables vmxmk compiles with. "
         "Do not edit: change the catalogue or the writer, then run "
         "`cmake --build build --target update_definition_reference`. -->\n"
         "\n"
         "A frame definition is an XML file that `vmxmk` compiles, together with a photo, into a "
         "frame file (`.vmf`). Its root element (any name; `<frame>` by custom) has three "
         "children: `<header>` describes the frame, `<elements>` places its rectangles, and "
         "`<actions>` lists the effects the rectangles apply.\n"
         "\n"
         "This reference is generated from the same tables `vmxmk` compiles with, so it says "
         "what `vmxmk` does; `vmftool schema` prints the same facts as JSON, and "
         "`vmftool check` tells what `vmxmk` will make of a definition.\n"
         "\n"
         "Names are matched exactly, case included, except action names. Some are spelt as "
         "frame definitions have always spelt them, and only that spelling is recognised: the "
         "action "
      << code(nosie.name) << ", " << code(param_named(balance, "cyna_red")) << " of "
      << code(balance.name) << " and " << code(param_named(text, "postion")) << " of "
      << code(text.name)
      << ".\n"
         "\n"
         "- [A small definition](#a-small-definition)\n"
         "- [Values](#values)\n"
         "- [Header](#header)\n"
         "- [Elements](#elements)\n"
         "- [Actions](#actions)\n"
         "- [Rules](#rules)\n"
         "\n"
         "Each header child, element attribute, action and parameter is named in English and "
         "in Chinese, with a line on what it does; the designer shows the same words.\n";
}

void print_check(std::ostream& out, std::string_view definition) {
  check::CheckResult result = check::check_definition(definition);
  out << "    $ vmftool check frame.xml\n";
  for (const check::Diagnostic& d : result.diagnostics.list())
    out << "    " << check::format_diagnostic("frame.xml", d) << '\n';
  check::Diagnostic code = {check::Severity::kNote, 0, 0, "result", "",
                            check::result_text(result.result_code)};
  out << "    " << check::format_diagnostic("frame.xml", code) << '\n';
}

void example(std::ostream& out) {
  out << "\n## A small definition\n"
         "\n"
         "Two rectangles: the photo's area, blurred, toned and levelled, and the whole frame "
         "with rounded corners, blinds and a line of text.\n"
         "\n"
         "```xml\n"
      << kExample
      << "```\n"
         "\n"
         "Each `<element>` names the actions it applies by their `id`, in order. Check a "
         "definition before compiling it, then compile it with a photo:\n"
         "\n";
  print_check(out, kExample);
  out << "    $ vmxmk -if frame.xml -ii photo.jpg -o frame.vmf\n"
         "\n"
         "`vmxmk` passes over what it does not know without a word; `vmftool check` names it. "
         "With "
      << code(kWrongSpelling) << " for " << code(kRightSpelling) << ":\n\n";
  std::string misspelt(kExample);
  size_t at = misspelt.find(kRightSpelling);
  if (at == std::string::npos) stale_prose(kRightSpelling);
  misspelt.replace(at, kRightSpelling.size(), kWrongSpelling);
  print_check(out, misspelt);
  out << "\n`vmftool check` exits with 1 when `vmxmk` would fail or skip an element or an "
         "action, and with 0 when there are only warnings; the tag in brackets is the rule "
         "(see [Rules](#rules)).\n";
}

void values(std::ostream& out) {
  out << "\n## Values\n"
         "\n"
         "Every value is text, read by the kind of its field:\n"
         "\n"
         "| Kind | Written as |\n"
         "|---|---|\n";
  // One line per kind the catalogue uses, so a new kind without a line fails to compile
  // (-Wswitch) rather than going unexplained.
  for (Kind k : {Kind::kInt, Kind::kFloat, Kind::kColour, Kind::kText, Kind::kIntList,
                 Kind::kKernel, Kind::kChoice, Kind::kIdList}) {
    out << "| " << format::kind_name(k) << " | ";
    switch (k) {
      case Kind::kInt:
        out << "A decimal integer: white space, an optional sign, digits. Reading stops at the "
               "first other character (`2.9` is 2, `12px` is 12); text without digits is 0. "
               "Values wrap around at 32 bits, and a narrower field keeps the low bits (300 in "
               "a u8 field is 44).";
        break;
      case Kind::kFloat:
        out << "A decimal number: white space, an optional sign, digits with an optional "
               "fraction, an optional exponent after `e`, `E`, `d` or `D` (`1.5`, `-2e3`, "
               "`1d-2`). Reading stops at the first other character; text without digits, "
               "`inf`, `nan` and hexadecimal read as 0 (`0x10` is 0). An f32 field keeps the "
               "nearest single-precision value.";
        break;
      case Kind::kColour:
        out << "Four integers separated by commas, see [Colours](#colours).";
        break;
      case Kind::kText:
        out << "Bytes, as the XML gives them (entities decoded), not characters: a field "
               "limited to N bytes may cut a UTF-8 character.";
        break;
      case Kind::kIntList:
        out << "Integers separated by commas, read as the numbers of a colour; numbers not "
               "given are 0.";
        break;
      case Kind::kKernel:
        out << "Integers separated by commas, one per kernel cell; each is read as an int up "
               "to its comma.";
        break;
      case Kind::kChoice:
        out << "One of the names listed with the parameter, ASCII case ignored; or, where "
               "numbers are allowed, text that begins with a digit, read as an int.";
        break;
      case Kind::kIdList:
        out << "Action ids separated by commas, see [Elements](#elements).";
        break;
    }
    out << " |\n";
  }
  out << "\n"
         "\"Stored as\" names the field in the record: `u8`, `u16` and `i32` integers, `f32` "
         "and `f64` floating numbers, all little-endian, at that byte offset.\n"
         "\n"
         "### Colours\n"
         "\n"
         "A colour is four decimal integers separated by commas, such as `255,0,0,0`. Each "
         "number may follow white space and carry a sign; each comma must follow its number "
         "directly. Reading stops at the first thing that does not fit, and the numbers not "
         "read keep the parameter's presets. Each number is stored as its low 8 bits (256 is "
         "0, -1 is 255), one byte each; where the four bytes go is given with each colour "
         "parameter.\n";
}

void header(std::ostream& out) {
  out << "\n## Header\n"
         "\n"
         "`<header>` describes the frame. Each value is the text of a child element; a child "
         "that is missing or has no text gives the default. Without `<header>`, `vmxmk` stops "
         "with result code "
      << int(kNoHeader)
      << ".\n"
         "\n"
         "| Child | Meaning | Kind | Default | Values | Notes |\n"
         "|---|---|---|---|---|---|\n";
  for (const format::HeaderField& f : format::kHeaderFields) {
    if (f.source != format::Source::kDefinition) continue;
    out << "| " << code(f.child) << " | " << words_cell(words_of("header:", f.name)) << " | ";
    if (f.storage == Storage::kText) {
      out << format::kind_name(Kind::kText) << " | empty | up to " << f.width - 1
          << " bytes | longer text is cut at " << f.width - 1 << " bytes |\n";
    } else {
      out << format::kind_name(Kind::kInt) << " | " << f.value << " | ";
      if (f.required)
        out << "must be " << *f.required << " | anything else stops `vmxmk` with result code "
            << int(kBadVersion) << " |\n";
      else
        out << int_values(f.storage) << " | |\n";
    }
  }
  out << "\nIn the frame file the header is its first " << format::kHeaderSize
      << " bytes, not scrambled:\n"
         "\n"
         "| Offset | Bytes | Field | Content |\n"
         "|---|---|---|---|\n";
  for (const format::HeaderField& f : format::kHeaderFields) {
    out << "| " << f.offset << " | " << f.width << " | " << code(f.name) << " | ";
    switch (f.source) {
      case format::Source::kFixed:
        if (f.storage == Storage::kBytes)
          out << "the bytes " << code(f.fixed_text);
        else
          out << format::storage_name(f.storage) << ' ' << f.value;
        break;
      case format::Source::kDefinition:
        out << format::storage_name(f.storage) << " from " << tag(f.child);
        if (f.storage == Storage::kText) out << ", the rest 0";
        break;
      case format::Source::kCompiler:
        out << format::storage_name(f.storage) << ", worked out by `vmxmk`";
        break;
      case format::Source::kReserved:
        out << format::storage_name(f.storage) << " 0";
        break;
    }
    out << " |\n";
  }
}

void elements(std::ostream& out) {
  const format::ElementField& ids = format::element_field("actions");
  out << "\n## Elements\n"
         "\n"
         "`<elements>` holds the `<element>`s, one rectangle of the frame each. Their values "
         "are attributes of `<element>` (child elements are ignored): a missing attribute "
         "gives the default, an empty one reads as 0.\n"
         "\n"
         "| Attribute | Meaning | Kind | Default | Values | Notes |\n"
         "|---|---|---|---|---|---|\n";
  for (const format::ElementField& f : format::kElementFields) {
    out << "| " << code(f.name) << " | " << words_cell(words_of("element:", f.name)) << " | "
        << format::kind_name(f.kind) << " | ";
    if (f.kind == Kind::kIdList) {
      out << "empty | up to " << format::kMaxActionIds << " ids | the actions applied, in "
          << "order |\n";
      continue;
    }
    out << f.dflt << " | " << int_values(f.storage) << " | " << format::storage_name(f.storage)
        << " at " << f.offset;
    if (f.non_zero) out << "; 0 drops the element";
    out << " |\n";
  }
  out << "\nThe preview (`vmftool render`, thumbnails, the designer) reads the first four as "
         "follows; the editor that applies frame files may read them otherwise.\n"
         "\n"
         "- `photo_index` 0 or more: the element's rectangle is taken from the photo; negative: "
         "from the picture the elements before it made.\n"
         "- `frame_index`: the frame (from 0) the element is drawn in; negative: every frame. "
         "Frames run to the header's `frame_count`.\n"
         "- `frame_delay`: milliseconds its frame is shown; a frame shows for the largest delay "
         "of its elements, 100 ms when none gives one.\n"
         "- `first_op`: how many of the element's actions are skipped from the front.\n";
  std::vector<std::string> non_zero;
  for (const format::ElementField& f : format::kElementFields)
    if (f.non_zero) non_zero.push_back(code(f.name));
  out << "\n"
         "- An element whose "
      << listing(non_zero, " or ") << " is 0 (or missing) is dropped, with a message. 1 to "
      << format::kMaxElements << " elements must remain; otherwise `vmxmk` stops with result code "
      << int(kBadElements)
      << ", as it does without `<elements>`.\n"
         "- "
      << code(ids.name)
      << " lists action ids separated by commas (`1,2,3`), each the `id` of an `<action>`. "
         "Ids after the "
      << format::kMaxActionIds << "th are ignored; an id longer than " << format::kIdTokenChars
      << " characters is read from its first " << format::kIdTokenChars
      << "; an id that reads as 0 (empty, `0`, a word) ends the list, and the ids before it are "
         "kept. An id that no action has is stored all the same; `vmftool check` warns of it.\n"
         "- In the frame file an element's record is "
      << format::kElementBase << " bytes plus 4 per id: the size word, the fields at the "
      << "offsets above, the ids from " << ids.offset
      << " on, and a closing 0. All but the size word are scrambled (each byte XOR "
      << int(format::kScrambleMask) << ").\n";
}

void action_rules(std::ostream& out) {
  std::vector<std::string> attributes;
  for (const Action& a : format::actions())
    for (const Param& p : a.params)
      if (p.where == format::Where::kAttribute)
        attributes.push_back(code(p.path) + " of " + code(a.name));
  out << "\n## Actions\n"
         "\n"
         "`<actions>` holds the `<action>`s: `<action name=\"...\" id=\"...\">`, with its "
         "parameters as child elements";
  if (!attributes.empty()) out << " (except " << listing(attributes) << ", an attribute)";
  out << ".\n"
         "\n"
         "- `name` is one of the actions below, ASCII case ignored (`Gaussian_Blur` is "
         "`gaussian_blur`). An action without a name, with an unknown name, or with an `id` "
         "that reads as 0 is skipped.\n"
         "- A parameter's value is the text of the first child of its name; a child that is "
         "missing or has no text (`<red/>`) gives the default. Children an action does not "
         "know are ignored. A path such as `front_brush/color1` is the child `<color1>` inside "
         "`<front_brush>`.\n"
         "- Each action written becomes one record, in the order of the `<action>`s, with its "
         "`id`. When none is written, `vmxmk` stops with result code "
      << int(kNoActions) << "; without `<actions>`, with " << int(kBadElements)
      << ". In the frame file a record starts with its size, the id and "
         "the type id (three i32); its parameters follow from byte "
      << format::kActionFrameSize << ". All but the size word are scrambled.\n";
}

std::string size_text(const Action& a) {
  switch (a.size_rule) {
    case format::SizeRule::kFixed:
      return "a " + std::to_string(a.size) + "-byte record";
    case format::SizeRule::kPerKernelCell:
      return "a record of " + std::to_string(a.size) + " bytes per kernel cell";
    case format::SizeRule::kPlusText:
      for (const Param& p : a.params)
        if (p.storage == Storage::kCountedText)
          return "a record of " + std::to_string(a.size) + " bytes plus the length of " +
                 code(p.path);
      break;
  }
  return "a record of " + std::to_string(a.size) + " bytes or more";
}

std::string_view family_title(format::Family family) {
  switch (family) {
    case format::Family::kTone:
      return "Tone and colour";
    case format::Family::kFilter:
      return "Filters and blurs";
    case format::Family::kStylise:
      return "Stylising effects";
    case format::Family::kDrawing:
      return "Drawing";
  }
  return "";
}

void action_index(std::ostream& out) {
  std::vector<const Action*> sorted;
  for (const Action& a : format::actions()) sorted.push_back(&a);
  std::sort(sorted.begin(), sorted.end(),
            [](const Action* x, const Action* y) { return x->name < y->name; });
  out << "\nAll " << sorted.size()
      << " actions:\n"
         "\n"
         "| Action | Label | Type | Family | Parameters | Preview (`vmftool render`) |\n"
         "|---|---|---|---|---|---|\n";
  for (const Action* a : sorted) {
    const format::Words* w = words_of("action:", a->name);
    const render::RenderRule* rule = render::render_rule_for(a->name);
    out << "| [" << code(a->name) << "](" << anchor(a->name) << ") | " << w->en_label << " "
        << w->zh_label << " | " << a->type << " | " << format::family_name(a->family) << " | "
        << a->params.size() << " | " << (rule ? rule->does : "not previewed") << " |\n";
  }
}

void action(std::ostream& out, const Action& a) {
  const format::Words* w = words_of("action:", a.name);
  out << "\n### " << code(a.name) << "\n\n**" << w->en_label << "** " << w->zh_label << ": "
      << w->en_note << "; " << w->zh_note << ".\n\nType " << a.type << ", family "
      << code(format::family_name(a.family)) << ", " << size_text(a);
  if (a.params.empty()) {
    out << ", no parameters: `<action name=\"" << a.name << "\" id=\"1\"/>`.\n";
    return;
  }
  out << ".\n";
  std::vector<std::string> parents;
  for (const Param& p : a.params) {
    std::string_view path = p.path;
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) continue;
    std::string parent = tag(path.substr(0, slash));
    if (std::find(parents.begin(), parents.end(), parent) == parents.end())
      parents.push_back(parent);
  }
  if (!parents.empty())
    out << "\nParameters inside " << listing(parents)
        << " are read only when that element is there; without it their bytes stay 0, "
           "defaults included.\n";
  out << "\n"
         "| Parameter | Meaning | Kind | Stored as | Default | Values | Notes |\n"
         "|---|---|---|---|---|---|---|\n";
  for (const Param& p : a.params) {
    out << "| " << code(p.path);
    if (p.where == format::Where::kAttribute) out << " (attribute)";
    out << " | " << words_cell(format::param_words(a.name, p.path)) << " | "
        << format::kind_name(p.kind) << " | " << stored_text(p) << " | " << default_text(p) << " | "
        << values_text(p) << " | " << notes(a, p) << " |\n";
  }
  for (const Param& p : a.params) {
    if (p.kind != Kind::kChoice) continue;
    std::vector<std::string> names;
    for (const format::Choice& c : p.choices)
      names.push_back(code(c.name) + " " + std::to_string(c.value));
    out << "\n" << code(p.path) << " names: " << joined(names, ", ") << ".\n";
  }
}

void actions(std::ostream& out) {
  action_rules(out);
  action_index(out);
  std::vector<format::Family> families;
  for (const Action& a : format::actions())
    if (std::find(families.begin(), families.end(), a.family) == families.end())
      families.push_back(a.family);
  for (format::Family family : families) {
    out << "\n## " << family_title(family) << "\n";
    for (const Action& a : format::actions())
      if (a.family == family) action(out, a);
  }
}

// "<header>" in a text as code, so that Markdown shows it rather than taking it for a tag.
std::string element_names_as_code(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t end = text[i] == '<' ? text.find('>', i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += text[i];
      continue;
    }
    out += "`" + std::string(text.substr(i, end - i + 1)) + "`";
    i = end;
  }
  return out;
}

// The rule book and the result codes, as `vmftool check` applies them.
void rules(std::ostream& out) {
  out << "\n## Rules\n"
         "\n"
         "Each diagnostic of `vmftool check` is tagged with one of these rules; the designer "
         "applies the same rows. An error is what makes `vmxmk` fail or leave out part of the "
         "definition; a result code other than 0 is the one `vmxmk` stops with.\n"
         "\n"
         "| Rule | Level | Result code | Limits | When |\n"
         "|---|---|---|---|---|\n";
  for (const format::Rule& r : format::kRules) {
    std::vector<std::string> limits;
    for (const format::Limit& l : r.limits)
      if (!l.name.empty()) limits.push_back(std::string(l.name) + " " + std::to_string(l.value));
    if (!r.param.empty()) limits.push_back("of " + code(r.param));
    out << "| " << code(r.id) << " | " << format::level_name(r.level) << " | "
        << (r.result == kOk ? std::string() : std::to_string(r.result)) << " | "
        << joined(limits, ", ") << " | " << element_names_as_code(r.what) << " |\n";
  }
  out << "\nResult codes:\n"
         "\n"
         "| Code | Meaning |\n"
         "|---|---|\n";
  for (const format::ResultMeaning& m : format::kResultCodes)
    out << "| " << m.code << " | " << m.meaning << " |\n";
}

}  // namespace

std::string_view reference_example() { return kExample; }

void write_reference(std::ostream& out) {
  intro(out);
  example(out);
  values(out);
  header(out);
  elements(out);
  actions(out);
  rules(out);
}

}  // namespace vmx::tool
