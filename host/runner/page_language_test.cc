// The pages' language: Chinese for a Chinese desktop and by default, English for any other.
#include "host/runner/page_language.h"

#include <gtest/gtest.h>

#include <map>

namespace vmx::host {
namespace {

TEST(PageLanguage, FromTheLocaleForMessages) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* language;
  };
  // The later cases check the order: LC_MESSAGES overrides LANG, LC_ALL overrides both, and an
  // empty LC_MESSAGES falls through to LANG.
  const Case cases[] = {
      {{}, "zh-CN"},
      {{{"LANG", "zh_CN.UTF-8"}}, "zh-CN"},
      {{{"LANG", "zh_TW.UTF-8"}}, "zh-CN"},
      {{{"LANG", "en_US.UTF-8"}}, "en-US"},
      {{{"LANG", "de_DE@euro"}}, "en-US"},
      {{{"LANG", "C.UTF-8"}}, "zh-CN"},
      {{{"LANG", "POSIX"}}, "zh-CN"},
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "en-US"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", ""}}, "en-US"},
      {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LC_ALL", "zh_CN.GB18030"}}, "zh-CN"},
  };
  for (const Case& c : cases) {
    // The lookup reads only the case's map; a name missing from it counts as not set.
    EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    std::string described;
    // The case's variables in key order, shown when an expectation fails, so the failing case can
    // be told apart.
    for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
    EXPECT_EQ(PageLanguage(env), c.language) << described;
  }
}

}  // namespace
}  // namespace vmx::host
