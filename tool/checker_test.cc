// check: each kind of planted mistake at its line and column, with the result code vmxmk gives;
// a clean definition gives nothing.
#include "compiler/check/checker.h"

#include <gtest/gtest.h>

#include "compiler/testing/support.h"
#include "compiler/testing/temp_dir.h"
#include "tool/test_support.h"

namespace vmx::tool {
using check::CheckResult;
using check::Diagnostic;
using check::Severity;
using check::check_definition;
using check::format_diagnostic;
namespace {

// One definition per case, always laid out on these lines:
//   1 <frame>            4 ELEMENTS           7 ACTIONS
//   2 <header>HEADER     5 </elements>        8 </actions>
//   3 <elements>         6 <actions>          9 </frame>
struct Parts {
  // The defaults form the clean definition the first test expects nothing from; each helper below
  // replaces one field.
  std::string header = "<version>1</version>";
  std::string elements = R"(<element width="10" height="10" actions="1"/>)";
  std::string actions = R"(<action name="rgb" id="1"/>)";
};

// Same nine-line shape as the corpus tool, which gives the line numbers in the table above.
std::string layout(const Parts& p) {
  return "<frame>\n<header>" + p.header + "</header>\n<elements>\n" + p.elements +
         "\n</elements>\n<actions>\n" + p.actions + "\n</actions>\n</frame>\n";
}

struct Case {
  const char* name;
  std::string definition;
  const char* kind;  // the rule's id
  Severity severity;
  int line;
  std::string needle;  // the text the diagnostic points at: its first occurrence on the line
  // The result code vmxmk is expected to end with. 0 holds for warnings and also for errors vmxmk
  // survives, such as "unknown action".
  int32_t result = 0;
};

// Wraps the Parts in the standard layout so a case names only the piece it changes.
Case with(const char* name, Parts parts, const char* kind, Severity severity, int line,
          std::string needle, int32_t result = 0) {
  return {name, layout(parts), kind, severity, line, std::move(needle), result};
}

Parts header(std::string h) {
  Parts p;
  p.header = std::move(h);
  return p;
}
Parts elements(std::string e) {
  Parts p;
  p.elements = std::move(e);
  return p;
}
// The element list can be replaced too, for cases where the actions need ids other than 1.
Parts actions(std::string a, std::string e = R"(<element width="10" height="10" actions="1"/>)") {
  Parts p;
  p.actions = std::move(a);
  p.elements = std::move(e);
  return p;
}

int column_of(const std::string& text, int line, const std::string& needle) {
  size_t start = 0;
  for (int l = 1; l < line; ++l) start = text.find('\n', start) + 1;
  std::string row = text.substr(start, text.find('\n', start) - start);
  size_t at = row.find(needle);
  return at == std::string::npos ? -1 : int(at) + 1;
}

TEST(Check, CleanDefinitionHasNoDiagnostic) {
  CheckResult result = check_definition(layout(Parts{}));
  // gtest evaluates the streamed message only on failure, so list()[0] is read only when the list
  // is non-empty.
  EXPECT_TRUE(result.diagnostics.list().empty()) << result.diagnostics.list()[0].message;
  EXPECT_EQ(result.result_code, 0);
}

TEST(Check, PlantedMistakes) {
  using enum Severity;
  const std::string e1 = R"(<element width="10" height="10" actions="1"/>)";
  // 201 ids, each followed by a comma, is one past the limit behind too-many-ids.
  std::string ids201;
  for (int i = 0; i < 201; ++i) ids201 += "1,";
  std::string elements101;
  for (int i = 0; i < 101; ++i) elements101 += e1;
  // Each case requires one matching diagnostic; other diagnostics may appear beside it, but the
  // result code and the presence of errors must still match.
  const Case cases[] = {
      {"syntax", "<frame>\n<header>\n<version>1</version></header>\n<elements></elments>",
       "xml-syntax", kError, 4, "</elments>", 15},
      {"no root", "", "no-root", kError, 0, "", 13},
      {"no header", "<frame>\n<elements/><actions/></frame>", "no-header", kError, 1, "<frame>",
       14},
      with("version 2", header("<version>2</version>"), "bad-version", kError, 2, "<version>", 3),
      with("no version", header(""), "bad-version", kError, 2, "<header>", 3),
      {"no elements", "<frame><header><version>1</version></header>\n<actions/></frame>",
       "no-elements", kError, 1, "<frame>", 15},
      with("zero width", elements(R"(<element width="0" height="10" actions="1"/>)"), "zero-size",
           kError, 4, "width", 15),
      with("no usable element", elements(R"(<element height="10"/>)"), "element-count", kError, 3,
           "<elements>", 15),
      with("101 elements", elements(elements101), "element-count", kError, 3, "<elements>", 15),
      with("no usable action", actions(R"(<action name="gausian_blur" id="1"/>)"),
           "no-usable-action", kError, 6, "<actions>", 16),
      with("unknown action",
           actions(R"(<action name="gausian_blur" id="1"/><action name="rgb" id="1"/>)"),
           "unknown-action", kError, 7, "name=", 0),
      with("unknown header child", header("<version>1</version><nmae>x</nmae>"), "unknown-child",
           kWarning, 2, "<nmae>"),
      with("unknown param",
           actions(R"(<action name="gaussian_blur" id="1"><raduis>2</raduis></action>)"),
           "unknown-child", kWarning, 7, "<raduis>"),
      with(
          "unknown brush child",
          actions(
              R"(<action name="text" id="1"><context>a</context><font_name>f</font_name><front_brush><colour1>1</colour1></front_brush></action>)"),
          "unknown-child", kWarning, 7, "<colour1>"),
      with("unknown attribute",
           elements(R"(<element width="10" heigth="10" height="1" actions="1"/>)"),
           "unknown-attribute", kWarning, 4, "heigth"),
      with("attribute where a child is read",
           actions(R"(<action name="round" id="1"><radius value="3"/></action>)"),
           "unknown-attribute", kWarning, 7, "value"),
      with("duplicate child",
           actions(R"(<action name="round" id="1"><radius/><radius>3</radius></action>)"),
           "duplicate-child", kWarning, 7, "<radius>3"),
      with("missing name", actions(R"(<action id="2"/><action name="rgb" id="1"/>)"),
           "missing-name", kError, 7, "<action id"),
      with("id not a number",
           actions(R"(<action name="round" id="x"/><action name="rgb" id="1"/>)"), "bad-action-id",
           kError, 7, "id="),
      with("duplicate id", actions(R"(<action name="rgb" id="1"/><action id="1" name="hue"/>)"),
           "duplicate-action-id", kWarning, 7, R"(id="1" name)"),
      with("element uses a missing id",
           elements(R"(<element width="10" height="10" actions="1,9"/>)"), "unknown-action-id",
           kWarning, 4, "actions="),
      with("unused action", actions(R"(<action name="rgb" id="1"/><action name="hue" id="2"/>)"),
           "unused-action", kWarning, 7, R"(<action name="hue")"),
      with("201 ids", elements(R"(<element width="10" height="10" actions=")" + ids201 + R"("/>)"),
           "too-many-ids", kWarning, 4, "actions="),
      with("long id token",
           elements(R"(<element width="10" height="10" actions=")" + std::string(50, '0') +
                    R"(1"/>)"),
           "long-id-token", kWarning, 4, "actions="),
      with("id 0 in a list", elements(R"(<element width="10" height="10" actions="1,0,1"/>)"),
           "invalid-id", kWarning, 4, "actions="),
      with("byte given 300", actions(R"(<action name="rgb" id="1"><gray>300</gray></action>)"),
           "number-overflow", kWarning, 7, "<gray>"),
      with("fraction into an integer",
           actions(R"(<action name="rgb" id="1"><red>12.7</red></action>)"), "number-misread",
           kWarning, 7, "<red>"),
      with("exponent into an integer", header("<version>1</version><frame_count>1e3</frame_count>"),
           "number-misread", kWarning, 2, "<frame_count>"),
      with("comma decimal",
           actions(R"(<action name="gaussian_blur" id="1"><radius>1,5</radius></action>)"),
           "number-misread", kWarning, 7, "<radius>"),
      with("blank before a colour comma",
           actions(R"(<action name="pcl_blinds" id="1" color="255 ,0,0,0"/>)"), "number-misread",
           kWarning, 7, "color="),
      with("empty photo_index",
           elements(R"(<element width="10" height="10" photo_index="" actions="1"/>)"),
           "number-misread", kWarning, 4, "photo_index"),
      with("name cut", header("<version>1</version><name>" + std::string(120, 'n') + "</name>"),
           "text-cut", kWarning, 2, "<name>"),
      with("font name cut",
           actions(R"(<action name="text" id="1"><context>a</context><font_name>)" +
                   std::string(40, 'f') + "</font_name></action>"),
           "text-cut", kWarning, 7, "<font_name>"),
      with(
          "unknown channel",
          actions(
              R"(<action name="color_level" id="1"><channel>gren</channel></action><action name="rgb" id="1"/>)"),
          "bad-choice", kError, 7, "<channel>"),
      with(
          "short kernel",
          actions(
              R"(<action name="filter" id="1"><KSize>2</KSize><kernel>1,2,3</kernel></action><action name="rgb" id="1"/>)"),
          "kernel-short", kError, 7, "<kernel>"),
      with(
          "kernel side 0",
          actions(
              R"(<action name="filter" id="1"><KSize>x</KSize><kernel>1</kernel></action><action name="rgb" id="1"/>)"),
          "kernel-no-size", kError, 7, "<KSize>"),
      with(
          "kernel side at the limit",
          actions(
              R"(<action name="filter" id="1"><KSize>-8192</KSize><kernel>1</kernel></action><action name="rgb" id="1"/>)"),
          "kernel-too-large", kError, 7, "<KSize>"),
      with(
          "text without context",
          actions(
              R"(<action name="text" id="1"><font_name>f</font_name></action><action name="rgb" id="1"/>)"),
          "missing-value", kError, 7, R"(<action name="text")"),
      with(
          "postion and left",
          actions(
              R"(<action name="text" id="1"><context>a</context><font_name>f</font_name><postion>1,2,3,4</postion><left>5</left></action>)"),
          "ignored-value", kWarning, 7, "<left>"),
      with("parameterless with a child",
           actions(R"(<action name="negative" id="1"><level>3</level></action>)"), "unknown-child",
           kWarning, 7, "<level>"),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "\n" + c.definition);
    CheckResult result = check_definition(c.definition);
    // The column comes from the definition text, not from a fixed number, so editing a case's
    // markup keeps the expectation aligned.
    int column = c.line == 0 ? 0 : column_of(c.definition, c.line, c.needle);
    // ASSERT returns from the whole test, so a needle missing from its line stops the remaining
    // cases as well.
    ASSERT_GE(column, 0) << "needle not on the line";
    // A match needs the rule, severity, line and column to agree together.
    bool found = false;
    for (const Diagnostic& d : result.diagnostics.list())
      found = found || (d.rule == c.kind && d.severity == c.severity && d.line == c.line &&
                        d.column == column);
    // All diagnostics are formatted once so every failure message shows what the checker actually
    // reported.
    std::string all;
    for (const Diagnostic& d : result.diagnostics.list()) all += format_diagnostic("def", d) + "\n";
    EXPECT_TRUE(found) << "wanted " << c.kind << " at " << c.line << ":" << column << ", got:\n"
                       << all;
    EXPECT_EQ(result.result_code, c.result) << all;
    // A warning case must raise no error anywhere, and an error case must raise at least one, so
    // warning cases have to be otherwise error-free.
    EXPECT_EQ(result.diagnostics.has_errors(), c.severity == kError) << all;
  }
}

TEST(Check, ProgramOutputAndStatus) {
  vmx::testing::TempDir dir("vmftool-test");
  // Two mistakes in one file: a version-2 header, which is an error, and a misspelt parameter,
  // which is a warning. The expected output shows both in line order, then the result note.
  Parts bad = actions(R"(<action name="gaussian_blur" id="1"><raduis>2</raduis></action>)");
  bad.header = "<version>2</version>";
  vmx::testing::write_file(dir / "bad.xml", layout(bad));
  testing::Run run = testing::vmftool({"check", "bad.xml"}, dir.path().string());
  // Status 1 because an error was found.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "bad.xml:2:9: error: <version> is 2; vmxmk accepts only 1 and stops with result code "
            "3 [bad-version]\n"
            "bad.xml:7:37: warning: unknown element <raduis> in the action \"gaussian_blur\" (did "
            "you mean <radius>?); vmxmk ignores it [unknown-child]\n"
            "bad.xml: note: vmxmk would end with result code 3 (header version is not 1) "
            "[result]\n");

  // Standard input, JSON; warnings alone leave the status 0.
  Parts warned = actions(R"(<action name="rgb" id="1"><gray>300</gray></action>)");
  // "-" reads the definition from standard input, reported as "<stdin>". Column 27 is where <gray>
  // starts after `<action name="rgb" id="1">`, which is 26 characters.
  run = testing::vmftool({"check", "--json", "-"}, ".", layout(warned));
  // Warnings alone leave the status at 0. The message's 44 is 300 minus 256, the low eight bits of
  // 300.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      "{\n"
      "  \"files\": [\n"
      "    {\n"
      "      \"file\": \"<stdin>\",\n"
      "      \"resultCode\": 0,\n"
      "      \"diagnostics\": [\n"
      "        {\n"
      "          \"line\": 7,\n"
      "          \"column\": 27,\n"
      "          \"severity\": \"warning\",\n"
      "          \"kind\": \"number-overflow\",\n"
      "          \"rule\": \"number-overflow\",\n"
      "          \"message\": \"rgb gray 300 does not fit a byte; vmxmk stores its low bits, 44\"\n"
      "        }\n"
      "      ]\n"
      "    }\n"
      "  ]\n"
      "}\n");
}

// The result code check predicts is the one vmxmk gives.
TEST(Check, ResultCodeMatchesVmxmk) {
  // A separate seed from the corpus tool, so these 40 random definitions differ from the corpus.
  vmx::testing::TempDir dir("vmftool-test");
  std::mt19937 rng(7);
  const std::string planted[] = {
      "",
      "<frame/>",
      "<frame><header/></frame>",
      layout(header("<version>2</version>")),
      layout(elements(R"(<element width="0" height="1"/>)")),
      layout(actions(R"(<action name="nosuch" id="1"/>)")),
      "<frame><header><version>1</version></header><elements><element width='1' height='1'/>",
  };
  std::vector<std::string> definitions(std::begin(planted), std::end(planted));
  // Beyond the bounds vmxmk refuses unparsed; deep enough to overflow the parser's stack.
  std::string deep = layout(Parts{}), wide = "<frame";
  for (int i = 0; i < 40000; ++i) deep.insert(7, "<a>");
  for (int i = 0; i < 1001; ++i) wide += " a" + std::to_string(i) + "='1'";
  definitions.push_back(deep);
  definitions.push_back(wide + "/>");
  for (int i = 0; i < 40; ++i) definitions.push_back(testing::random_definition(rng));
  for (const std::string& xml : definitions) {
    SCOPED_TRACE(xml.substr(0, 200));
    vmx::testing::write_file(dir / "d.xml", xml);
    // vmxmk runs on the same text written to disk, and its exit status is compared with the
    // predicted code.
    int status = testing::vmxmk({"-if", dir / "d.xml", "-o", dir / "d.vmf"}).status;
    // Both sides are cut to a signed byte, since an exit status keeps only eight bits; a result
    // code of -1 then matches status 255.
    EXPECT_EQ(int8_t(check_definition(xml).result_code), int8_t(status));
  }
}

}  // namespace
}  // namespace vmx::tool
