// The pages' language from the locale variables.
#include "host/runner/page_language.h"

namespace vmx::host {

std::string PageLanguage(const EnvLookup& env) {
  std::string locale;
  // The first variable that is set and not empty wins; an empty value is skipped like an unset
  // one.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = env(name);
    if (value && !value->empty()) {
      locale = *value;
      break;
    }
  }
  // The text before the first '_', '.' or '@': "zh_TW.UTF-8" gives "zh", "C.UTF-8" gives "C", and
  // no locale at all gives "".
  std::string language = locale.substr(0, locale.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX" || language == "zh")
    return "zh-CN";
  return "en-US";
}

}  // namespace vmx::host
