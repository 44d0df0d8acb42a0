// The schema: every row of the catalogue, in its order, with the names the definition uses.
#include "compiler/format/schema.h"

#include <string>

#include "compiler/format/catalogue.h"
#include "compiler/format/format_rules.h"
#include "compiler/format/words.h"

namespace vmx::format {
namespace {

using format::Kind;
using format::Storage;

// "words": {"zh": {"label", "description"}, "en": {...}}; the build sees that every row has them.
void words(JsonWriter& json, const format::Words* w) {
  // A null Words pointer, when no entry matched the key, leaves the row with no "words" object at
  // all; otherwise both languages are written together, each as a label plus a description.
  if (!w) return;
  json.key("words").begin_object();
  json.key("zh").begin_object();
  json.key("label").value(w->zh_label);
  json.key("description").value(w->zh_note);
  json.end_object();
  json.key("en").begin_object();
  json.key("label").value(w->en_label);
  json.key("description").value(w->en_note);
  json.end_object();
  json.end_object();
}

// Lookup keys carry a section prefix such as "header:" or "element:", so a header field and an
// element attribute with the same name find separate words.
std::string key(std::string_view prefix, std::string_view name) {
  return std::string(prefix) + std::string(name);
}

// The bounds depend only on the storage type, so every field with the same storage reports the
// same min and max.
void range(JsonWriter& json, Storage storage) {
  format::Range r = format::storage_range(storage);
  json.key("min").value(r.min);
  json.key("max").value(r.max);
}

void header(JsonWriter& json) {
  json.key("header").begin_object();
  json.key("size").value(int64_t(format::kHeaderSize));
  json.key("fields").begin_array();
  // Rows follow the order of kHeaderFields, and readers take offset plus width of each row as the
  // header layout, checking that the widths add up to "size".
  for (const format::HeaderField& f : format::kHeaderFields) {
    json.begin_object();
    json.key("name").value(f.name);
    json.key("offset").value(int64_t(f.offset));
    json.key("width").value(int64_t(f.width));
    json.key("storage").value(format::storage_name(f.storage));
    words(json, format::find_words(key("header:", f.name)));
    // A fixed field shows its constant: fixed_text when the storage is raw bytes, the numeric
    // value for any other storage.
    if (f.source == format::Source::kFixed) {
      json.key("fixed");
      if (f.storage == Storage::kBytes)
        json.value(f.fixed_text);
      else
        json.value(f.value);
    }
    // A field filled from the definition names the child element that supplies it; a text field
    // reports width - 1 as its limit, so a 16-byte field allows 15 bytes of text, while an integer
    // field gives its default and, only when one is set, its required value.
    if (f.source == format::Source::kDefinition) {
      json.key("child").value(f.child);
      if (f.storage == Storage::kText) {
        json.key("kind").value(format::kind_name(Kind::kText));
        json.key("maxBytes").value(int64_t(f.width - 1));  // the last byte is always 0
      } else {
        json.key("kind").value(format::kind_name(Kind::kInt));
        json.key("default").value(f.value);
        if (f.required) json.key("required").value(*f.required);
      }
    }
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

void element(JsonWriter& json) {
  json.key("element").begin_object();
  // Element-wide limits are written as unsigned numbers before the per-attribute rows.
  json.key("maxCount").value(uint64_t(format::kMaxElements));
  json.key("recordBase").value(uint64_t(format::kElementBase));
  json.key("maxIds").value(uint64_t(format::kMaxActionIds));
  json.key("tokenChars").value(uint64_t(format::kIdTokenChars));
  json.key("attributes").begin_array();
  for (const format::ElementField& f : format::kElementFields) {
    json.begin_object();
    json.key("name").value(f.name);
    json.key("kind").value(format::kind_name(f.kind));
    words(json, format::find_words(key("element:", f.name)));
    // An id list gets only its offset; every other attribute also reports storage, default, the
    // storage's bounds and the non_zero flag.
    if (f.kind != Kind::kIdList) {
      json.key("storage").value(format::storage_name(f.storage));
      json.key("offset").value(int64_t(f.offset));
      json.key("default").value(f.dflt);
      range(json, f.storage);
      json.key("nonZero").value(f.non_zero);
    } else {
      json.key("offset").value(int64_t(f.offset));
    }
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

// Keeps the text after the last '/'; with no '/', rfind gives npos and npos + 1 wraps to 0, so
// "front_brush/color1" gives "color1" and "level" stays "level".
std::string_view leaf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

void param(JsonWriter& json, const format::Action& a, const format::Param& p) {
  json.begin_object();
  json.key("name").value(leaf(p.path));
  json.key("path").value(p.path);
  // Param words are found by action name and path together, not by a prefixed key like the other
  // rows.
  words(json, format::param_words(a.name, p.path));
  json.key("where").value(p.where == format::Where::kAttribute ? "attribute" : "child");
  json.key("kind").value(format::kind_name(p.kind));
  json.key("storage").value(format::storage_name(p.storage));
  json.key("offset").value(int64_t(p.offset));
  json.key("default");
  // The JSON type of the default follows the kind: a number for int and float, the text default
  // for every other kind.
  switch (p.kind) {
    case Kind::kInt:
      json.value(int64_t(p.dflt));
      break;
    case Kind::kFloat:
      // The float reader's default passes through single precision.
      json.value(double(static_cast<float>(p.dflt)));
      break;
    default:
      json.value(p.dflt_text);
  }
  // A fixed text slot shows its byte limit, counted text shows no bound, and int32 lists and
  // kernels report the bounds of one int32 element.
  switch (p.storage) {
    case Storage::kText:
      json.key("maxBytes").value(int64_t(p.bytes));
      break;
    case Storage::kCountedText:
      break;
    case Storage::kI32List:
    case Storage::kKernel:
      range(json, Storage::kI32);
      break;
    default:
      range(json, p.storage);
  }
  // Choice params list each name with the value stored for it, plus the numbers_allowed flag.
  if (p.kind == Kind::kChoice) {
    json.key("choices").begin_array();
    for (const format::Choice& c : p.choices) {
      json.begin_object();
      json.key("name").value(c.name);
      json.key("value").value(c.value);
      json.end_object();
    }
    json.end_array();
    json.key("numbersAllowed").value(p.numbers_allowed);
  }
  if (p.kind == Kind::kColour) {
    // Stored byte i takes number colourOrder[i] of the text; the four bytes read little-endian
    // are 0xAARRGGBB, which names each number's channel.
    json.key("colourOrder").begin_array();
    for (uint8_t n : p.colour.order) json.value(int64_t(n));
    json.end_array();
  }
  // The kernel names the param bound by the "kernel-too-large" rule, so the page and the rule book
  // point at the same param.
  if (p.kind == Kind::kKernel) json.key("sizeParam").value(format::rule_param("kernel-too-large"));
  // Only overriding params get this key; the rest omit it rather than writing false.
  if (format::is_override(p)) json.key("override").value(true);
  json.key("required").value(p.required);
  json.end_object();
}

void actions(JsonWriter& json) {
  json.key("actions").begin_array();
  for (const format::Action& a : format::actions()) {
    json.begin_object();
    json.key("name").value(a.name);
    json.key("type").value(a.type);
    json.key("family").value(format::family_name(a.family));
    words(json, format::find_words(key("action:", a.name)));
    json.key("size").value(a.size);
    // Every size rule except kFixed marks the action as variable in size.
    json.key("variableSize").value(a.size_rule != format::SizeRule::kFixed);
    json.key("params").begin_array();
    for (const format::Param& p : a.params) param(json, a, p);
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

// The rule book: each rule with its level, the result code it ends a compile with (0 when the
// compile goes on), its named numbers and the param they bound.
void rules(JsonWriter& json) {
  json.key("rules").begin_array();
  for (const format::Rule& r : format::kRules) {
    json.begin_object();
    json.key("id").value(r.id);
    json.key("kind").value(r.kind);
    json.key("level").value(format::level_name(r.level));
    json.key("result").value(r.result);
    json.key("what").value(r.what);
    json.key("limits").begin_object();
    // Limits with an empty name are skipped, so they never become keys.
    for (const format::Limit& l : r.limits)
      if (!l.name.empty()) json.key(l.name).value(l.value);
    json.end_object();
    if (!r.param.empty()) json.key("param").value(r.param);
    json.end_object();
  }
  json.end_array();
  // The result-code table comes after the rules, so each rule's "result" can be looked up in it.
  json.key("resultCodes").begin_array();
  for (const format::ResultMeaning& m : format::kResultCodes) {
    json.begin_object();
    json.key("code").value(m.code);
    json.key("meaning").value(m.meaning);
    json.end_object();
  }
  json.end_array();
}

}  // namespace

void write_schema(JsonWriter& json) {
  json.begin_object();
  json.key("format").value("vmf");
  // The version is read from the required value of the header field named "version", so the
  // top-level number and the header row cannot disagree.
  json.key("formatVersion").value(int64_t(*format::header_field("version").required));
  json.key("scrambleMask").value(int64_t(format::kScrambleMask));
  // The sections are written in this order inside the one top-level object.
  header(json);
  element(json);
  actions(json);
  rules(json);
  json.end_object();
}

}  // namespace vmx::format
