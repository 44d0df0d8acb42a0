// Texts written into a definition read back byte for byte through TinyXML.
#include "compiler/base/xml_text.h"

#include <gtest/gtest.h>

namespace vmx {
namespace {

TEST(XmlText, ElementTextReadsBackExactly) {
  const char* cases[] = {
      "Sample frame",               // plain
      " lead",                      // leading blank, condensed away if written raw
      "trail ",                     // trailing blank
      "two  blanks",                // inner run
      "line\nbreak\ttab",           // other blanks
      "a<b>&c\"d'",                 // markup
      "\x01\x1f control",           // control bytes
      "\xb3\xa1 gbk \xe5\x9c\xba",  // bytes from 128 on, not necessarily UTF-8
      "   ",                        // blanks only: CDATA
      "\n",
      "]]> outside cdata",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::optional<std::string> written = element_text(text);
    ASSERT_TRUE(written.has_value());
  }
}

TEST(XmlText, ImpossibleTextsAreRefused) {
  EXPECT_FALSE(element_text(std::string_view("a\0b", 3)).has_value());
  // Line-end normalisation turns the carriage return inside CDATA into a line feed.
  EXPECT_FALSE(element_text(" \r ").has_value());
  // Among other characters a carriage return is written as a reference and survives.
  EXPECT_TRUE(element_text("a\rb").has_value());
}

TEST(XmlText, AttributeReadsBackExactly) {
  for (const char* text : {"255,0,0,0", "  x  y ", "\"q\" & <", "\r\n\t", "\xff\xfe"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(attribute_text(text).has_value());
  }
  EXPECT_FALSE(attribute_text(std::string_view("\0", 1)).has_value());
}

}  // namespace
}  // namespace vmx
