// The catalogue against the records it builds: names and type ids, and every row that a decoder
// or the schema reads being the place the value really lands.
#include "compiler/format/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "compiler/format/builder_testing.h"

namespace vmx {
namespace {

using format::Action;
using format::Kind;
using format::Param;
using format::Storage;

TEST(ActionTable, FiftyNineDistinctNamesAndTypeIds) {
  auto actions = format::actions();
  ASSERT_EQ(actions.size(), format::kActionCount);
  std::set<int32_t> types;
  for (const Action& a : actions) {
    EXPECT_TRUE(types.insert(a.type).second) << a.name;
    EXPECT_TRUE(a.type >= 1 && a.type <= 63 && a.type != 36 && a.type != 37 && a.type != 38 &&
                a.type != 57)
        << a.name;
    EXPECT_EQ(format::find_action(a.name), &a);
  }
  for (const Action& a : actions) {
    for (const Param& p : a.params) {
      bool engine_stores =
          p.kind != Kind::kKernel && p.kind != Kind::kChoice && p.storage != Storage::kCountedText;
      EXPECT_TRUE(engine_stores || a.build) << a.name << " has no builder for " << p.path;
    }
  }
  EXPECT_EQ(format::find_action("Gaussian_Blur")->type, 24);
  EXPECT_EQ(format::find_action("noise"), nullptr);
  EXPECT_EQ(format::find_action("nosie")->type, 21);
}

// "front_brush/type" with value 7 becomes <front_brush><type>7</type></front_brush>.
std::string nested(std::string_view path, const std::string& text) {
  size_t slash = path.find('/');
  std::string name(path.substr(0, slash));
  std::string inner = slash == std::string_view::npos ? text : nested(path.substr(slash + 1), text);
  return "<" + name + ">" + inner + "</" + name + ">";
}

double stored(const Record& r, const Param& p) {
  switch (p.storage) {
    case Storage::kU8:
      return r[p.offset];
    case Storage::kU16:
      return r[p.offset] | r[p.offset + 1] << 8;
    case Storage::kF32: {
      float f;
      std::memcpy(&f, r.data() + p.offset, 4);
      return f;
    }
    case Storage::kF64: {
      double d;
      std::memcpy(&d, r.data() + p.offset, 8);
      return d;
    }
    default:
      return get_i32(r, p.offset);
  }
}

// What a decoder or the schema learns from a row must be where the builder puts the value, for
// the hand-written builders as much as for the engine: each int, float and colour row is given
// alone (beside what its action requires) and read back at the row's offset.
TEST(ActionTable, EveryValueRowIsStoredWhereItSays) {
  const std::map<std::string_view, std::string> kRequired = {
      {"color_level", "<channel>red</channel>"},
      {"mix_layer", "<method>add</method>"},
      {"filter", "<KSize>1</KSize><kernel>5</kernel>"},
      {"text", "<context>Hi</context><font_name>A</font_name>"},
  };
  size_t checked = 0;
  for (const Action& a : format::actions()) {
    auto required = kRequired.find(a.name);
    std::string base = required == kRequired.end() ? "" : required->second;
    for (const Param& p : a.params) {
      SCOPED_TRACE(std::string(a.name) + " " + p.path);
      std::string body;
      if (p.kind == Kind::kInt || p.kind == Kind::kFloat) {
        if (p.required) continue;  // its own tests vary it
        body = nested(p.path, "7");
      } else if (p.kind == Kind::kColour) {
        body = p.where == format::Where::kAttribute ? "" : nested(p.path, "1,2,3,4");
      } else {
        continue;
      }
      std::string xml = "<action" +
                        std::string(p.where == format::Where::kAttribute
                                        ? " " + std::string(p.path) + "='1,2,3,4'"
                                        : "") +
                        ">" + base + body + "</action>";
      auto doc = testing::parse(xml);
      StringLog log;
      std::optional<Record> r = format::build_action(a, testing::root(*doc), log);
      ASSERT_TRUE(r.has_value()) << xml;
      if (p.kind == Kind::kColour) {
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ((*r)[p.offset + i], p.colour.order[i] + 1) << i;
      } else {
        EXPECT_EQ(stored(*r, p), 7);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 100u);
}

// Every code a compile or a job can end with has its meaning (the schema hands the table to the
// designer, which keeps none of its own).
TEST(RuleBook, EveryResultCodeHasAMeaning) {
  for (int32_t code : {kOk, kUsage, kFileFailed, kJobUnreadable, kBadVersion, kNoSocket, kNoBind,
                       kBadRequest, kNoImage, kNoConfig, kNoJobDirs, kNoRoot, kNoHeader,
                       kBadElements, kNoActions, kBadImagePath}) {
    EXPECT_FALSE(format::result_meaning(code).empty()) << code;
  }
  EXPECT_EQ(std::size(format::kResultCodes), 16u);
}

}  // namespace
}  // namespace vmx
