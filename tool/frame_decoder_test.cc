// dump and the decoder: the definition's values come back; damaged and hostile files give a
// clear error at the right offset and a nonzero status, and never a crash or a read outside them.
#include "compiler/decode/frame_decoder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "compiler/decode/dump.h"
#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "tool/test_support.h"

namespace vmx::tool {
using decode::ActionRecord;
using decode::DecodedFrame;
using decode::decode_frame;
using decode::print_dump;
using decode::print_problems;
namespace {

using vmx::testing::read_bytes;
using vmx::testing::TempDir;
using vmx::testing::write_file;

// One of each kind of value: a byte that wrapped, an unaligned float, a named choice, a kernel,
// an attribute colour, a text with its brush and position, a double, a colour that loses a number.
const char kRich[] = R"(<frame>
  <header><version>1</version><image_width>64</image_width><name>Rich</name><author>场景</author></header>
  <elements>
    <element left="-3" top="4" width="56" height="40" photo_index="0" actions="1,2,3,4,5,6,7"/>
  </elements>
  <actions>
    <action name="rotate" id="1"><flag>257</flag><angle>90.1</angle></action>
    <action name="color_level" id="2"><channel>RGB</channel><gamma>0.5</gamma></action>
    <action name="filter" id="3"><KSize>2</KSize><Kfactor>4</Kfactor><kernel>1,-2,3,4</kernel></action>
    <action name="pcl_blinds" id="4" color="10,20,30,40"><blind_x>300</blind_x></action>
    <action name="text" id="5"><context>Hi &amp; bye</context><font_name>Arial</font_name><front_brush><color1>255,10,20,30</color1></front_brush><postion>1,2,3,4</postion></action>
    <action name="pcl_whirl_pinch" id="6"><whirl>0.3</whirl></action>
    <action name="mix_pixel" id="7"><rgb>1,2,3,4</rgb></action>
  </actions>
</frame>
)";

// The exact JSON that `dump --json` must print for kRich compiled with the six-byte photo. Flag
// 257 comes back as 1 and blind_x 300 comes back as 44, because only the low 8 bits are kept. The
// channel comes back as lowercase "rgb". mix_pixel's second number is null because its record does
// not keep it, and defaults fill every param the definition leaves out. Offsets chain: 321+17=338,
// 338+28=366, and so on up to 667+16=683, where the photo starts; 683+6=689 is the size.
const char kRichJson[] = R"({
  "file": "frame.vmf",
  "size": 689,
  "header": {
    "magic": "vimox",
    "header_size": 253,
    "version": 1,
    "element_count": 1,
    "elements_offset": 253,
    "action_count": 7,
    "actions_offset": 321,
    "image_width": 64,
    "image_height": 0,
    "image_offset": 683,
    "image_size": 6,
    "frame_count": 1,
    "reserved": 0,
    "name": "Rich",
    "author": "场景",
    "email": ""
  },
  "elements": [
    {
      "offset": 253,
      "size": 68,
      "fields": {
        "photo_index": 0,
        "frame_index": 0,
        "frame_delay": 0,
        "first_op": 0,
        "left": -3,
        "top": 4,
        "width": 56,
        "height": 40,
        "actions": [1, 2, 3, 4, 5, 6, 7]
      }
    }
  ],
  "actions": [
    {
      "offset": 321,
      "size": 17,
      "name": "rotate",
      "type": 1,
      "id": 1,
      "params": {
        "flag": 1,
        "angle": 90.1
      }
    },
    {
      "offset": 338,
      "size": 28,
      "name": "color_level",
      "type": 5,
      "id": 2,
      "params": {
        "gamma": 0.5,
        "low": 0,
        "high": 255,
        "channel": "rgb"
      }
    },
    {
      "offset": 366,
      "size": 128,
      "name": "filter",
      "type": 13,
      "id": 3,
      "params": {
        "KSize": 2,
        "Kfactor": 4,
        "Koffset": 0,
        "kernel": [1, -2, 3, 4]
      }
    },
    {
      "offset": 494,
      "size": 21,
      "name": "pcl_blinds",
      "type": 52,
      "id": 4,
      "params": {
        "blind_x": 44,
        "width": 10,
        "color": [10, 20, 30, 40]
      }
    },
    {
      "offset": 515,
      "size": 124,
      "name": "text",
      "type": 35,
      "id": 5,
      "params": {
        "ani_type": 0,
        "ani_loop": 1,
        "ani_power": 0,
        "sta_type": 0,
        "sta_power": 0,
        "font_name": "Arial",
        "font_size": 14,
        "font_style": 0,
        "charset": 134,
        "angle": 0,
        "front_brush/type": 0,
        "front_brush/color1": [255, 10, 20, 30],
        "front_brush/color2": [0, 0, 0, 0],
        "front_brush/image_index": 0,
        "back_brush/type": 0,
        "back_brush/color1": [0, 0, 0, 0],
        "back_brush/color2": [0, 0, 0, 0],
        "back_brush/image_index": 0,
        "left": 1,
        "top": 2,
        "width": 3,
        "height": 4,
        "string_index": -1,
        "context": "Hi & bye"
      }
    },
    {
      "offset": 639,
      "size": 28,
      "name": "pcl_whirl_pinch",
      "type": 56,
      "id": 6,
      "params": {
        "whirl": 0.3,
        "pinch": 0.5
      }
    },
    {
      "offset": 667,
      "size": 16,
      "name": "mix_pixel",
      "type": 27,
      "id": 7,
      "params": {
        "rgb": [1, null, 3, 4]
      }
    }
  ],
  "photo": {
    "offset": 683,
    "size": 6
  },
  "problems": []
}
)";

// Fixture that compiles kRich with a photo into a fresh temporary directory and keeps the frame
// file's bytes in bytes_, which tests change and decode in memory.
class Decoder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string photo = "photo!";
    // ASSERT_EQ in SetUp stops the test when the compile fails, so no test runs on an empty
    // bytes_.
    ASSERT_EQ(testing::compile(dir_.path().string(), kRich, &photo), 0);
    bytes_ = read_bytes(dir_ / "frame.vmf");
  }

  DecodedFrame decode(const std::vector<uint8_t>& bytes) {
    // Passes bytes.size() as the file size, so the in-memory copy stands for the whole file,
    // truncated copies included.
    return decode_frame(bytes, bytes.size());
  }

  // Problems as "offset: severity: message".
  static std::string problems(const DecodedFrame& frame) {
    std::ostringstream out;
    // "f" as the file name gives the "f:" prefix seen in every expected problem line.
    print_problems(frame, "f", out);
    return out.str();
  }

  std::string dump_text(const DecodedFrame& frame) {
    std::ostringstream out;
    print_dump(frame, "f", out);
    return out.str();
  }

  void put_i32(size_t offset, int32_t value) {
    // Writes the value little-endian through its unsigned form: byte i gets bits 8i to 8i+7, so
    // -28 becomes e4 ff ff ff. offset+3 must lie inside bytes_.
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
  }

  TempDir dir_{"vmftool-test"};
  std::vector<uint8_t> bytes_;
};

TEST_F(Decoder, DumpJsonGivesBackTheDefinitionsValues) {
  // Runs the built tool in the temporary directory, so "frame.vmf" resolves there and the JSON's
  // "file" field is that plain name.
  testing::Run run = testing::vmftool({"dump", "--json", "frame.vmf"}, dir_.path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kRichJson);
}

TEST_F(Decoder, EveryTruncationIsAnError) {
  // Every proper prefix, the empty one included, must yield an error; the full length is left out
  // because the whole file is valid.
  for (size_t length = 0; length < bytes_.size(); ++length) {
    std::vector<uint8_t> cut(bytes_.begin(), bytes_.begin() + long(length));
    DecodedFrame frame = decode(cut);
    EXPECT_TRUE(frame.has_errors()) << length;
  }
  // The last bytes missing: the photo is cut short, said at the file's end.
  std::vector<uint8_t> cut(bytes_.begin(), bytes_.end() - 2);
  // With two bytes cut, the photo holds 4 of its 6 bytes, and the problem is placed at the file's
  // end, 683+4=687.
  EXPECT_EQ(problems(decode(cut)),
            "f:687: error: the photo is cut short: the header gives it 6 bytes at offset 683, the "
            "file holds 4\n");
}

TEST_F(Decoder, EveryBitFlipInTheStructureIsAnError) {
  // The header's structural fields, each record's size word, and the element's id list end.
  std::vector<std::pair<size_t, size_t>> ranges = {{0, 29}, {37, 45}, {253, 257}};
  // Adds each action record's 4-byte size word, located by decoding the undamaged bytes; together
  // with the fixed ranges these are half-open, so {0, 29} covers bytes 0 to 28.
  for (const ActionRecord& a : decode(bytes_).actions) ranges.push_back({a.offset, a.offset + 4});
  for (auto [from, to] : ranges) {
    for (size_t at = from; at < to; ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        std::vector<uint8_t> flipped = bytes_;
        // Each bit is flipped alone on a fresh copy, so one case's damage never carries into the
        // next.
        flipped[at] ^= uint8_t(1 << bit);
        EXPECT_TRUE(decode(flipped).has_errors()) << "byte " << at << " bit " << bit;
      }
    }
  }
}

// Elsewhere a flip may be a value like any other; it shows, or it is reported.
TEST_F(Decoder, EveryOtherBitFlipShows) {
  std::string original = dump_text(decode(bytes_));
  // Stops at 683, the photo's offset, so only the header and the records are flipped.
  for (size_t at = 0; at < 683; ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> flipped = bytes_;
      flipped[at] ^= uint8_t(1 << bit);
      DecodedFrame frame = decode(flipped);
      // Passes when the decoder reports any problem, a warning included, or when the text dump
      // differs from the original; a flip that changes neither fails.
      EXPECT_TRUE(!frame.problems.empty() || dump_text(frame) != original)
          << "byte " << at << " bit " << bit;
    }
  }
}

// Each case overwrites one i32 and demands the exact problem text. For example, an image size of 5
// makes the photo end at 688, so one byte follows it and is reported there.
TEST_F(Decoder, DamagedFilesNameTheOffset) {
  struct Case {
    const char* name;
    size_t offset;
    int32_t value;
    const char* expected;
  } cases[] = {
      {"oversized element size word", 253, 0x7fffffff,
       "f:253: error: element record 1 at offset 253 has the size word 2147483647 (0x7fffffff); "
       "it must lie within 40 to 840\n"},
      {"oversized action size word", 321, 0x7ffffff0,
       "f:321: error: action record 1 at offset 321 is 2147483632 bytes long and runs past the "
       "end of the file at offset 689\n"},
      {"negative size word", 338, -28,
       "f:338: error: action record 2 at offset 338 has the size word -28 (0xffffffe4); it must "
       "lie within 12 to 2147483647\n"},
      {"element count too large", 13, 0x7fffffff,
       "f:13: error: the element count is 2147483647, outside 1 to 100\n"},
      {"version", 9, 2, "f:9: error: the version is 2; vmxmk writes only 1\n"},
      {"header size", 5, 254, "f:5: error: the header_size is 254, not 253\n"},
      {"image size too large", 41, 7,
       "f:689: error: the photo is cut short: the header gives it 7 bytes at offset 683, the file "
       "holds 6\n"},
      {"image size too small", 41, 5, "f:688: error: 1 bytes follow the photo\n"},
      {"actions offset", 25, 320,
       "f:25: error: the action records offset is 320, but the element records end at 321\n"
       "f:320: error: action record 1 at offset 320 is 4442 bytes long and runs past the end of "
       "the file at offset 689\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The saved copy restores bytes_ after each case, so the cases never combine.
    std::vector<uint8_t> saved = bytes_;
    put_i32(c.offset, c.value);
    EXPECT_EQ(problems(decode(bytes_)), c.expected);
    bytes_ = saved;
  }
}

TEST_F(Decoder, ProvisionalHeaderMarksAnUnfinishedCompile) {
  // Zeroing these six words makes the header look like the provisional copy. The expected output
  // holds that one message only, with nothing about the records.
  for (size_t offset : {13, 17, 21, 25, 37, 41}) put_i32(offset, 0);
  EXPECT_EQ(problems(decode(bytes_)),
            "f:13: error: the header is the provisional copy a compile writes first (zero counts "
            "and offsets): the compile that wrote this file did not finish\n");
}

TEST_F(Decoder, UnknownTypeIdIsShownRaw) {
  // Type 36 belongs to no action; the record's bytes after its frame are shown unscrambled.
  put_i32(321 + 8, 36 ^ 0x5A5A5A5A);
  DecodedFrame frame = decode(bytes_);
  EXPECT_EQ(problems(frame),
            "f:329: error: action record 1 has the type id 36, which no action has\n");
  // Decoding goes on past the unknown type, so all seven records still come back.
  ASSERT_EQ(frame.actions.size(), 7u);
  EXPECT_EQ(frame.actions[0].action, nullptr);
  // Raw holds the record's 17 bytes minus its 12-byte frame, 5 bytes: the u8 flag 1, then the four
  // bytes of the f32 angle.
  EXPECT_EQ(frame.actions[0].raw, (std::vector<uint8_t>{0x01, 0x33, 0x33, 0xb4, 0x42}));
}

TEST_F(Decoder, TrailingBytesWithoutPhoto) {
  // Recompiles into the same directory with no photo, overwriting frame.vmf. The last record then
  // ends at 683, and the appended byte lies past it.
  ASSERT_EQ(testing::compile(dir_.path().string(), kRich, nullptr), 0);
  std::vector<uint8_t> plain = read_bytes(dir_ / "frame.vmf");
  plain.push_back(0);
  EXPECT_EQ(problems(decode(plain)),
            "f:683: error: 1 bytes follow the last action record, but the header names no photo\n");
}

TEST_F(Decoder, ForeignFileStopsAfterTheHeader) {
  // 300 bytes is longer than the 253-byte header, so the failure comes from the magic, not from a
  // short file; only the first 53 characters of the message are pinned.
  std::vector<uint8_t> text(300, 'x');
  DecodedFrame frame = decode(text);
  EXPECT_TRUE(frame.has_errors());
  EXPECT_TRUE(frame.elements.empty());
  EXPECT_EQ(problems(frame).substr(0, 53),
            "f:0: error: the magic is \"xxxxx\", not \"vimox\": this i");
}

// The program: a damaged file is a clear error and a nonzero status for every command.
TEST_F(Decoder, ProgramsRefuseDamagedFiles) {
  // Cutting at 400 falls inside action record 3 (366 to 494), so every command meets the same
  // error.
  std::vector<uint8_t> cut(bytes_.begin(), bytes_.begin() + 400);
  write_file(dir_ / "cut.vmf", std::string(cut.begin(), cut.end()));
  std::string cwd = dir_.path().string();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "cut.vmf"},
                                               {"dump", "--json", "cut.vmf"},
                                               {"xml", "cut.vmf"},
                                               {"photo", "cut.vmf", "out.jpg"}}) {
    testing::Run run = testing::vmftool(args, cwd);
    EXPECT_EQ(run.status, 1) << args[0];
    // With --json the error text on stderr is not checked; the other commands must print it.
    if (args[1] != "--json") {
      EXPECT_NE(run.err.find("cut.vmf:366: error: action record 3 at offset 366 is 128 bytes long "
                             "and runs past the end of the file at offset 400"),
                std::string::npos)
          << run.err;
    }
  }
  // The photo command must leave no output file when its input is damaged.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.jpg"));
}

}  // namespace
}  // namespace vmx::tool
