// Every action of the catalogue through the built vmxmk: one record per action, each of the size
// its size rule gives and of its type id, and refused actions skipped with their messages while
// the compile goes on.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string_view>

#include "compiler/base/bytes.h"
#include "compiler/format/catalogue.h"
#include "compiler/testing/support.h"

namespace vmx {
namespace {

// The params that make the refusing builders accept; every other action is compiled with its
// defaults. The list of actions, their type ids and their sizes are the catalogue's.
const std::map<std::string_view, const char*> kParams = {
    {"rgb", "<red>1</red>"},
    {"color_level", "<channel>rgb</channel>"},
    {"rotate", "<angle>90.5</angle>"},
    {"filter", "<KSize>2</KSize><kernel>1,2,3,4</kernel>"},
    {"mix_layer", "<method>add</method>"},
    {"text", "<context>Hello</context><font_name>Arial</font_name>"},
    {"round", "<radius>8</radius>"},
    {"round2", "<radius>8</radius>"},
};

// The record's size by the action's size rule, for the params above: a 2 × 2 kernel, a text of
// five bytes.
size_t expected_size(const format::Action& a) {
  switch (a.size_rule) {
    case format::SizeRule::kFixed: return size_t(a.size);
    case format::SizeRule::kPerKernelCell: return size_t(a.size) * 4;
    case format::SizeRule::kPlusText: return size_t(a.size) + 5;
  }
  return 0;
}

const char* params_of(std::string_view name) {
  auto it = kParams.find(name);
  return it == kParams.end() ? "" : it->second;
}

// Each refused action sits before the catalogue's action of the same index and says what it logs.
const struct {
  const char* action;
  const char* log;
} kRefused[] = {
    {"<action name='color_level' id='900'><channel>purple</channel></action>",
     "parser_action_color_level: invalid color channel(purple)!\n"},
    {"<action name='mix_layer' id='901'><method>normal</method></action>", ""},
    {"<action name='filter' id='902'><KSize>0</KSize></action>",
     "parser_action_filter: invalid filter size(0)!\n"},
    {"<action name='filter' id='903'><KSize>2</KSize><kernel>1,2,3</kernel></action>",
     "parser_action_filter: invalid filter kernel(1,2,3)！"},
    {"<action name='text' id='904'><font_name>Arial</font_name></action>", ""},
};

int32_t id_of(size_t index) {
  // The ribbon keeps the id of its worked example.
  return format::actions()[index].name == "pcl_ribbon" ? 7 : int32_t(100 + index);
}

TEST(AllActions, CompileIntoOneRecordEach) {
  std::span<const format::Action> all = format::actions();
  ASSERT_EQ(all.size(), format::kActionCount);
  for (const auto& [name, params] : kParams) EXPECT_TRUE(format::find_action(name)) << name;

  std::string actions;
  std::string expected_log;
  for (size_t i = 0; i < all.size(); ++i) {
    if (i < std::size(kRefused)) {
      actions += kRefused[i].action;
      expected_log += kRefused[i].log;
    }
    actions += "<action name='" + std::string(all[i].name) + "' id='" + std::to_string(id_of(i)) +
               "'>" + params_of(all[i].name) + "</action>";
  }
  testing::TempDir dir;
  testing::write_file(
      dir / "all.xml",
      testing::definition("<element left='0' top='0' width='8' height='8'/>", actions));
  testing::RunResult run = testing::run_vmxmk({"-if", dir / "all.xml", "-o", dir / "all.vmf"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(expected_log), std::string::npos) << run.output;

  std::vector<uint8_t> file = testing::read_bytes(dir / "all.vmf");
  ASSERT_GE(file.size(), 29u);
  EXPECT_EQ(get_i32(file, 21), int32_t(all.size()));  // action count
  size_t at = get_u32(file, 25);                           // first action record
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    ASSERT_LE(at + 12, file.size());
    size_t size = get_u32(file, at);
    ASSERT_EQ(size, expected_size(all[i]));
    ASSERT_LE(at + size, file.size());
    std::vector<uint8_t> record = testing::unscrambled(
        std::vector<uint8_t>(file.begin() + at, file.begin() + at + size), 4, size);
    EXPECT_EQ(get_i32(record, 4), id_of(i));
    EXPECT_EQ(get_i32(record, 8), all[i].type);
    if (all[i].name == "pcl_ribbon") {
      const std::vector<uint8_t> ribbon = {
          0x14, 0x00, 0x00, 0x00,  // size = 20
          0x07, 0x00, 0x00, 0x00,  // action id = 7
          0x2B, 0x00, 0x00, 0x00,  // type = 43
          0x19, 0x00, 0x00, 0x00,  // swing = 25
          0x23, 0x00, 0x00, 0x00,  // frequency = 35
      };
      EXPECT_EQ(record, ribbon);
    }
    if (all[i].type == 40 || all[i].type == 63) {
      EXPECT_EQ(get_i32(record, 12), 8);  // "round2" is the "round" record
    }
    at += size;
  }
  EXPECT_EQ(at, file.size());  // no image: the last record ends the file
}

}  // namespace
}  // namespace vmx
