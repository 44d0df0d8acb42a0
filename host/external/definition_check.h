// The designer's checks: the definition the page holds, checked by the checker `vmftool check`
// and the library use, each finding with its rule, result code and place and the rule's words in
// the page's language (format/words.h). The page detects nothing itself.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/external/site_answer.h"

namespace vmx::host {

// The languages the words table holds.
enum class PageLanguage { kChinese, kEnglish };

struct CheckRequest {
  std::string text;  // the definition
  PageLanguage language = PageLanguage::kChinese;
};

// checkDefinition's arguments: the definition's text (bounded as every design text is) and the
// language, "zh" or "en". nullopt with the reason in *error when one of them is not so.
std::optional<CheckRequest> CheckRequestOf(std::span<const std::string> args, std::string* error);

// Checks one definition; touches nothing but its request, so it may run on any thread. Always an
// `ok` answer, JSON:
//   {"resultCode", "resultMeaning",
//    "findings": [{"rule", "kind", "level", "code", "line", "column", "words", "note",
//                  "message"}]}
// in the order of their place in the text; "code" is the result code the rule ends a compile
// with (0 when it goes on), "words" and "note" the rule's, "message" the checker's own sentence.
SiteAnswer CheckDefinition(const CheckRequest& request);

}  // namespace vmx::host
