// The reference leaves nothing of the catalogue out, and its example is one vmftool finds nothing
// wrong with. (Its wording is held by the staleness test against docs/definition.md.)
#include "tool/reference.h"

#include <gtest/gtest.h>

#include <sstream>

#include "compiler/check/checker.h"
#include "compiler/format/catalogue.h"

namespace vmx::tool {
using check::CheckResult;
using check::Diagnostic;
using check::check_definition;
using check::format_diagnostic;
namespace {

std::string code(std::string_view text) { return "`" + std::string(text) + "`"; }

TEST(Reference, NamesEveryActionParamChoiceAndField) {
  std::ostringstream out;
  write_reference(out);
  const std::string text = out.str();

  for (const format::HeaderField& f : format::kHeaderFields) {
    EXPECT_NE(text.find("| " + code(f.name) + " |"), std::string::npos) << f.name;
    if (f.child) {
      EXPECT_NE(text.find("| " + code(f.child) + " |"), std::string::npos) << f.child;
    }
  }
  for (const format::ElementField& f : format::kElementFields)
    EXPECT_NE(text.find("| " + code(f.name) + " |"), std::string::npos) << f.name;

  for (const format::Action& a : format::actions()) {
    SCOPED_TRACE(a.name);
    // The action's own section, up to the next heading: its params must be in it, not
    // merely somewhere in the text.
    size_t start = text.find("\n### " + code(a.name) + "\n");
    ASSERT_NE(start, std::string::npos);
    size_t end = text.find("\n#", start + 1);
    std::string section = text.substr(start, end - start);
    EXPECT_NE(section.find("Type " + std::to_string(a.type) + ","), std::string::npos);
    for (const format::Param& p : a.params) {
      EXPECT_NE(section.find("\n| " + code(p.path) + " "), std::string::npos) << p.path;
      for (const format::Choice& c : p.choices)
        EXPECT_NE(section.find(code(c.name) + " " + std::to_string(c.value)), std::string::npos)
            << p.path << " " << c.name;
    }
    EXPECT_NE(text.find("[" + code(a.name) + "](#" + std::string(a.name) + ")"),
              std::string::npos)
        << "not in the index";
  }
}

TEST(Reference, ExampleIsClean) {
  CheckResult result = check_definition(reference_example());
  EXPECT_EQ(result.result_code, 0);
  for (const Diagnostic& d : result.diagnostics.list())
    ADD_FAILURE() << format_diagnostic("example", d);
}

}  // namespace
}  // namespace vmx::tool
