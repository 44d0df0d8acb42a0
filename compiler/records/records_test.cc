// Element records and the action dispatcher, read back from what they hand on.
#include "compiler/records/records.h"

#include <gtest/gtest.h>

#include "compiler/base/bytes.h"
#include "compiler/base/log.h"
#include "compiler/testing/support.h"

namespace vmx {
namespace {

// What a stage handed on, joined as a file would hold it, with the count the stage returned and
// everything it logged.
struct Written {
  std::vector<uint8_t> bytes;  // unscrambled after each size word
  size_t count;
  std::string log;
};

// Runs one of the record stages on `xml` (the "elements" or "actions" element), joining the
// records it hands on as a file would.
template <typename Stage>
Written write_records(const std::string& xml, Stage stage) {
  auto doc = testing::parse(xml);
  StringLog log;
  std::vector<uint8_t> bytes;
  auto emit = [&bytes](std::span<const uint8_t> r) {
    bytes.insert(bytes.end(), r.begin(), r.end());
  };
  // The element stage returns uint32_t and the action stage int, so both are brought to size_t.
  size_t count = static_cast<size_t>(stage(testing::root(*doc), log, emit));
  // Walks the joined bytes record by record using each plain size word, unscrambling from after
  // that word to the record's end; every size word must be right for the walk to land on the next
  // record.
  for (size_t at = 0; at + 4 <= bytes.size();) {
    size_t size = get_u32(bytes, at);
    bytes = testing::unscrambled(bytes, at + 4, at + size);
    at += size;
  }
  return {bytes, count, log.text()};
}

// An identity scale, so geometry reads back exactly as written.
Written elements(const std::string& body) {
  return write_records("<elements>" + body + "</elements>",
                       [](const TiXmlElement& e, Log& log, const RecordSink& emit) {
                         return element_records(e, Scale{}, log, emit);
                       });
}

Written actions(const std::string& body) {
  // action_records already takes element, log and sink, so it is passed as it is.
  return write_records("<actions>" + body + "</actions>", action_records);
}

std::vector<int32_t> ids_of(const std::vector<uint8_t>& record) {
  std::vector<int32_t> ids;
  // Ids start at byte 36, and the last word, the terminating 0, is left out.
  for (size_t at = 36; at + 4 < record.size(); at += 4) ids.push_back(get_i32(record, at));
  return ids;
}

TEST(ElementRecords, ActionListRules) {
  const std::string bad = "parser_vxf_elements: used invalid action id!\n";
  // zeros is 48 '0' characters then "12"; cut to 49 characters the token is 48 zeros and "1", so
  // it reads as 1.
  std::string ids250, zeros = std::string(48, '0') + "12";
  for (int i = 1; i <= 250; ++i) ids250 += std::to_string(i) + ",";
  const struct {
    std::string list;
    std::vector<int32_t> ids;
    std::string log;
  } cases[] = {
      {"", {}, ""},
      {"3,7,12", {3, 7, 12}, ""},
      {"3,0,5", {3}, bad},
      {"0", {}, bad},
      {"x1", {}, bad},
      {"4,,6", {4}, bad},
      {",4", {}, bad},
      {"4,6,", {4, 6}, ""},
      {"5, -2", {5, -2}, ""},
      {zeros + ",9", {1, 9}, ""},  // only the first 49 characters of a token count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Written w = elements("<element width='1' height='1' actions='" + c.list + "'/>");
    ASSERT_EQ(w.count, 1u);
    // Every case is one accepted element whose size is the 40-byte base plus four bytes per kept
    // id.
    EXPECT_EQ(get_i32(w.bytes, 0), int32_t(40 + 4 * c.ids.size()));
    ASSERT_EQ(w.bytes.size(), 40 + 4 * c.ids.size());
    EXPECT_EQ(ids_of(w.bytes), c.ids);
    EXPECT_EQ(get_i32(w.bytes, w.bytes.size() - 4), 0);
    EXPECT_EQ(w.log, c.log);
  }
  // 250 ids exceed the cap: 200 are kept, giving 40 + 4 * 200 = 840 bytes, and the cut is not
  // logged.
  Written many = elements("<element width='1' height='1' actions='" + ids250 + "'/>");
  EXPECT_EQ(many.bytes.size(), 840u);
  EXPECT_EQ(ids_of(many.bytes).back(), 200);
  EXPECT_EQ(many.log, "");
}

TEST(ElementRecords, FieldsDefaultsAndRejectedGeometry) {
  Written w = elements(
      "<element width='0' height='120'/>"
      "<element left='-3' top='4' width='-5' height='6' frame_index='7' frame_delay='8' "
      "first_op='9' photo_index=''/>"
      "<other width='1' height='1'/>"
      "<element width='1' height='1'/>");
  // The first element is refused for its zero width, and the message shows both values.
  EXPECT_EQ(w.log, "parser_elements: invalid width & height!(0x120)\n");
  ASSERT_EQ(w.count, 2u);
  ASSERT_EQ(w.bytes.size(), 80u);  // the second record follows the first directly
  // The second element's words: size, photo_index (an empty attribute reads as 0), the three
  // indices, the geometry with its negative width accepted, then the terminating 0.
  const int32_t expected[] = {40, 0, 7, 8, 9, -3, 4, -5, 6, 0};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(get_i32(w.bytes, 4 * i), expected[i]) << i;
  EXPECT_EQ(get_i32(w.bytes, 44), -1);  // absent photo_index
  EXPECT_EQ(get_i32(w.bytes, 48), 0);
}

TEST(ActionDispatch, NamesIdsAndMessages) {
  Written w = actions(
      "<action id='1'/>"                                   // no name
      "<action name='negative'/>"                          // no id
      "<action name='negative' id='abc'/>"
      "<action name='negative' id='0'/>"
      "<action name='noise' id='2'/>"
      "<action name='NEGATIVE' id='-5'><level>3</level></action>"
      "<action name='flip' id='7x'/>"
      "<action name='flip' id='7'/>"
      "<other name='flip' id='8'/>");
  // Messages run together because only the unknown-name one ends in a line feed; a missing id, a
  // non-numeric one and 0 all produce the same zero message.
  EXPECT_EQ(w.log,
            "parser_actions: action name isn't empty!"
            "parser_actions: action id isn't zero!(negative, zero)"
            "parser_actions: action id isn't zero!(negative, zero)"
            "parser_actions: action id isn't zero!(negative, zero)"
            "parser_actions: invalid action name(noise)!\n");
  // Kept: NEGATIVE with id -5, since names match regardless of case and only 0 is refused; flip
  // with "7x", read as 7; and flip with 7. The other child is never looked at.
  ASSERT_EQ(w.count, 3u);
  ASSERT_EQ(w.bytes.size(), 36u);
  // Each action record is three words: size 12, the stamped id, then the word the build produced.
  const int32_t expected[] = {12, -5, 14, 12, 7, 30, 12, 7, 30};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(get_i32(w.bytes, 4 * i), expected[i]) << i;
}

TEST(ActionDispatch, NoActionsWritesNothing) {
  // A comment as the only child yields no records and no log.
  Written w = actions("<!-- none -->");
  EXPECT_EQ(w.count, 0u);
  EXPECT_TRUE(w.bytes.empty());
  EXPECT_EQ(w.log, "");
}

}  // namespace
}  // namespace vmx
