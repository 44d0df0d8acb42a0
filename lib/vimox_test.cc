// The C interface against the real vmxmk: the same result codes, messages and frame bytes, in
// memory and on disk, from several threads at once; and what it says about frames and
// definitions that are broken or hostile.
#include <gtest/gtest.h>
#include <vimox.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "version.h"

namespace {

using vmx::testing::definition;
using vmx::testing::read_bytes;
using vmx::testing::read_file;
using vmx::testing::write_file;

const std::string kElement = "<element left='1' top='2' width='30' height='40' actions='9'/>";
const std::string kAction = "<action name='negative' id='9'/>";

// Owns what the library hands out.
struct Text {
  char* p = nullptr;
  ~Text() { vimox_free(p); }
  std::string str() const { return p ? p : ""; }
};
struct Bytes {
  unsigned char* p = nullptr;
  size_t n = 0;
  ~Bytes() { vimox_free(p); }
  std::vector<uint8_t> vec() const { return std::vector<uint8_t>(p, p + n); }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// vmxmk's output without the configuration file's line, which a library compile does not read.
std::string compile_messages(const std::string& output) {
  std::string kept;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(start, 16, "@vxf_read_config") != 0) kept += output.substr(start, end - start);
    start = end;
  }
  return kept;
}

class VimoxTest : public ::testing::Test {
 protected:
  vmx::testing::TempDir dir{"vimox-test"};
};

TEST_F(VimoxTest, CompilesAsVmxmkDoesInMemoryAndOnDisk) {
  const std::string photo = dir / "photo.jpg";
  write_file(photo, read_file(VMX_EXAMPLES_DIR "/sample.jpg"));
  const std::string sample = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  struct Case {
    const char* what;
    std::string xml;
    bool with_photo;
  } cases[] = {
      {"the sample with its photo", sample, true},
      {"the sample without a photo", sample, false},
      {"CR LF line ends, as a file is read", replaced(sample, "\n", "\r\n"), true},
      {"text after a zero byte is not read", sample + std::string(1, '\0') + "<x>", true},
      {"no root element", "", true},
      {"no header", "<frame><elements/></frame>", true},
      {"version 2", replaced(definition(kElement, kAction), "<version>1<", "<version>2<"), true},
      {"no elements", "<frame><header><version>1</version></header></frame>", true},
      {"no action record", definition(kElement, "<action name='nothing' id='9'/>"), true},
      {"101 elements", definition([] {
         std::string e;
         for (int i = 0; i < 101; ++i) e += kElement;
         return e;
       }(), kAction), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "def.xml", c.xml);
    std::vector<std::string> args = {"-if", dir / "def.xml", "-o", dir / "vmxmk.vmf"};
    if (c.with_photo) args.insert(args.end(), {"-ii", photo});
    vmx::testing::RunResult made = vmx::testing::run_vmxmk(args);
    std::string expected = compile_messages(made.output);
    bool has_frame = made.status == 0;

    vimox_photo by_path = {nullptr, 0, photo.c_str()};
    Text messages;
    int32_t code = vimox_compile_to_file(c.xml.data(), c.xml.size(),
                                         c.with_photo ? &by_path : nullptr,
                                         (dir / "lib.vmf").c_str(), &messages.p);
    EXPECT_EQ(code, made.status);
    EXPECT_EQ(replaced(messages.str(), "lib.vmf", "vmxmk.vmf"), expected);
    if (has_frame) {
      EXPECT_EQ(read_bytes(dir / "lib.vmf"), read_bytes(dir / "vmxmk.vmf"));
    }
    EXPECT_EQ(std::filesystem::exists(dir / "lib.vmf"), has_frame);

    std::string photo_bytes = read_file(photo);
    vimox_photo in_memory = {photo_bytes.data(), photo_bytes.size(), nullptr};
    Bytes frame;
    Text memory_messages;
    code = vimox_compile(c.xml.data(), c.xml.size(), c.with_photo ? &in_memory : nullptr,
                         &frame.p, &frame.n, &memory_messages.p);
    EXPECT_EQ(code, made.status);
    std::string named = replaced(replaced(expected, dir / "vmxmk.vmf", "(memory)"), photo,
                                 "(memory)");
    EXPECT_EQ(memory_messages.str(), named);
    EXPECT_EQ(frame.p != nullptr, has_frame);
    if (has_frame) {
      EXPECT_EQ(frame.vec(), read_bytes(dir / "vmxmk.vmf"));
    }
  }
}

TEST_F(VimoxTest, PhotoPathThatNamesNothing) {
  std::string xml = definition(kElement, kAction);
  vimox_photo missing = {nullptr, 0, "/nonexistent/photo.jpg"};
  Bytes frame;
  Text messages;
  EXPECT_EQ(vimox_compile(xml.data(), xml.size(), &missing, &frame.p, &frame.n, &messages.p), 10);
  EXPECT_EQ(messages.str(), "main: can't read image file(/nonexistent/photo.jpg)!\n");
  EXPECT_EQ(frame.p, nullptr);
}

TEST_F(VimoxTest, ThreadsCompileAtOnceWithTheResultsOfOneThread) {
  constexpr int kThreads = 6, kEach = 40;
  auto xml = [](int n) {
    return definition("<element left='" + std::to_string(n) + "' top='2' width='30' height='40'/>",
                      kAction);
  };
  std::vector<std::vector<uint8_t>> expected;
  for (int n = 0; n < kThreads * kEach; ++n) {
    std::string text = xml(n);
    Bytes frame;
    ASSERT_EQ(vimox_compile(text.data(), text.size(), nullptr, &frame.p, &frame.n, nullptr), 0);
    expected.push_back(frame.vec());
  }
  std::vector<int> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        int n = t * kEach + i;
        std::string text = xml(n);
        Bytes frame;
        Text messages;
        vimox_check_result* check = nullptr;
        if (vimox_compile(text.data(), text.size(), nullptr, &frame.p, &frame.n, &messages.p) != 0 ||
            frame.vec() != expected[size_t(n)] ||
            vimox_check(text.data(), text.size(), &check) != 0 || check->result_code != 0)
          ++mismatches[size_t(t)];
        vimox_check_free(check);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST_F(VimoxTest, CheckGivesPlacesKindsAndVmxmksCode) {
  std::string xml = "<frame>\n<header><version>1</version></header>\n<elements>" + kElement +
                    "</elements>\n<actions><action name='negative' id='9'><bogus/></action>"
                    "</actions>\n</frame>";
  vimox_check_result* result = nullptr;
  ASSERT_EQ(vimox_check(xml.data(), xml.size(), &result), VIMOX_OK);
  EXPECT_EQ(result->result_code, 0);
  ASSERT_EQ(result->count, 1u);
  const vimox_diagnostic& d = result->diagnostics[0];
  EXPECT_STREQ(d.severity, "warning");
  EXPECT_EQ(d.line, 4);
  EXPECT_GT(d.column, 1);
  EXPECT_STREQ(d.kind, "unknown-child");
  EXPECT_NE(std::strstr(d.message, "bogus"), nullptr);
  vimox_check_free(result);

  ASSERT_EQ(vimox_check("", 0, &result), VIMOX_OK);
  EXPECT_EQ(result->result_code, 13);
  EXPECT_GE(result->count, 1u);
  vimox_check_free(result);
}

TEST_F(VimoxTest, DecodeWriteBackAndPhotoOfTheSample) {
  std::string xml = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  std::string photo = read_file(VMX_EXAMPLES_DIR "/sample.jpg");
  vimox_photo p = {photo.data(), photo.size(), nullptr};
  Bytes frame;
  ASSERT_EQ(vimox_compile(xml.data(), xml.size(), &p, &frame.p, &frame.n, nullptr), 0);

  Text json;
  ASSERT_EQ(vimox_decode(frame.p, frame.n, &json.p), VIMOX_OK);
  EXPECT_NE(json.str().find("\"gaussian_blur\""), std::string::npos);
  EXPECT_NE(json.str().find("\"problems\": []"), std::string::npos);

  Text back, notes;
  ASSERT_EQ(vimox_to_xml(frame.p, frame.n, &back.p, &notes.p), VIMOX_OK);
  EXPECT_EQ(notes.str(), "");
  Bytes again;
  ASSERT_EQ(vimox_compile(back.p, std::strlen(back.p), &p, &again.p, &again.n, nullptr), 0);
  EXPECT_EQ(again.vec(), frame.vec());

  Bytes embedded;
  ASSERT_EQ(vimox_photo_bytes(frame.p, frame.n, &embedded.p, &embedded.n), VIMOX_OK);
  EXPECT_EQ(std::string(embedded.p, embedded.p + embedded.n), photo);
}

TEST_F(VimoxTest, BrokenFramesAreDamagedNeverRead) {
  std::string xml = read_file(VMX_EXAMPLES_DIR "/sample.xml");
  std::string photo = read_file(VMX_EXAMPLES_DIR "/sample.jpg");
  vimox_photo p = {photo.data(), photo.size(), nullptr};
  Bytes frame;
  ASSERT_EQ(vimox_compile(xml.data(), xml.size(), &p, &frame.p, &frame.n, nullptr), 0);
  std::vector<uint8_t> good = frame.vec();

  // Each broken frame in a buffer of exactly its size, so that ASan sees any read past it.
  auto damaged = [](std::vector<uint8_t> bytes) {
    auto copy = std::make_unique<uint8_t[]>(std::max<size_t>(bytes.size(), 1));
    std::copy(bytes.begin(), bytes.end(), copy.get());
    Text json, xml, notes;
    Bytes photo;
    int32_t decoded = vimox_decode(copy.get(), bytes.size(), &json.p);
    int32_t written = vimox_to_xml(copy.get(), bytes.size(), &xml.p, &notes.p);
    int32_t extracted = vimox_photo_bytes(copy.get(), bytes.size(), &photo.p, &photo.n);
    return decoded == VIMOX_ERROR_DAMAGED && written == VIMOX_ERROR_DAMAGED &&
           extracted == VIMOX_ERROR_DAMAGED && xml.p == nullptr && !notes.str().empty() &&
           photo.p == nullptr;
  };
  auto with_i32 = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[offset + size_t(i)] = uint8_t(value >> (8 * i));
    return b;
  };
  EXPECT_TRUE(damaged({}));
  EXPECT_TRUE(damaged(std::vector<uint8_t>(good.begin(), good.begin() + 100)));
  EXPECT_TRUE(damaged(std::vector<uint8_t>(good.begin(), good.end() - 1)));
  EXPECT_TRUE(damaged(std::vector<uint8_t>(good.begin(), good.begin() + 300)));
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_TRUE(damaged(longer));
  // The first element record's size word (scrambled as stored): 2 GiB, and -1.
  EXPECT_TRUE(damaged(with_i32(253, 0x7fffffff ^ 0x5a5a5a5a)));
  EXPECT_TRUE(damaged(with_i32(253, 0xffffffff ^ 0x5a5a5a5a)));

  Text json;
  EXPECT_EQ(vimox_decode(nullptr, 5, &json.p), VIMOX_ERROR_ARGUMENT);
  EXPECT_EQ(vimox_compile(nullptr, 0, nullptr, nullptr, nullptr, nullptr), VIMOX_ERROR_ARGUMENT);
}

TEST(VimoxSchema, IsTheToolsJson) {
  Text json;
  ASSERT_EQ(vimox_schema(&json.p), VIMOX_OK);
  EXPECT_EQ(json.str().front(), '{');
  EXPECT_NE(json.str().find("\"gaussian_blur\""), std::string::npos);
  EXPECT_STREQ(vimox_version(), VMX_VERSION);
}

}  // namespace
