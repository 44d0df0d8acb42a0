// Element records: geometry, indices and the element's action id list. Built in one fixed area,
// with no allocation per element.
#include <array>
#include <string_view>

#include "compiler/base/bytes.h"
#include "compiler/base/log.h"
#include "compiler/definition/convert.h"
#include "compiler/definition/readers.h"
#include "compiler/format/catalogue.h"
#include "compiler/records/records.h"

namespace vmx {
namespace {

using format::element_field;
using format::ElementField;

// Width and height are looked up again only to word the rejection message; the action id field
// gives the attribute name and the offset where the id list starts.
constexpr const ElementField& kWidth = element_field("width");
constexpr const ElementField& kHeight = element_field("height");
constexpr const ElementField& kActionIds = element_field("actions");

// Fills the id fields; returns how many ids were kept.
size_t parse_action_ids(std::string_view list, std::span<uint8_t> record, Log& log) {
  // Ids go in consecutive words from the id field's offset; an empty list keeps none and logs
  // nothing, and the cap at kMaxActionIds drops the rest without a message.
  size_t n = 0;
  while (!list.empty() && n < format::kMaxActionIds) {
    size_t comma = list.find(',');
    std::string_view token = list.substr(0, comma);
    // Only the first kIdTokenChars characters of a token are converted; a result of 0, from a
    // literal zero, an empty token or non-numeric text, ends the list with earlier ids kept, so
    // "3,0,5" keeps only 3.
    int32_t id = to_int(token.substr(0, format::kIdTokenChars));
    if (id == 0) {
      log_message(log, "parser_vxf_elements: used invalid action id!\n");
      break;
    }
    put_i32(record, kActionIds.offset + 4 * n++, id);
    // A trailing comma leaves an empty list, which ends the loop with no message.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return n;
}

int32_t read_field(const TiXmlElement& e, const ElementField& f, Scale scale) {
  int32_t value = attr_int(e, f.name.data(), f.dflt);
  if (f.scale == format::Axis::kNone) return value;
  double factor = f.scale == format::Axis::kX ? scale.x : scale.y;
  // The product is truncated toward zero: a width of 5 with scale.x 1.5 becomes 7.
  return static_cast<int32_t>(static_cast<double>(value) * factor);
}

}  // namespace

uint32_t element_records(const TiXmlElement& elements, Scale scale, Log& log,
                         const RecordSink& emit) {
  std::array<uint8_t, format::kElementBase + 4 * format::kMaxActionIds> area;
  uint32_t written = 0;
  for (const TiXmlElement* e = elements.FirstChildElement("element"); e;
       e = e->NextSiblingElement("element")) {
    // Cleared for every element, so nothing from the previous record survives and the word after
    // the last kept id is 0.
    area.fill(0);
    bool usable = true;
    for (const ElementField& f : format::kElementFields) {
      // Fields of any other kind stay 0 here.
      if (f.kind != format::Kind::kInt) continue;
      int32_t value = read_field(*e, f, scale);
      // Only an exact 0 rejects, so negative sizes pass; the record is still filled, then dropped.
      if (f.non_zero && value == 0) usable = false;
      put_i32(area, f.offset, value);
    }
    if (!usable) {
      log_message(log, "parser_elements: invalid width & height!(%dx%d)\n",
                  read_field(*e, kWidth, scale), read_field(*e, kHeight, scale));
      continue;
    }
    size_t n = parse_action_ids(attr_text(*e, kActionIds.name.data(), ""), area, log);
    size_t size = format::kElementBase + 4 * n;  // the id after the last one stays 0
    put_i32(area, format::kRecordSizeOffset, static_cast<int32_t>(size));
    scramble(std::span(area.data() + 4, size - 4));
    // The span points into area, which the next element overwrites, so the sink must copy it
    // before returning.
    emit(std::span(area.data(), size));
    ++written;
  }
  return written;
}

}  // namespace vmx
