// The shape of what TinyXML built, to hold against measure_text: its nesting and its fullest
// element, counting the partial tree a failed parse leaves. Shared by the tests and the
// definition fuzzer.
#pragma once

#include <tinyxml.h>

#include <algorithm>

#include "compiler/definition/bounded_input.h"

namespace vmx::testing {

inline TextShape tree_shape(const TiXmlNode& node, int depth = 0) {
  TextShape shape;
  if (const TiXmlElement* element = node.ToElement()) {
    shape.nesting = depth;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) ++shape.attributes;
  }
  for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling()) {
    TextShape inner = tree_shape(*child, depth + 1);
    shape.nesting = std::max(shape.nesting, inner.nesting);
    shape.attributes = std::max(shape.attributes, inner.attributes);
  }
  return shape;
}

// Whether the library's tree agrees with the measure: exactly after a clean parse; never beyond
// it after a failed one.
inline bool agrees(const TextShape& measured, const TextShape& built, bool parse_failed) {
  if (parse_failed)
    return built.nesting <= measured.nesting && built.attributes <= measured.attributes;
  return built.nesting == measured.nesting && built.attributes == measured.attributes;
}

}  // namespace vmx::testing
