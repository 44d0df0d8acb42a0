// Escaping for element contents and attribute values, checked by reading each result back.
#include "compiler/base/xml_text.h"

#include <tinyxml.h>

#include <cctype>

namespace vmx {
namespace {

// What TinyXML condenses: isspace in the C locale, which is also what it takes for blank.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void append_reference(std::string& out, char c) {
  out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
}

// Markup characters as entities; control bytes as character references (TinyXML maps those
// below 128 to the single byte); bytes from 128 on as they are, since a definition without an
// encoding declaration is read byte for byte.
bool append_plain(std::string& out, char c) {
  switch (c) {
    case '\0':
      return false;
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
  }
  if (static_cast<unsigned char>(c) < 0x20)
    append_reference(out, c);
  else
    out += c;
  return true;
}

std::optional<std::string> element_read_back(const std::string& content) {
  TiXmlDocument document;
  document.Parse(("<a>" + content + "</a>").c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  const TiXmlElement* a = document.FirstChildElement();
  if (document.Error() || !a) return std::nullopt;
  const char* text = a->GetText();
  return std::string(text ? text : "");
}

}  // namespace

std::optional<std::string> element_text(std::string_view bytes) {
  std::string out;
  bool all_blank = true;
  for (char c : bytes) all_blank = all_blank && is_blank(c);
  if (!bytes.empty() && all_blank) {
    // A text of blanks alone is dropped even when written as references; a CDATA section keeps
    // it, but line-end normalisation turns a carriage return in one into a line feed.
    if (bytes.find('\r') != std::string_view::npos) return std::nullopt;
    out = "<![CDATA[" + std::string(bytes) + "]]>";
  } else {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      // A single blank between two other characters survives condensing; any other blank is
      // written as a reference, which condensing leaves alone.
      if (is_blank(c)) {
        bool lone = c == ' ' && i > 0 && i + 1 < bytes.size() && !is_blank(bytes[i - 1]) &&
                    !is_blank(bytes[i + 1]);
        if (lone)
          out += ' ';
        else
          append_reference(out, c);
      } else if (!append_plain(out, c)) {
        return std::nullopt;
      }
    }
  }
  std::optional<std::string> back = element_read_back(out);
  if (!back || *back != bytes) return std::nullopt;
  return out;
}

std::optional<std::string> attribute_text(std::string_view bytes) {
  std::string out;
  for (char c : bytes)
    if (!append_plain(out, c)) return std::nullopt;
  TiXmlDocument document;
  document.Parse(("<a v=\"" + out + "\"/>").c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  const TiXmlElement* a = document.FirstChildElement();
  const char* back = a ? a->Attribute("v") : nullptr;
  if (document.Error() || !back || std::string_view(back) != bytes) return std::nullopt;
  return out;
}

}  // namespace vmx
