// The rules table against the catalogue: every action has its rule, and every argument a rule
// reads is a parameter the action stores.
#include <gtest/gtest.h>

#include "compiler/format/catalogue.h"
#include "render/render_rules.h"

namespace vmx::render {
namespace {

TEST(RenderRules, EveryActionHasOneRuleReadingItsOwnParams) {
  EXPECT_EQ(render_rules().size(), format::actions().size());
  for (const format::Action& action : format::actions()) {
    const RenderRule* rule = render_rule_for(action.name);
    ASSERT_NE(rule, nullptr) << action.name;
    for (const Arg& arg : rule->args) {
      if (!arg.path) continue;
      EXPECT_NE(format::find_param(action, arg.path), nullptr) << action.name << " " << arg.path;
      EXPECT_LE(arg.min, arg.max) << action.name << " " << arg.path;
    }
    EXPECT_EQ(rule->op == Op::kOutline, rule->preview == Preview::kNotPreviewed) << action.name;
    EXPECT_FALSE(rule->does.empty()) << action.name;
  }
}

}  // namespace
}  // namespace vmx::render
