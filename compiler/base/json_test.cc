// The JSON writer's output is valid JSON for any bytes and numbers it is given.
#include "compiler/base/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace vmx {
namespace {

TEST(Json, NestedContainersAndEscapes) {
  std::ostringstream out;
  JsonWriter json(out);
  json.begin_object();
  json.key("text").value("q\"\\\n\x01\xff\xe5\x9c\xba");
  // value(1) and value(-2) go through the int32_t overload. The compact array gives "[1, -2]" on
  // the key's line.
  json.key("list").begin_compact_array().value(1).value(-2).end_array();
  json.key("empty").begin_array().end_array();
  // Both print 0.1: the float goes through shortest_f32, so its widened double's longer text never
  // appears.
  json.key("f32").value_f32(0.1f);
  json.key("f64").value(0.1);
  json.key("nan").value(std::numeric_limits<double>::quiet_NaN());
  json.key("flag").value(true);
  // Closing the root object adds the final line feed that the expected text ends with.
  json.end_object();
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"text\": \"q\\\"\\\\\\n\\u0001\xEF\xBF\xBD\xe5\x9c\xba\",\n"
            "  \"list\": [1, -2],\n"
            "  \"empty\": [],\n"
            "  \"f32\": 0.1,\n"
            "  \"f64\": 0.1,\n"
            "  \"nan\": \"NaN\",\n"
            "  \"flag\": true\n"
            "}\n");
}

TEST(Json, Utf8Validation) {
  EXPECT_TRUE(is_utf8("plain \xe5\x9c\xba \xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(is_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(is_utf8("\xe5\x9c"));      // cut short
  // 0xB3 is a continuation byte, so as a lead byte it is refused at once.
  EXPECT_FALSE(is_utf8("\xb3\xa1"));      // GBK
}

}  // namespace
}  // namespace vmx
