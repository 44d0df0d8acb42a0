// Texts written into a definition so that TinyXML, loading it as vmxmk does (white space
// condensed, entities decoded, line ends normalised), gives back exactly the same bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmx {

// Content between an element's tags. Nothing when no content reads back as these bytes (a zero
// byte; white space only, with a carriage return among it). The empty text is written as
// nothing, which reads as an absent text.
std::optional<std::string> element_text(std::string_view bytes);

// The value of an attribute in double quotes. Nothing when the bytes hold a zero byte.
std::optional<std::string> attribute_text(std::string_view bytes);

}  // namespace vmx
