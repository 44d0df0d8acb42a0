// Header values in, header bytes out, every offset taken from the catalogue.
#include "compiler/records/header.h"

#include <algorithm>
#include <cstring>

#include "compiler/definition/readers.h"

namespace vmx {
namespace {

using format::header_field;
using format::HeaderField;

// Bound at compile time, so a name missing from the catalogue does not build.
constexpr const HeaderField& kMagic = header_field("magic");
// The section fields below are filled only from Sections, never from the definition.
constexpr const HeaderField& kSizeField = header_field("header_size");
constexpr const HeaderField& kVersion = header_field("version");
constexpr const HeaderField& kElementCount = header_field("element_count");
constexpr const HeaderField& kElementsOffset = header_field("elements_offset");
constexpr const HeaderField& kActionCount = header_field("action_count");
constexpr const HeaderField& kActionsOffset = header_field("actions_offset");
constexpr const HeaderField& kImageWidth = header_field("image_width");
constexpr const HeaderField& kImageHeight = header_field("image_height");
constexpr const HeaderField& kImageOffset = header_field("image_offset");
constexpr const HeaderField& kImageSize = header_field("image_size");
constexpr const HeaderField& kFrameCount = header_field("frame_count");
constexpr const HeaderField& kName = header_field("name");
constexpr const HeaderField& kAuthor = header_field("author");
constexpr const HeaderField& kEmail = header_field("email");

int32_t read_int(const TiXmlElement& head, const HeaderField& f) {
  // A missing child takes the field's catalogue value as its default.
  return child_int(head, f.child, f.value);
}

std::string read_text(const TiXmlElement& head, const HeaderField& f) {
  // A missing text child reads as empty, which leaves that field all zero.
  return child_text(head, f.child, "");
}

void put(HeaderBytes& h, const HeaderField& f, int32_t value) { put_i32(h, f.offset, value); }

void put(HeaderBytes& h, const HeaderField& f, const std::string& text) {
  // At most width less one byte is copied and no terminator is written; the last byte stays 0 only
  // because the array starts zeroed, so a 20-character name in a 16-byte field keeps its first 15
  // characters.
  size_t n = std::min(text.size(), size_t(f.width) - 1);
  std::memcpy(h.data() + f.offset, text.data(), n);
}

}  // namespace

// Only values the definition supplies are read; counts, offsets and sizes arrive later as
// Sections.
HeaderValues read_header(const TiXmlElement& head) {
  HeaderValues v;
  v.version = read_int(head, kVersion);
  v.image_width = read_int(head, kImageWidth);
  v.image_height = read_int(head, kImageHeight);
  v.frame_count = read_int(head, kFrameCount);
  v.name = read_text(head, kName);
  v.author = read_text(head, kAuthor);
  v.email = read_text(head, kEmail);
  return v;
}

HeaderBytes encode_header(const HeaderValues& v, const Sections& s) {
  // Zero-filled first, so every byte no field writes, including the tails of the text fields, is
  // 0.
  HeaderBytes h{};
  // The magic is copied at its full width, with no byte held back for a terminator, unlike the
  // text fields.
  std::memcpy(h.data() + kMagic.offset, kMagic.fixed_text.data(), kMagic.width);
  // The size word is the catalogue's own value, never anything read from the definition.
  put(h, kSizeField, kSizeField.value);
  put(h, kVersion, v.version);
  put(h, kElementCount, s.element_count);
  put(h, kElementsOffset, s.elements_offset);
  put(h, kActionCount, s.action_count);
  put(h, kActionsOffset, s.actions_offset);
  put(h, kImageWidth, v.image_width);
  put(h, kImageHeight, v.image_height);
  put(h, kImageOffset, s.image_offset);
  put(h, kImageSize, s.image_size);
  put(h, kFrameCount, v.frame_count);
  put(h, kName, v.name);
  put(h, kAuthor, v.author);
  put(h, kEmail, v.email);
  return h;
}

}  // namespace vmx
