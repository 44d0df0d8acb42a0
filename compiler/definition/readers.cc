// Definition value readers, built on TinyXML's element, attribute and text calls only.
#include "compiler/definition/readers.h"

#include "compiler/definition/convert.h"

namespace vmx {

const char* find_child_text(const TiXmlElement& element, const char* name) {
  // Only the first child with this exact name is looked at; a later sibling of the same name is
  // never reached, even when the first has no text.
  const TiXmlElement* child = element.FirstChildElement(name);
  return child ? child->GetText() : nullptr;
}

int32_t child_int(const TiXmlElement& element, const char* name, int32_t fallback) {
  const char* text = find_child_text(element, name);
  // Any text found is converted, so non-numeric text gives to_int's result (0 for "abc"), not the
  // fallback.
  return text ? to_int(text) : fallback;
}

double child_float(const TiXmlElement& element, const char* name, float fallback) {
  const char* text = find_child_text(element, name);
  // The float fallback is widened exactly, so 0.25f gives 0.25.
  return text ? to_double(text) : double(fallback);
}

const char* child_text(const TiXmlElement& element, const char* name, const char* fallback) {
  const char* text = find_child_text(element, name);
  return text ? text : fallback;
}

int32_t attr_int(const TiXmlElement& element, const char* name, int32_t fallback) {
  const char* text = element.Attribute(name);
  // An empty attribute is still text, so it converts to 0 rather than the fallback.
  return text ? to_int(text) : fallback;
}

const char* attr_text(const TiXmlElement& element, const char* name, const char* fallback) {
  const char* text = element.Attribute(name);
  return text ? text : fallback;
}

std::array<int32_t, 4> read_colour(const char* text, std::array<int32_t, 4> presets) {
  if (text) scan_ints(text, presets.data(), 4);
  return presets;
}

}  // namespace vmx
