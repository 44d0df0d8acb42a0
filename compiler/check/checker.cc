// The definition checker. It walks the document as vmxmk does, with the catalogue's names, and
// asks the compiler's own record builders whether each element and action survives, so that
// what it reports and the result code it predicts cannot drift from what vmxmk does.
#include "compiler/check/checker.h"

#include <tinyxml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "compiler/base/bytes.h"
#include "compiler/base/log.h"
#include "compiler/base/result_codes.h"
#include "compiler/check/suggest.h"
#include "compiler/definition/bounded_input.h"
#include "compiler/definition/convert.h"
#include "compiler/definition/readers.h"
#include "compiler/format/build.h"
#include "compiler/format/builders.h"
#include "compiler/format/catalogue.h"
#include "compiler/records/records.h"

namespace vmx::check {
namespace {

using format::Kind;
using format::Param;
using format::Storage;

// The only children of the root that are checked further. Any other child gets an unknown-child
// finding with a suggestion drawn from these names.
constexpr std::string_view kRootChildren[] = {"header", "elements", "actions"};
// Each kernel token is cut to this many characters before its value is checked, as the catalogue's
// kernel-short rule gives.
constexpr size_t kKernelTokenChars = size_t(format::rule_limit("kernel-short", "tokenChars"));

std::string tag(std::string_view name) { return "<" + std::string(name) + ">"; }

// Escapes only the line feed and the tab, so that a message stays on one line. Quotes inside the
// text are left as they are.
std::string quoted(std::string_view text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '\n')
      s += "\\n";
    else if (c == '\t')
      s += "\\t";
    else
      s += c;
  }
  return s + "\"";
}

std::string number_text(double v) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Strips, from both ends, the characters that is_space accepts. Inner blanks are kept.
std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// The decimal number a text plainly denotes: a whole text of sign, digits, fraction and an
// exponent ('e' or 'd', as the float reader also takes). Nothing for anything else.
std::optional<double> denoted(std::string_view text) {
  // For example, " 1.5d3 " becomes "1.5e3" and gives 1500. "." has no digits, "1e" has an exponent
  // with no digits, and "12px" leaves characters after the number, so all three give nothing.
  std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0, digits = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    // The 'd' exponent is rewritten to 'e' before the text is handed to to_double.
    t[i] = 'e';
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t exponent_digits = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
    i = j;
  }
  if (i != t.size()) return std::nullopt;
  return to_double(t);
}

// Whether the text is a plain decimal integer, and its value without wrap-around.
std::optional<long double> plain_integer(std::string_view text) {
  // The value is accumulated in long double so that out-of-range integers keep their size instead
  // of wrapping. For example, "3000000000" gives 3e9. Empty text, or a sign alone, gives nothing.
  std::string t = trim(text);
  size_t i = t.size() > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  long double v = 0;
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
    v = v * 10 + (t[k] - '0');
  }
  return t[0] == '-' ? -v : v;
}

struct Range {
  int64_t min, max;
};
// Only byte, colour and 16-bit storage get a range check here. Single-precision storage is checked
// separately in fits, and the other storages not at all.
std::optional<Range> int_range(Storage s) {
  switch (s) {
    case Storage::kU8:
    case Storage::kColour:
      return Range{0, 255};
    case Storage::kU16:
      return Range{0, 65535};
    default:
      return std::nullopt;
  }
}

// The value a truncating store keeps. For example, 300 in a byte keeps 44, and -1 in a 16-bit
// field keeps 65535.
int64_t low_bits(Storage s, int32_t v) {
  return s == Storage::kU16 ? int64_t(uint16_t(v)) : int64_t(uint8_t(v));
}

std::string_view width_name(Storage s) { return s == Storage::kU16 ? "a 16-bit field" : "a byte"; }

// The leaf names a param path has below `group` ("" for the action itself): the children an
// element there may have.
std::vector<std::string_view> child_names(const format::Action& action, std::string_view group) {
  std::vector<std::string_view> names;
  for (const Param& p : action.params) {
    if (p.where != format::Where::kChild) continue;
    std::string_view path = p.path;
    if (!group.empty()) {
      if (path.substr(0, group.size()) != group || path.size() <= group.size() ||
          path[group.size()] != '/')
        continue;
      path.remove_prefix(group.size() + 1);
    }
    std::string_view name = path.substr(0, path.find('/'));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Why vmxmk would refuse `text` unparsed, if it would.
std::optional<std::string> beyond_bounds(const DefinitionText& text) {
  // Checked in order: size, then nesting, then attribute count. Only the first bound exceeded is
  // reported.
  if (text.size() > kMaxDefinitionBytes)
    return "the definition is larger than " + std::to_string(kMaxDefinitionBytes) + " bytes";
  TextShape shape = measure_text(text.c_str());
  if (shape.nesting > kMaxNesting)
    return "elements nest deeper than " + std::to_string(kMaxNesting) + " levels";
  if (shape.attributes > kMaxAttributes)
    return "an element has more than " + std::to_string(kMaxAttributes) + " attributes";
  return std::nullopt;
}

class Checker {
 public:
  CheckResult run(std::string_view text) {
    // LoadFile turns "\r\n" and lone "\r" into "\n" before parsing; so does this.
    // The bounds vmxmk refuses before parsing also keep the parser's recursion off this stack.
    DefinitionText padded(normalised_line_ends(text));
    // A definition beyond the bounds is never parsed, so this one finding is the whole result.
    if (std::optional<std::string> refusal = beyond_bounds(padded)) {
      add(0, 0, format::rule("too-large"),
          *refusal + "; vmxmk refuses the definition and " + stops(format::rule("too-large")));
      result_.diagnostics.sort_by_place();
      return std::move(result_);
    }
    TiXmlDocument document;
    document.SetTabSize(1);  // columns count characters, tabs included, as editors number them
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // A syntax error does not end the check: root() still walks whatever TinyXML built before the
    // error. A missing row gives the position 0:0.
    if (document.Error()) {
      int row = document.ErrorRow(), col = document.ErrorCol();
      add(row > 0 ? row : 0, row > 0 ? col : 0, format::rule("xml-syntax"),
          std::string(document.ErrorDesc()) +
              " (TinyXML); vmxmk compiles only what was read before this point");
    }
    root(document);
    // Findings are added in walk order, with cross-checks last, so they are sorted by place before
    // being returned.
    result_.diagnostics.sort_by_place();
    return std::move(result_);
  }

 private:
  // A finding of `rule`; a rule that ends the compile sets the result code, the first one
  // found winning, as vmxmk stops at the first.
  void add(int line, int column, const format::Rule& rule, std::string message) {
    // Only the first finding that carries a result code sets it. For example, a missing header and
    // a missing <elements> give the header's code, because the header is checked first.
    result_.diagnostics.add(rule, line, column, std::move(message));
    if (rule.result != kOk && result_.result_code == kOk) result_.result_code = rule.result;
  }
  void at(const TiXmlBase* node, const format::Rule& rule, std::string message) {
    // A null node, such as an absent attribute, places the finding at 0:0.
    add(node ? node->Row() : 0, node ? node->Column() : 0, rule, std::move(message));
  }
  // "stops with result code N", from the rule's row.
  static std::string stops(const format::Rule& rule) {
    return "stops with result code " + std::to_string(rule.result);
  }

  // ---- structure --------------------------------------------------------------------------

  void root(const TiXmlDocument& document) {
    // The order matters. element_list fills `used` and element_ids_ before action_list reads
    // `used` and fills action_ids_, and cross_check_ids needs both of them.
    const TiXmlElement* root = document.FirstChildElement();
    if (!root) {
      add(0, 0, format::rule("no-root"),
          "no root element; vmxmk " + stops(format::rule("no-root")));
      return;
    }
    for (const TiXmlElement* e = root->NextSiblingElement(); e; e = e->NextSiblingElement())
      at(e, format::rule("second-root"),
         tag(e->Value()) + " follows the root element " + tag(root->Value()) +
             "; vmxmk reads only the first");
    no_attributes(*root);

    // Holds the first child of each known name, so that a later duplicate is reported with the
    // first one's position.
    std::map<std::string, const TiXmlElement*> first;
    for (const TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
      std::string name = c->Value();
      if (std::find(std::begin(kRootChildren), std::end(kRootChildren), name) ==
          std::end(kRootChildren)) {
        unknown_child(*c, *root, kRootChildren);
      } else if (first.count(name)) {
        duplicate(*c, *first[name]);
      } else {
        first[name] = c;
      }
    }

    // FirstChildElement takes the first <header>, the same one the duplicate check kept.
    const TiXmlElement* head = root->FirstChildElement("header");
    if (!head) {
      at(root, format::rule("no-header"),
         tag(root->Value()) + " has no <header>; vmxmk " + stops(format::rule("no-header")));
    } else {
      header(*head);
    }
    const TiXmlElement* elements = root->FirstChildElement("elements");
    // The action ids named by elements that vmxmk keeps. An action whose id is not in this set is
    // reported as unused.
    std::set<int32_t> used;
    if (!elements) {
      at(root, format::rule("no-elements"),
         tag(root->Value()) + " has no <elements>; vmxmk " + stops(format::rule("no-elements")));
    } else {
      element_list(*elements, used);
    }
    const TiXmlElement* actions = root->FirstChildElement("actions");
    if (!actions) {
      at(root, format::rule("no-actions"),
         tag(root->Value()) + " has no <actions>; vmxmk " + stops(format::rule("no-actions")));
    } else {
      action_list(*actions, used);
    }
    if (elements) cross_check_ids();
  }

  // "<action>" is named by its action: "the action "rgb"".
  static std::string described(const TiXmlElement& e) {
    // Only an <action> that has a name attribute is described by its name; any other element is
    // described by its tag.
    const char* name = e.Attribute("name");
    if (std::string_view(e.Value()) == "action" && name) return "the action " + quoted(name);
    return tag(e.Value());
  }

  void unknown_child(const TiXmlElement& child, const TiXmlElement& parent,
                     std::span<const std::string_view> known, std::string_view extra = {}) {
    // closest gives an empty string when it has no guess, and then no suggestion is added. `extra`
    // comes after the guess.
    std::string message = "unknown element " + tag(child.Value()) + " in " + described(parent);
    std::string guess = closest(child.Value(), known);
    if (!guess.empty()) message += " (did you mean " + tag(guess) + "?)";
    if (!extra.empty()) message += std::string("; ") + std::string(extra);
    at(&child, format::rule("unknown-child"), message + "; vmxmk ignores it");
  }

  void unknown_attribute(const TiXmlAttribute& a, const TiXmlElement& owner,
                         std::span<const std::string_view> known) {
    std::string message = "unknown attribute " + std::string(a.Name()) + " of " + described(owner);
    std::string guess = closest(a.Name(), known);
    if (!guess.empty()) message += " (did you mean " + guess + "?)";
    at(&a, format::rule("unknown-attribute"), message + "; vmxmk ignores it");
  }

  // An element vmxmk reads no attribute of.
  void no_attributes(const TiXmlElement& e) {
    // Gives one finding for each attribute present.
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next())
      at(a, format::rule("unknown-attribute"),
         "vmxmk reads no attributes of " + tag(e.Value()) + "; " + a->Name() + " is ignored");
  }

  void duplicate(const TiXmlElement& again, const TiXmlElement& first) {
    at(&again, format::rule("duplicate-child"),
       "a second " + tag(again.Value()) + " (the first is at " + std::to_string(first.Row()) + ":" +
           std::to_string(first.Column()) + "); vmxmk reads only the first");
  }

  // Checks every child element of `e` against `known`; returns the first of each known name.
  // Repeatable children (the elements of <elements>, the actions of <actions>) are all read.
  std::map<std::string, const TiXmlElement*> children(const TiXmlElement& e,
                                                      std::span<const std::string_view> known,
                                                      std::string_view extra = {},
                                                      bool repeatable = false) {
    // With `repeatable`, later children of the same name replace the entry. element_list and
    // action_list ignore the returned map and use only the unknown-child findings.
    std::map<std::string, const TiXmlElement*> first;
    for (const TiXmlElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement()) {
      std::string name = c->Value();
      if (std::find(known.begin(), known.end(), name) == known.end())
        unknown_child(*c, e, known, extra);
      else if (first.count(name) && !repeatable)
        duplicate(*c, *first[name]);
      else
        first[name] = c;
    }
    return first;
  }

  // A child whose text the readers do not see although it has some: its first node is a comment
  // or an element.
  const char* child_text(const TiXmlElement* child, const std::string& dflt) {
    // Absent child: nullptr, with no finding. GetText gives nothing when the first child node is
    // not text, so a text node found later is reported once (the break). nullptr is still
    // returned, so the caller uses the default.
    if (!child) return nullptr;
    const char* text = child->GetText();
    if (text) return text;
    for (const TiXmlNode* n = child->FirstChild(); n; n = n->NextSibling()) {
      if (n->ToText()) {
        at(child, format::rule("ignored-value"),
           "the text of " + tag(child->Value()) +
               " is not read because it does not come first (a comment or an element is before "
               "it); the default " +
               dflt + " is used");
        break;
      }
    }
    return nullptr;
  }

  // ---- values -----------------------------------------------------------------------------

  // An integer as the integer reader takes it into `storage`. `what` names the value.
  void int_value(const TiXmlBase* where, const std::string& what, std::string_view text,
                 Storage storage) {
    // There are four cases. A plain integer is checked only for overflowing 32 bits. A decimal
    // number is flagged when it differs from what is read ("2.0" passes, while "1.5" reads 1).
    // Then come empty text and other text: "12px" reads 12, "abc" reads 0. Each case ends with the
    // storage check on the read value.
    int32_t read = to_int(text);
    if (std::optional<long double> exact = plain_integer(text)) {
      if (*exact < INT32_MIN || *exact > INT32_MAX)
        at(where, format::rule("number-misread"),
           what + " " + trim(text) + " does not fit 32 bits; the reader wraps it to " +
               std::to_string(read));
    } else if (std::optional<double> d = denoted(text)) {
      if (*d != read)
        at(where, format::rule("number-misread"),
           what + " " + quoted(trim(text)) + " reads as " + std::to_string(read) +
               ": the integer reader stops at the first character that is not a digit");
    } else if (trim(text).empty()) {
      at(where, format::rule("number-misread"), what + " is empty and reads as 0");
    } else {
      size_t i = 0;
      std::string t = trim(text);
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      bool digits = i < t.size() && t[i] >= '0' && t[i] <= '9';
      at(where, format::rule("number-misread"),
         what + " " + quoted(t) +
             (digits ? " reads as " + std::to_string(read) + "; the rest is ignored"
                     : " is not a number and reads as 0 (not the default)"));
    }
    fits(where, what, read, storage);
  }

  void fits(const TiXmlBase* where, const std::string& what, int32_t read, Storage storage) {
    // For example, 300 in a byte is reported as storing 44. In single-precision storage, 16777217
    // (2^24 + 1) has no exact float and is reported as storing 16777216.
    if (std::optional<Range> r = int_range(storage)) {
      if (read < r->min || read > r->max)
        at(where, format::rule("number-overflow"),
           what + " " + std::to_string(read) + " does not fit " + std::string(width_name(storage)) +
               "; vmxmk stores its low bits, " + std::to_string(low_bits(storage, read)));
    } else if (storage == Storage::kF32 && double(to_float(read)) != double(read)) {
      at(where, format::rule("number-overflow"),
         what + " " + std::to_string(read) + " has no exact single-precision form; vmxmk stores " +
             number_text(to_float(read)));
    }
  }

  void float_value(const TiXmlBase* where, const std::string& what, std::string_view text,
                   Storage storage) {
    // A misread is reported only when the text is not plainly a number. The overflow checks below
    // still run on whatever was read.
    double read = to_double(text);
    if (!denoted(text)) {
      at(where, format::rule("number-misread"),
         what + " " + quoted(trim(text)) + " reads as " + number_text(read) +
             " (the reader takes a decimal number and ignores the rest)");
    }
    // A finite double beyond FLT_MAX is reported with what to_float gives for it. For example,
    // 1e39 stores infinity. An infinite read, as from "1e400", falls through to the next branch.
    if (storage == Storage::kF32 && std::isfinite(read) &&
        std::fabs(read) > std::numeric_limits<float>::max()) {
      at(where, format::rule("number-overflow"),
         what + " " + trim(text) + " is beyond single precision; vmxmk stores " +
             number_text(to_float(read)));
    } else if (std::isinf(read)) {
      at(where, format::rule("number-overflow"),
         what + " " + trim(text) + " is beyond every double; vmxmk stores infinity");
    }
  }

  void colour_value(const TiXmlBase* where, const std::string& what, std::string_view text,
                    const Param& p) {
    // scan_ints reports how many numbers it read and where it stopped. Numbers it did not read
    // keep the param's presets. For example, with count 2, the message lists presets[2] and
    // presets[3].
    int32_t numbers[4] = {};
    size_t used = 0;
    int count = scan_ints(text, numbers, 4, &used);
    std::array<int32_t, 4> presets = p.colour.presets;
    // Text left after a short scan means the scan stopped early, not that the text ran out. A
    // colour that simply has fewer numbers is not reported here.
    if (count < 4 && !trim(text.substr(used)).empty()) {
      std::string kept;
      for (int i = count; i < 4; ++i) kept += (i > count ? "," : "") + std::to_string(presets[i]);
      at(where, format::rule("number-misread"),
         what + " " + quoted(trim(text)) + " reads " + std::to_string(count) +
             (count == 1 ? " number" : " numbers") +
             " (a comma must follow each number directly); the rest keep " + kept);
    }
    // Every number read is checked as a byte, whatever the param's own storage.
    for (int i = 0; i < count; ++i)
      fits(where, what + " number " + std::to_string(i + 1), numbers[i], Storage::kU8);
    for (int i = 0; i < count; ++i) {
      // A number whose index is not in the colour's order has no slot in the record.
      bool stored =
          std::find(p.colour.order.begin(), p.colour.order.end(), i) != p.colour.order.end();
      if (!stored)
        at(where, format::rule("unstored-value"),
           what + " number " + std::to_string(i + 1) + " (" + std::to_string(numbers[i]) +
               ") is not stored: this record keeps no place for it");
    }
  }

  // ---- header -----------------------------------------------------------------------------

  void header(const TiXmlElement& head) {
    // Only fields read from the definition count as known children. Fields from other sources are
    // not expected in <header>.
    std::vector<std::string_view> known;
    for (const format::HeaderField& f : format::kHeaderFields)
      if (f.source == format::Source::kDefinition) known.push_back(f.child);
    no_attributes(head);
    auto first = children(head, known);
    for (auto& [name, child] : first) no_attributes(*child);

    for (const format::HeaderField& f : format::kHeaderFields) {
      if (f.source != format::Source::kDefinition) continue;
      const TiXmlElement* child = first.count(f.child) ? first[f.child] : nullptr;
      std::string what = tag(f.child);
      // The default shown is "" for text fields and the field's number otherwise.
      const char* text =
          child_text(child, f.storage == Storage::kText ? "\"\"" : std::to_string(f.value));
      if (f.storage == Storage::kText) {
        // The message counts against width minus one bytes.
        if (text && std::strlen(text) > size_t(f.width - 1))
          text_cut(child, what, text, f.width - 1, " and the header keeps");
        continue;
      }
      if (text) int_value(child, what, text, f.storage);
      if (f.required) {
        // An absent child counts as its default, so a missing <version> is reported whenever the
        // default differs from the required value. The finding is then placed at <header>.
        int32_t value = text ? to_int(text) : f.value;
        if (value != *f.required) {
          at(child ? static_cast<const TiXmlBase*>(child) : &head, format::rule("bad-version"),
             (child ? what + " is " + std::to_string(value)
                    : tag(head.Value()) + " has no " + what + ", which reads as " +
                          std::to_string(value)) +
                 "; vmxmk accepts only " + std::to_string(*f.required) + " and " +
                 stops(format::rule("bad-version")));
        }
      }
    }
  }

  // For example, cutting "abc" followed by a two-byte character at keep 4 leaves the continuation
  // byte at index 4. The character is then reported as cut in two.
  void text_cut(const TiXmlBase* where, const std::string& what, std::string_view text, size_t keep,
                std::string_view verb) {
    std::string message = what + " is " + std::to_string(text.size()) + " bytes long" +
                          std::string(verb) + " only its first " + std::to_string(keep);
    // A UTF-8 character cut in two leaves a broken byte at the end.
    if (keep < text.size() && (static_cast<uint8_t>(text[keep]) & 0xC0) == 0x80)
      message += ", cutting a character in two";
    at(where, format::rule("text-cut"), message);
  }

  // ---- elements ---------------------------------------------------------------------------

  void element_list(const TiXmlElement& elements, std::set<int32_t>& used) {
    no_attributes(elements);
    constexpr std::string_view kElement[] = {"element"};
    children(elements, kElement, {}, true);
    // The count vmxmk would write, from its own record builder.
    StringLog log;
    // The count comes from the same record builder vmxmk uses, fed a sink that discards the bytes.
    // The count therefore matches which elements vmxmk keeps.
    uint32_t count = element_records(elements, Scale{}, log, [](std::span<const uint8_t>) {});
    for (const TiXmlElement* e = elements.FirstChildElement("element"); e;
         e = e->NextSiblingElement("element"))
      element(*e, used);
    // The count must lie in 1 to kMaxElements.
    if (count == 0 || count > format::kMaxElements) {
      at(&elements, format::rule("element-count"),
         (count == 0 ? std::string("no usable element")
                     : std::to_string(count) + " usable elements; at most " +
                           std::to_string(format::kMaxElements) + " are allowed") +
             "; vmxmk " + stops(format::rule("element-count")));
    }
  }

  void element(const TiXmlElement& e, std::set<int32_t>& used) {
    std::vector<std::string_view> known;
    for (const format::ElementField& f : format::kElementFields) known.push_back(f.name);
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next())
      if (std::find(known.begin(), known.end(), a->Name()) == known.end())
        unknown_attribute(*a, e, known);
    // Every child element is reported. When its tag names an element field, the message points to
    // the attribute form instead.
    for (const TiXmlElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement()) {
      bool is_attribute = std::find(known.begin(), known.end(), c->Value()) != known.end();
      at(c, format::rule("unknown-child"),
         "vmxmk reads element values from attributes" +
             (is_attribute ? "; write " + std::string(c->Value()) + "=\"...\" on <element>"
                           : std::string()) +
             "; the child " + tag(c->Value()) + " is ignored");
    }
    for (const format::ElementField& f : format::kElementFields) {
      const TiXmlAttribute* a = attribute(e, f.name);
      std::string what = std::string(f.name);
      if (f.kind == Kind::kIdList) {
        // An id list counts toward `used` only if the element is kept. Its ids are still
        // cross-checked against the actions.
        if (a) id_list(*a, kept(e) ? &used : nullptr);
        continue;
      }
      if (a) {
        // An empty attribute reads as 0. When the default is not 0, it gets its own message naming
        // the default; int_value would only say it reads as 0.
        if (*a->Value() == '\0' && f.dflt != 0)
          at(a, format::rule("number-misread"),
             what + " is empty and reads as 0, not the default " + std::to_string(f.dflt));
        else
          int_value(a, what, a->Value(), f.storage);
      }
      // An absent attribute takes the field's default, and a present one takes what to_int reads.
      // Either value goes through the zero check below.
      int32_t value = a ? to_int(a->Value()) : f.dflt;
      if (f.non_zero && value == 0)
        at(a ? static_cast<const TiXmlBase*>(a) : &e, format::rule("zero-size"),
           (a ? what + " is 0" : "no " + what + " attribute, so " + what + " is 0") +
               "; vmxmk skips the element");
    }
  }

  static const TiXmlAttribute* attribute(const TiXmlElement& e, std::string_view name) {
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next())
      if (name == a->Name()) return a;
    return nullptr;
  }

  // Whether vmxmk writes a record for the element (no zero width or height).
  static bool kept(const TiXmlElement& e) {
    // Uses the same defaults as element(), so an absent width or height with a zero default drops
    // the element.
    for (const format::ElementField& f : format::kElementFields)
      if (f.non_zero && attr_int(e, f.name.data(), f.dflt) == 0) return false;
    return true;
  }

  // The ids of an element vmxmk keeps count as used (`used` is null for a dropped element).
  void id_list(const TiXmlAttribute& a, std::set<int32_t>* used) {
    std::string_view list = a.Value();
    size_t n = 0;
    size_t token_number = 0;
    std::vector<int32_t> ids;
    while (!list.empty()) {
      size_t comma = list.find(',');
      std::string_view token = list.substr(0, comma);
      ++token_number;
      // The limit is tested before a token beyond it is read. A list with exactly kMaxActionIds
      // ids ends without a finding.
      if (n == format::kMaxActionIds) {
        at(&a, format::rule("too-many-ids"),
           "more than " + std::to_string(format::kMaxActionIds) +
               " action ids; vmxmk keeps the first " + std::to_string(format::kMaxActionIds));
        break;
      }
      if (token.size() > format::kIdTokenChars)
        at(&a, format::rule("long-id-token"),
           "action id " + std::to_string(token_number) + " is " + std::to_string(token.size()) +
               " characters long; vmxmk reads only its first " +
               std::to_string(format::kIdTokenChars));
      // The id is read from the truncated token, as vmxmk reads it, even when the long-token
      // finding was just made.
      std::string_view cut = token.substr(0, format::kIdTokenChars);
      int32_t id = to_int(cut);
      // An id of 0 ends the list. The ids before it are still recorded.
      if (id == 0) {
        at(&a, format::rule("invalid-id"),
           "action id " + std::to_string(token_number) + " " + quoted(trim(token)) +
               " reads as 0; vmxmk ends the list there and keeps the ids before it");
        break;
      }
      int_value(&a, "action id " + std::to_string(token_number), cut, Storage::kI32);
      ids.push_back(id);
      ++n;
      // After "1,2," the rest is empty and the loop ends, so a trailing comma adds no token.
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    // Each recorded id points at the attribute, so an unknown-action-id finding lands on the
    // attribute holding the list.
    for (int32_t id : ids) {
      if (used) used->insert(id);
      element_ids_.push_back({&a, id});
    }
  }

  // ---- actions ----------------------------------------------------------------------------

  void action_list(const TiXmlElement& actions, const std::set<int32_t>& used) {
    no_attributes(actions);
    constexpr std::string_view kAction[] = {"action"};
    children(actions, kAction, {}, true);
    StringLog log;
    // As with elements, the count comes from vmxmk's own builder with the output discarded.
    int count = action_records(actions, log, [](std::span<const uint8_t>) {});
    for (const TiXmlElement* a = actions.FirstChildElement("action"); a;
         a = a->NextSiblingElement("action"))
      action(*a, used);
    if (count == 0) {
      at(&actions, format::rule("no-usable-action"),
         "no usable action; vmxmk " + stops(format::rule("no-usable-action")));
    }
  }

  void action(const TiXmlElement& e, const std::set<int32_t>& used) {
    const char* name = attr_text(e, "name", "");
    const format::Action* kind = *name ? format::find_action(name) : nullptr;

    // Only name, id and the attribute params of a known action are accepted. For an unknown
    // action, only name and id are.
    std::vector<std::string_view> attributes = {"name", "id"};
    if (kind)
      for (const Param& p : kind->params)
        if (p.where == format::Where::kAttribute) attributes.push_back(p.path);
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next())
      if (std::find(attributes.begin(), attributes.end(), a->Name()) == attributes.end())
        unknown_attribute(*a, e, attributes);

    const TiXmlAttribute* name_attribute = attribute(e, "name");
    // Without a name nothing else is checked, not even the id.
    if (!*name) {
      at(name_attribute ? static_cast<const TiXmlBase*>(name_attribute) : &e,
         format::rule("missing-name"), "the action has no name; vmxmk skips it");
      return;
    }
    const TiXmlAttribute* id_attribute = attribute(e, "id");
    int32_t id = attr_int(e, "id", 0);
    if (id == 0) {
      at(id_attribute ? static_cast<const TiXmlBase*>(id_attribute) : &e,
         format::rule("bad-action-id"),
         std::string("the action ") + quoted(name) +
             (id_attribute ? " has the id " + quoted(id_attribute->Value()) + ", which reads as 0"
                           : " has no id") +
             "; vmxmk skips it");
    } else {
      // id_attribute is not null here, because attr_int gives 0 when the attribute is absent.
      int_value(id_attribute, "the id", id_attribute->Value(), Storage::kI32);
    }
    if (!kind) {
      std::vector<std::string_view> names;
      for (const format::Action& a : format::actions()) names.push_back(a.name);
      std::string guess = closest(name, names);
      // name_attribute exists here because the name is not empty. The unknown action is reported
      // even when the id is 0, since the id check comes later.
      at(name_attribute, format::rule("unknown-action"),
         "unknown action " + quoted(name) +
             (guess.empty() ? "" : " (did you mean " + quoted(guess) + "?)") + "; vmxmk skips it");
      return;
    }
    if (id == 0) return;

    // try_emplace keeps the first action with an id. Later ones are reported against its position
    // and never count as fresh.
    auto [earlier, fresh] = action_ids_.try_emplace(id, &e);
    if (!fresh)
      at(id_attribute, format::rule("duplicate-action-id"),
         "the action id " + std::to_string(id) + " is also the id of the action at " +
             std::to_string(earlier->second->Row()) + ":" +
             std::to_string(earlier->second->Column()) + "; vmxmk writes both records");

    StringLog log;
    // The builder's answer decides `dropped`. params() may then report a specific reason through
    // report_drop, which sets dropped_reported_.
    bool dropped = !format::build_action(*kind, e, log).has_value();
    params(e, *kind, dropped);
    // The generic dropped-action finding, quoting the builder's log without its line ends, is
    // given only when no param-level reason was reported.
    if (dropped && !dropped_reported_) {
      std::string said = log.take();
      while (!said.empty() && said.back() == '\n') said.pop_back();
      at(&e, format::rule("dropped-action"),
         "vmxmk drops the action " + quoted(name) +
             (said.empty() ? " without a message" : ": \"" + said + "\""));
    }
    // Reset before the next action, so one action's reason never hides the next one's drop.
    dropped_reported_ = false;
    // Only the first action with a given id can be reported as unused.
    if (fresh && !used.count(id))
      at(&e, format::rule("unused-action"),
         "no element uses the action " + quoted(name) + " (id " + std::to_string(id) + ")");
  }

  // The children of an action (and of its nested elements, the brushes of "text").
  void params(const TiXmlElement& e, const format::Action& action, bool dropped) {
    if (action.params.empty()) {
      for (const TiXmlElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement())
        at(c, format::rule("unknown-child"),
           "the action " + quoted(action.name) + " takes no parameters; " + tag(c->Value()) +
               " is ignored");
      return;
    }
    std::vector<std::string_view> top = child_names(action, "");
    std::string extra;
    // When several attribute params exist, the hint names the last one.
    for (const Param& p : action.params)
      if (p.where == format::Where::kAttribute)
        extra = std::string(action.name) + " reads " + p.path + " from the attribute " + p.path +
                "=\"...\"";
    std::map<std::string, const TiXmlElement*> first = children(e, top, extra);
    for (auto& [name, child] : first) {
      no_attributes(*child);
      // Nested children are checked one level deep. Their own children get only the attribute
      // check.
      std::vector<std::string_view> nested = child_names(action, name);
      if (!nested.empty()) {
        auto inner = children(*child, nested);
        for (auto& [n, c] : inner) no_attributes(*c);
      }
    }
    for (const Param& p : action.params) param(e, action, p, dropped);
  }

  // The element holding a param's value, following a nested path; null when one is missing.
  static const TiXmlElement* holder(const TiXmlElement& action, std::string_view path,
                                    std::string_view& leaf) {
    // "brush/colour" descends to the first <brush> and leaves the leaf "colour". A missing step
    // gives null, and param() then reports nothing for that param.
    const TiXmlElement* h = &action;
    size_t slash;
    while (h && (slash = path.find('/')) != std::string_view::npos) {
      h = h->FirstChildElement(std::string(path.substr(0, slash)).c_str());
      path.remove_prefix(slash + 1);
    }
    leaf = path;
    return h;
  }

  void param(const TiXmlElement& e, const format::Action& action, const Param& p, bool dropped) {
    std::string_view leaf;
    const TiXmlElement* h = holder(e, p.path, leaf);
    if (!h) return;
    std::string name(leaf);
    std::string what = std::string(action.name) + " " + p.path;
    const TiXmlBase* where = nullptr;
    const char* text = nullptr;
    if (p.where == format::Where::kAttribute) {
      const TiXmlAttribute* a = attribute(*h, name);
      where = a;
      text = a ? a->Value() : nullptr;
    } else {
      const TiXmlElement* child = h->FirstChildElement(name.c_str());
      where = child;
      // The default in child_text's message is a number for ints, a float-rounded number for
      // floats (the value stored) and quoted text otherwise.
      std::string dflt = p.kind == Kind::kInt || p.kind == Kind::kFloat
                             ? number_text(p.kind == Kind::kInt ? p.dflt : double(float(p.dflt)))
                             : quoted(p.dflt_text);
      text = child_text(child, dflt);
    }
    // An absent value is reported at the element that would hold it.
    const TiXmlBase* place = where ? where : static_cast<const TiXmlBase*>(h);

    // An override with empty text leaves the rows it covers in use.
    if (format::is_override(p)) {
      if (text && *text) overridden(e, action, p, place);
    }
    switch (p.kind) {
      case Kind::kInt:
        if (text) int_value(where, what, text, p.storage);
        // A required int is examined as a kernel size only when the builder dropped the action.
        if (p.required && dropped) ksize(place, what, text);
        return;
      case Kind::kFloat:
        if (text) float_value(where, what, text, p.storage);
        return;
      case Kind::kColour:
        if (text) colour_value(where, what, text, p);
        return;
      case Kind::kIntList:
        if (text) int_list(where, what, text, p);
        return;
      case Kind::kText:
        if (p.required && (!text || !*text) && dropped) {
          report_drop(place, format::rule("missing-value"),
                      what + (text ? " is empty" : " is missing") +
                          "; vmxmk drops the action without a message");
        } else if (text && p.storage == Storage::kText && std::strlen(text) > p.bytes) {
          text_cut(where, what, text, p.bytes, " and the record keeps");
        }
        return;
      case Kind::kKernel:
        kernel(place, what, text ? text : "", e, action, dropped);
        return;
      case Kind::kChoice:
        choice(place, what, text, p, dropped);
        return;
      case Kind::kIdList:
        return;
    }
  }

  // The reason vmxmk drops the action, by the rule that explains it.
  void report_drop(const TiXmlBase* where, const format::Rule& rule, std::string message) {
    at(where, rule, std::move(message));
    dropped_reported_ = true;
  }

  // The rows an override lies over are ignored when it has text.
  void overridden(const TiXmlElement& e, const format::Action& action, const Param& over,
                  const TiXmlBase* where) {
    (void)where;
    for (const Param& p : action.params) {
      // The params covered are those whose offset lies in [over.offset, over.offset + over.bytes).
      // For example, offset 8 with 12 bytes covers offsets 8 to 19. Only child elements are looked
      // up, so covered attribute params are not reported.
      if (&p == &over || p.offset < over.offset || p.offset >= over.offset + over.bytes) continue;
      std::string_view leaf;
      const TiXmlElement* h = holder(e, p.path, leaf);
      const TiXmlElement* c = h ? h->FirstChildElement(std::string(leaf).c_str()) : nullptr;
      if (c)
        at(c, format::rule("ignored-value"),
           tag(leaf) + " is ignored: " + tag(over.path) + " gives this value");
    }
  }

  void int_list(const TiXmlBase* where, const std::string& what, std::string_view text,
                const Param& p) {
    // The list holds p.bytes / 4 numbers, for example 4 for 16 bytes. Unread places stay 0.
    std::vector<int32_t> numbers(p.bytes / 4);
    size_t used = 0;
    int count = scan_ints(text, numbers.data(), int(numbers.size()), &used);
    if (size_t(count) < numbers.size() && !trim(text.substr(used)).empty())
      at(where, format::rule("number-misread"),
         what + " " + quoted(trim(text)) + " reads " + std::to_string(count) +
             " numbers (a comma must follow each number directly); the rest are 0");
  }

  void ksize(const TiXmlBase* where, const std::string& what, const char* text) {
    // An absent KSize reads as 0. The side is measured by its magnitude, so -3 counts as 3. It is
    // widened to 64 bits first, so that llabs of INT32_MIN does not overflow.
    int32_t side = text ? to_int(text) : 0;
    if (side == 0)
      report_drop(where, format::rule("kernel-no-size"),
                  what + " 0 gives no usable kernel size; vmxmk drops the action");
    else if (std::llabs(int64_t(side)) >= format::kKernelSideLimit)
      report_drop(where, format::rule("kernel-too-large"),
                  what + " " + std::to_string(side) + " asks for a side of " +
                      std::to_string(std::llabs(int64_t(side))) + ", not below " +
                      std::to_string(format::kKernelSideLimit) + "; vmxmk drops the action");
  }

  void kernel(const TiXmlBase* where, const std::string& what, std::string_view text,
              const TiXmlElement& e, const format::Action& action, bool dropped) {
    const Param* side_param = format::find_param(action, format::kKernelSidePath);
    int64_t side = side_param ? std::llabs(int64_t(child_int(e, side_param->path, 0))) : 0;
    // KSize is taken from the action's own KSize child with default 0. Sizes that ksize reports
    // skip the value checks here.
    if (side == 0 || side >= format::kKernelSideLimit) return;  // reported with KSize
    // cells = side², so a side of 3 needs 9 values. Only the first cells tokens have their values
    // checked.
    int64_t cells = side * side;
    int64_t count = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view token = rest.substr(0, comma);
      ++count;
      if (count <= cells)
        int_value(where, what + " value " + std::to_string(count),
                  token.substr(0, kKernelTokenChars), Storage::kI32);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // A short kernel is reported only when the builder dropped the action. Extra values are
    // reported in every case.
    if (count < cells && dropped)
      report_drop(where, format::rule("kernel-short"),
                  what + " holds " + std::to_string(count) + " of the " + std::to_string(cells) +
                      " values KSize " + std::to_string(side) + " needs; vmxmk drops the action");
    else if (count > cells)
      at(where, format::rule("ignored-value"),
         what + " holds " + std::to_string(count) + " values; vmxmk reads only the first " +
             std::to_string(cells));
  }

  void choice(const TiXmlBase* where, const std::string& what, const char* text, const Param& p,
              bool dropped) {
    std::string_view t = text ? text : "";
    // Numeric input is recognised only by a leading digit, so "-1" is handled as a name.
    if (p.numbers_allowed && !t.empty() && t[0] >= '0' && t[0] <= '9') {
      int_value(where, what, t, Storage::kI32);
      int32_t v = to_int(t);
      // For example, 65536 in 16-bit storage has 0 in its low 16 bits.
      if (low_bits(p.storage, v) == 0 && p.storage == Storage::kU16 && dropped)
        report_drop(
            where, format::rule("bad-choice"),
            what + " " + std::to_string(v) + " has 0 in its low 16 bits; vmxmk drops the action");
      else if (v == 0 && dropped)
        report_drop(where, format::rule("bad-choice"),
                    what + " 0 is no choice; vmxmk drops the action");
      return;
    }
    // Names are judged only when the builder dropped the action, so an accepted name is never
    // reported.
    if (!dropped) return;
    std::vector<std::string_view> names;
    for (const format::Choice& c : p.choices) names.push_back(c.name);
    if (t.empty()) {
      report_drop(where, format::rule("missing-value"),
                  what + " is missing; vmxmk drops the action");
      return;
    }
    std::string guess = closest(t, names);
    report_drop(where, format::rule("bad-choice"),
                what + " " + quoted(t) + " is not a known name" +
                    (guess.empty() ? "" : " (did you mean " + quoted(guess) + "?)") +
                    "; vmxmk drops the action");
  }

  // Every id listed by an element, kept or not, is matched against the actions that have a known
  // name and a non-zero id.
  void cross_check_ids() {
    for (const auto& [a, id] : element_ids_)
      if (!action_ids_.count(id))
        at(a, format::rule("unknown-action-id"),
           "the element refers to the action id " + std::to_string(id) +
               ", which no action has; vmxmk keeps it in the list");
  }

  CheckResult result_;
  // Maps each action id to the first action that has it. Only known, named actions with a non-zero
  // id are entered.
  std::map<int32_t, const TiXmlElement*> action_ids_;
  std::vector<std::pair<const TiXmlAttribute*, int32_t>> element_ids_;
  // Set by report_drop when a param-level reason explains a drop, and cleared after each action.
  bool dropped_reported_ = false;
};

}  // namespace

// A new Checker for each call, so no findings or ids carry over between definitions.
CheckResult check_definition(std::string_view text) { return Checker().run(text); }

std::string result_text(int32_t code) {
  std::string s = "vmxmk would end with result code " + std::to_string(code);
  std::string_view m = format::result_meaning(code);
  // The meaning is added only when the catalogue has one for the code.
  if (!m.empty()) s += " (" + std::string(m) + ")";
  return s;
}

}  // namespace vmx::check
