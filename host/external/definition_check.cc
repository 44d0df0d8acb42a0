// The designer's checks: argument checks and the checker's findings as the page's JSON.
#include "host/external/definition_check.h"

#include <exception>
#include <new>
#include <sstream>

#include "compiler/base/json.h"
#include "compiler/check/checker.h"
#include "compiler/format/format_rules.h"
#include "compiler/format/words.h"
#include "host/external/design_files.h"

namespace vmx::host {

// The count is checked first, then the text through DesignTextProblem, then the language. The
// first failure sets *error and returns nullopt, so *error is written only on refusal.
std::optional<CheckRequest> CheckRequestOf(std::span<const std::string> args, std::string* error) {
  if (args.size() != 2) {
    *error = "wrong number of arguments";
    return std::nullopt;
  }
  if (std::string problem = DesignTextProblem(args[0]); !problem.empty()) {
    *error = problem;
    return std::nullopt;
  }
  CheckRequest request;
  // "zh" leaves the default kChinese in place; any other string, the empty one included, is
  // refused.
  if (args[1] == "en") {
    request.language = PageLanguage::kEnglish;
  } else if (args[1] != "zh") {
    *error = "the language must be zh or en";
    return std::nullopt;
  }
  request.text = args[0];
  return request;
}

SiteAnswer CheckDefinition(const CheckRequest& request) {
  try {
    // The whole answer is built inside the try, so an exception from the checker or the writer
    // becomes a failed answer and does not leave the call.
    check::CheckResult result = check::check_definition(request.text);
    bool english = request.language == PageLanguage::kEnglish;
    std::ostringstream text;
    JsonWriter json(text);
    json.begin_object();
    json.key("resultCode").value(result.result_code);
    json.key("resultMeaning").value(format::result_meaning(result.result_code));
    json.key("findings").begin_array();
    for (const check::Diagnostic& d : result.diagnostics.list()) {
      // Either lookup may give null. A finding whose rule id is unknown then gets code 0 and an
      // empty words and note.
      const format::Rule* rule = format::rule_by_id(d.rule);
      const format::Words* words = format::find_words("rule:" + d.rule);
      json.begin_object();
      json.key("rule").value(d.rule);
      json.key("kind").value(d.kind);
      json.key("level").value(check::severity_name(d.severity));
      json.key("code").value(rule ? rule->result : 0);
      json.key("line").value(d.line);
      json.key("column").value(d.column);
      // Every rule has its words (a static check in words.h); a finding without a rule is said
      // by the checker's sentence alone.
      json.key("words").value(!words ? std::string_view() : english ? words->en_label
                                                                    : words->zh_label);
      json.key("note").value(!words ? std::string_view() : english ? words->en_note
                                                                   : words->zh_note);
      json.key("message").value(d.message);
      json.end_object();
    }
    json.end_array();
    json.end_object();
    // The stream is moved from, so its buffer becomes the answer's text.
    return {true, std::move(text).str()};
  } catch (const std::bad_alloc&) {
    // Memory exhaustion gets a fixed sentence; any other standard exception passes on its own
    // what().
    return {false, "not enough memory to check the definition"};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

}  // namespace vmx::host
