// Frame file -> definition and photo -> frame file gives the same bytes, with the real vmxmk on
// both ends: for the examples, for every action, and for a few hundred generated definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "compiler/decode/definition_writer.h"
#include "compiler/decode/frame_decoder.h"
#include "compiler/decode/frame_input.h"
#include "compiler/testing/cases.h"
#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "tool/test_support.h"

namespace vmx::tool {
using decode::DecodedFrame;
using decode::FrameBytes;
using decode::WrittenDefinition;
using decode::copy_photo;
using decode::decode_frame;
using decode::read_frame;
using decode::write_definition;
namespace {

using testing::Values;
using vmx::testing::read_bytes;
using vmx::testing::TempDir;
using vmx::testing::write_file;

int compile(const TempDir& dir, const std::string& xml, const std::string* photo) {
  return testing::compile(dir.path().string(), xml, photo);
}

// vmftool xml and photo as programs, then vmxmk again: the same bytes.
void expect_round_trip_through_programs(const TempDir& dir) {
  testing::Run xml = testing::vmftool({"xml", dir / "frame.vmf"});
  ASSERT_EQ(xml.status, 0) << xml.err;
  EXPECT_EQ(xml.err, "") << "no value should lack an exact text";
  std::string photo = dir / "again.photo";
  testing::Run extracted = testing::vmftool({"photo", dir / "frame.vmf", photo});
  bool has_photo = extracted.status == 0;
  if (!has_photo) {
    EXPECT_NE(extracted.err.find("holds no photo"), std::string::npos) << extracted.err;
  }
  write_file(dir / "again.xml", xml.out);
  std::vector<std::string> args = {"-if", dir / "again.xml", "-o", dir / "again.vmf"};
  if (has_photo) args.insert(args.end(), {"-ii", photo});
  ASSERT_EQ(testing::vmxmk(args).status, 0) << xml.out;
  EXPECT_EQ(read_bytes(dir / "again.vmf"), read_bytes(dir / "frame.vmf")) << xml.out;
}

TEST(RoundTrip, Examples) {
  for (const auto& entry : std::filesystem::directory_iterator(VMX_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".xml") continue;
    SCOPED_TRACE(entry.path().string());
    TempDir dir("vmftool-test");
    std::filesystem::copy(entry.path(), dir / "frame.xml");
    for (const char* extension : {".jpg", ".jpeg", ".bmp", ".gif", ".png"}) {
      std::filesystem::path photo = entry.path();
      photo.replace_extension(extension);
      if (std::filesystem::exists(photo))
        std::filesystem::copy(photo, dir / ("frame" + std::string(extension)));
    }
    // The bare form: photo and output found beside the definition, as the README shows.
    ASSERT_EQ(testing::vmxmk({dir / "frame.xml"}).status, 0);
    expect_round_trip_through_programs(dir);
    // A checked-in example is clean.
    testing::Run check = testing::vmftool({"check", entry.path().string()});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, entry.path().string() +
                             ": note: vmxmk would end with result code 0 (success) [result]\n");
  }
}

TEST(RoundTrip, EveryAction) {
  std::mt19937 rng(11);
  for (Values values : {Values::kPlain, Values::kKept, Values::kKept, Values::kKept}) {
    TempDir dir("vmftool-test");
    std::string xml = testing::every_action_definition(rng, values);
    std::string photo = testing::random_bytes(rng, 1500);
    ASSERT_EQ(compile(dir, xml, &photo), 0) << xml;
    std::string error;
    std::optional<FrameBytes> bytes = read_frame(dir / "frame.vmf", error);
    ASSERT_TRUE(bytes) << error;
    DecodedFrame frame = decode_frame(bytes->bytes, bytes->file_size);
    ASSERT_EQ(frame.actions.size(), format::actions().size()) << xml;
    for (size_t i = 0; i < frame.actions.size(); ++i)
      EXPECT_EQ(frame.actions[i].action, &format::actions()[i]);
    expect_round_trip_through_programs(dir);
  }
}

// Many definitions: decoded and written in this process (the programs are the same code), compiled
// by the real vmxmk on both ends. The sanitizer build runs fewer: the first 120 take every branch of
// the generator that all 300 take.
TEST(RoundTrip, GeneratedDefinitions) {
  std::mt19937 rng(2024);
  TempDir dir("vmftool-test");
  const int cases = vmx::testing::scaled_cases(300, 120);
  int compiled = 0;
  for (int i = 0; i < cases; ++i) {
    std::string xml = testing::random_definition(rng);
    bool with_photo = i % 4 != 0;
    std::string photo = testing::random_bytes(rng, size_t(i % 7 == 0 ? 0 : i * 13 % 3000));
    if (compile(dir, xml, with_photo ? &photo : nullptr) != 0) continue;  // a planted failure
    ++compiled;
    SCOPED_TRACE(xml);
    std::string error;
    std::optional<FrameBytes> bytes = read_frame(dir / "frame.vmf", error);
    ASSERT_TRUE(bytes) << error;
    DecodedFrame frame = decode_frame(bytes->bytes, bytes->file_size);
    ASSERT_TRUE(frame.problems.empty()) << frame.problems[0].message;
    WrittenDefinition written = write_definition(frame, bytes->bytes);
    ASSERT_TRUE(written.notes.empty()) << written.notes[0];
    write_file(dir / "again.xml", written.xml);
    std::vector<std::string> args = {"-if", dir / "again.xml", "-o", dir / "again.vmf"};
    if (frame.payload) {
      std::ofstream out(dir / "again.photo", std::ios::binary | std::ios::trunc);
      ASSERT_TRUE(
          copy_photo(dir / "frame.vmf", frame.payload->offset, frame.payload->size, out, error));
      args.insert(args.end(), {"-ii", dir / "again.photo"});
    }
    ASSERT_EQ(testing::vmxmk(args).status, 0) << written.xml;
    ASSERT_EQ(read_bytes(dir / "again.vmf"), read_bytes(dir / "frame.vmf")) << written.xml;
  }
  EXPECT_GT(compiled * 6, cases * 5);  // the generator plants few fatal mistakes
}

}  // namespace
}  // namespace vmx::tool
