// The record engine: rows in, bytes out.
#include "compiler/format/build.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/base/ascii.h"
#include "compiler/definition/convert.h"
#include "compiler/definition/readers.h"

namespace vmx::format {
namespace {

// The element a param's value is read from, with its last name in `name`: the action itself, or
// the child a nested path leads to; null when a child on the way is missing.
const TiXmlElement* holder_of(const Param& p, const TiXmlElement& action, const char*& name) {
  const TiXmlElement* holder = &action;
  std::string_view path = p.path;
  size_t slash = path.rfind('/');
  name = p.path;
  if (slash == std::string_view::npos) return holder;
  name = p.path + slash + 1;
  for (std::string_view rest = path.substr(0, slash); holder && !rest.empty();) {
    size_t next = rest.find('/');
    holder = holder->FirstChildElement(std::string(rest.substr(0, next)).c_str());
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  return holder;
}

// The param's text as the definition gives it: the child's text, or the attribute; null when
// there is none.
const char* raw_text(const Param& p, const TiXmlElement& holder, const char* name) {
  return p.where == Where::kAttribute ? holder.Attribute(name) : find_child_text(holder, name);
}

void store_number(Record& record, const Param& p, const char* text) {
  if (p.kind == Kind::kFloat) {
    // The default passes through single precision, as the float reader's default always has.
    double value = text ? to_double(text) : double(static_cast<float>(p.dflt));
    if (p.storage == Storage::kF64)
      put_f64(record, p.offset, value);
    else
      put_f32(record, p.offset, value);
    return;
  }
  int32_t value = text ? to_int(text) : static_cast<int32_t>(p.dflt);
  switch (p.storage) {
    case Storage::kU8:
      put_u8(record, p.offset, value);
      break;
    case Storage::kU16:
      put_u16(record, p.offset, value);
      break;
    // An integer read into a floating field has lost its fraction already ("2.7" stores 2.0).
    case Storage::kF32:
      put_f32(record, p.offset, value);
      break;
    case Storage::kF64:
      put_f64(record, p.offset, value);
      break;
    default:
      put_i32(record, p.offset, value);
      break;
  }
}

void fill_param(Record& record, const Param& p, const TiXmlElement& action) {
  const char* name;
  const TiXmlElement* holder = holder_of(p, action, name);
  if (!holder) return;
  const char* raw = raw_text(p, *holder, name);
  switch (p.kind) {
    case Kind::kInt:
    case Kind::kFloat:
      store_number(record, p, raw);
      return;
    case Kind::kColour: {
      const char* text = raw ? raw : p.dflt_text;
      if (*p.dflt_text == '\0' && *text == '\0') return;  // an override not given
      std::array<int32_t, 4> c = read_colour(text, p.colour.presets);
      for (size_t i = 0; i < 4; ++i) put_u8(record, p.offset + i, c[p.colour.order[i]]);
      return;
    }
    case Kind::kIntList: {
      const char* text = raw ? raw : p.dflt_text;
      if (*text == '\0') return;
      int32_t values[64] = {};
      int count = std::min(p.bytes / 4, 64);
      scan_ints(text, values, count);
      for (int i = 0; i < count; ++i) put_i32(record, p.offset + 4 * size_t(i), values[i]);
      return;
    }
    case Kind::kText:
      if (p.storage == Storage::kText) {
        const char* text = raw ? raw : p.dflt_text;
        std::memcpy(record.data() + p.offset, text, std::min<size_t>(std::strlen(text), p.bytes));
      }
      return;
    case Kind::kKernel:
    case Kind::kChoice:
    case Kind::kIdList:
      return;  // the builder's
  }
}

}  // namespace

Record new_record(int32_t size, int32_t type) {
  Record record(static_cast<size_t>(size), 0);
  put_i32(record, kRecordSizeOffset, size);
  put_i32(record, kActionTypeOffset, type);
  return record;
}

void fill_params(Record& record, const Action& action, const TiXmlElement& element) {
  for (const Param& p : action.params) fill_param(record, p, element);
}

std::optional<Record> build_action(const Action& action, const TiXmlElement& element, Log& log) {
  if (action.build) return action.build(action, element, log);
  Record record = new_record(action.size, action.type);
  fill_params(record, action, element);
  return record;
}

int32_t choice_value(const Param& param, const char* text) {
  if (param.numbers_allowed && *text >= '0' && *text <= '9') return to_int(text);
  for (const Choice& c : param.choices)
    if (equals_ascii_nocase(c.name, text)) return c.value;
  return 0;
}

}  // namespace vmx::format
