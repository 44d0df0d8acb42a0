// The frame header as values: what the definition's <header> gives, what the compiler works out
// while writing, and the 253 bytes both become.
#pragma once

#include <tinyxml.h>

#include <array>
#include <cstdint>
#include <string>

#include "compiler/format/catalogue.h"

namespace vmx {

// Read from the children of <header>, with the catalogue's defaults.
struct HeaderValues {
  int32_t version = 0;
  int32_t image_width = 0;
  int32_t image_height = 0;
  int32_t frame_count = 1;
  std::string name;
  std::string author;
  std::string email;
};

// Where the sections of the file lie; all 0 in the first copy of the header, which a failed
// compile leaves behind it only until the file is deleted.
struct Sections {
  int32_t element_count = 0;
  int32_t elements_offset = 0;
  int32_t action_count = 0;
  int32_t actions_offset = 0;
  int32_t image_offset = 0;
  int32_t image_size = 0;
};

using HeaderBytes = std::array<uint8_t, format::kHeaderSize>;

HeaderValues read_header(const TiXmlElement& head);

// The header's bytes: magic and size, the values, the sections; texts cut to their field less
// one byte, the rest 0.
HeaderBytes encode_header(const HeaderValues& values, const Sections& sections);

}  // namespace vmx
