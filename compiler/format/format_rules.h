// The rule book beside the catalogue: one row for each way a definition can be refused or misread,
// with its level, the result code it ends a compile with, and the numbers it is about (bounds,
// limits, the param that gives a kernel's side). The compiler's records, builders and maker take
// their limits from these rows; `vmftool check` tags each diagnostic with a row's id; the schema
// exports the rows and the result codes, and the designer shows the checker's findings, so no
// limit or code is written twice.
//
// A new rule is one row here (its code in the checker, and its words in format/words.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/base/result_codes.h"
#include "compiler/definition/bounded_input.h"

namespace vmx::format {

// What a finding means for the frame.
enum class Level : uint8_t {
  kError,    // vmxmk fails, or leaves out an element or an action the definition asks for
  kWarning,  // vmxmk goes on, reading or storing the value otherwise than written
  kNote,     // worth knowing; nothing is lost that the record could hold
};
std::string_view level_name(Level level);  // "error", "warning", "note"

// A named number of a rule.
struct Limit {
  std::string_view name;
  int64_t value = 0;
};

struct Rule {
  std::string_view id;    // what diagnostics are tagged with ("kernel-short")
  std::string_view kind;  // the wider class scripts have long matched; the id for most rules
  Level level;
  int32_t result;         // the result code the compile ends with; kOk when it goes on
  std::string_view what;  // one line: when the rule applies and what vmxmk does
  std::array<Limit, 3> limits = {};
  std::string_view param = {};  // the param whose value the limits bound (a kernel's side)
};

constexpr Rule rule_row(std::string_view id, std::string_view kind, Level level, int32_t result,
                        std::string_view what, std::array<Limit, 3> limits = {},
                        std::string_view param = {}) {
  return {id, kind, level, result, what, limits, param};
}

using enum Level;

// clang-format off
inline constexpr Rule kRules[] = {
  // Before and while parsing.
  rule_row("unreadable", "unreadable", kError, kNoRoot,
           "the definition file cannot be read; vmxmk's loader fails alike and finds no root"),
  rule_row("too-large", "too-large", kError, kNoRoot,
           "the definition is larger, nests deeper or has more attributes on one element than "
           "vmxmk reads; it is refused unparsed",
           {{{"maxBytes", int64_t(kMaxDefinitionBytes)}, {"maxNesting", kMaxNesting},
             {"maxAttributes", kMaxAttributes}}}),
  rule_row("xml-syntax", "xml-syntax", kError, kOk,
           "the text is not well-formed XML; vmxmk compiles only what was read before the fault"),
  rule_row("no-root", "no-root", kError, kNoRoot, "there is no root element"),
  rule_row("second-root", "second-root", kWarning, kOk,
           "an element follows the root element; vmxmk reads only the first"),
  // The document's parts.
  rule_row("no-header", "no-header", kError, kNoHeader, "the root has no <header>"),
  rule_row("bad-version", "bad-version", kError, kBadVersion,
           "the header's version is not the one vmxmk accepts",
           {{{"required", 1}}}, "version"),
  rule_row("no-elements", "no-elements", kError, kBadElements, "the root has no <elements>"),
  rule_row("no-actions", "no-actions", kError, kBadElements, "the root has no <actions>"),
  rule_row("element-count", "element-count", kError, kBadElements,
           "fewer or more usable elements than a frame holds",
           {{{"min", 1}, {"max", 100}}}),
  rule_row("no-usable-action", "no-usable-action", kError, kNoActions,
           "no action of the definition gives a record",
           {{{"min", 1}}}),
  rule_row("unknown-child", "unknown-child", kWarning, kOk,
           "an element vmxmk does not read at this place; it is ignored"),
  rule_row("unknown-attribute", "unknown-attribute", kWarning, kOk,
           "an attribute vmxmk does not read; it is ignored"),
  rule_row("duplicate-child", "duplicate-child", kWarning, kOk,
           "a second element of a name vmxmk reads once; only the first counts"),
  // Values.
  rule_row("number-misread", "number-misread", kWarning, kOk,
           "a number that the reader takes otherwise than it is written"),
  rule_row("number-overflow", "number-overflow", kWarning, kOk,
           "a number that does not fit the field it is stored in"),
  rule_row("text-cut", "text-cut", kWarning, kOk,
           "a text longer than its field; vmxmk keeps its first bytes"),
  rule_row("ignored-value", "ignored-value", kWarning, kOk,
           "a value that vmxmk does not read, another one taking its place"),
  rule_row("unstored-value", "ignored-value", kNote, kOk,
           "a number that the record keeps no place for"),
  // Elements.
  rule_row("zero-size", "zero-size", kError, kOk,
           "an element whose width or height is 0; vmxmk skips it"),
  rule_row("too-many-ids", "too-many-ids", kWarning, kOk,
           "an element lists more action ids than its record holds; the rest are ignored",
           {{{"max", 200}}}),
  rule_row("long-id-token", "long-id-token", kWarning, kOk,
           "an action id written with more characters than vmxmk reads",
           {{{"chars", 49}}}),
  rule_row("invalid-id", "invalid-id", kWarning, kOk,
           "an action id that reads as 0 ends the element's list"),
  rule_row("unknown-action-id", "unknown-action-id", kWarning, kOk,
           "an element uses an action id that no action has"),
  // Actions: skipped before their record is built.
  rule_row("missing-name", "missing-name", kError, kOk,
           "an action without a name; vmxmk skips it"),
  rule_row("bad-action-id", "bad-action-id", kError, kOk,
           "an action whose id is missing or reads as 0; vmxmk skips it"),
  rule_row("unknown-action", "unknown-action", kError, kOk,
           "an action of a name the catalogue does not have; vmxmk skips it"),
  rule_row("duplicate-action-id", "duplicate-action-id", kWarning, kOk,
           "two actions with one id; vmxmk writes both records"),
  rule_row("unused-action", "unused-action", kWarning, kOk,
           "an action that no element uses"),
  // Actions: dropped by their builder.
  rule_row("kernel-no-size", "dropped-action", kError, kOk,
           "a kernel's side reads as 0; vmxmk drops the action",
           {}, "KSize"),
  rule_row("kernel-too-large", "dropped-action", kError, kOk,
           "a kernel's side is at or beyond the limit (its record would not fit the size word); "
           "vmxmk drops the action",
           {{{"side", 8192}}}, "KSize"),
  rule_row("kernel-short", "dropped-action", kError, kOk,
           "a kernel with fewer values than side × side cells; vmxmk drops the action",
           {{{"cellBytes", 32}, {"tokenChars", 199}}}, "kernel"),
  rule_row("missing-value", "dropped-action", kError, kOk,
           "a value the action cannot do without is missing or empty; vmxmk drops the action"),
  rule_row("bad-choice", "dropped-action", kError, kOk,
           "a named choice that is none of its names (or a number that stores 0); vmxmk drops "
           "the action"),
  rule_row("dropped-action", "dropped-action", kError, kOk,
           "vmxmk drops the action for another reason, which its message gives"),
};
// clang-format on

// The row of that id; naming one that does not exist fails to compile.
consteval const Rule& rule(std::string_view id) {
  for (const Rule& r : kRules)
    if (r.id == id) return r;
  throw "no such rule";
}

// A rule's named number; naming one that does not exist fails to compile where the result is
// constexpr.
constexpr int64_t rule_limit(std::string_view id, std::string_view name) {
  for (const Rule& r : kRules)
    if (r.id == id)
      for (const Limit& l : r.limits)
        if (l.name == name) return l.value;
  throw "no such rule limit";
}

constexpr std::string_view rule_param(std::string_view id) {
  for (const Rule& r : kRules)
    if (r.id == id) return r.param;
  throw "no such rule";
}

// The row at run time (a diagnostic's tag); null for an id no row has.
const Rule* rule_by_id(std::string_view id);

// Every result code a compile or a job can end with, and what it means.
struct ResultMeaning {
  int32_t code;
  std::string_view meaning;
};

// clang-format off
inline constexpr ResultMeaning kResultCodes[] = {
  {kOk,            "success"},
  {kUsage,         "usage shown"},
  {kFileFailed,    "output cannot be created or written, or the photo cannot be opened or read, or "
                   "memory ran out"},
  {kJobUnreadable, "a numbered job's definition cannot be loaded"},
  {kBadVersion,    "header version is not 1"},
  {kNoSocket,      "the server's socket cannot be created"},
  {kNoBind,        "the server's socket cannot be bound"},
  {kBadRequest,    "request not recognised"},
  {kNoImage,       "the photo does not exist"},
  {kNoConfig,      "the configuration file cannot be opened"},
  {kNoJobDirs,     "job directories not configured"},
  {kNoRoot,        "no root element"},
  {kNoHeader,      "no header"},
  {kBadElements,   "no elements or actions, or an element count outside 1 to 100"},
  {kNoActions,     "no usable action"},
  {kBadImagePath,  "no image path"},
};
// clang-format on

// The meaning of a result code; empty for one no row has.
std::string_view result_meaning(int32_t code);

// Each id once; a rule that ends a compile is an error; limits named once per row.
constexpr bool rules_are_sound() {
  for (size_t i = 0; i < std::size(kRules); ++i) {
    if (kRules[i].id.empty() || kRules[i].kind.empty() || kRules[i].what.empty()) return false;
    if (kRules[i].result != kOk && kRules[i].level != kError) return false;
    for (size_t j = 0; j < i; ++j)
      if (kRules[j].id == kRules[i].id) return false;
    bool known_code = false;
    for (const ResultMeaning& m : kResultCodes)
      known_code = known_code || m.code == kRules[i].result;
    if (!known_code) return false;
  }
  return true;
}
static_assert(rules_are_sound(),
              "a rule repeats an id, lacks words, or ends a compile as no error");

}  // namespace vmx::format
