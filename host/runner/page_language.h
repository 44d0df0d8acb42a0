// The language the host's pages are shown in, from the desktop's locale: the designer speaks
// English when the desktop's language is not Chinese, Chinese otherwise and by default. The host
// hands it to the web engine, which gives it to pages as navigator.language.
#pragma once

#include <string>

#include "host/runner/env.h"

namespace vmx::host {

// "zh-CN" or "en-US". The locale for messages is LC_ALL, else LC_MESSAGES, else LANG (the first
// that is set and not empty); none, or the C/POSIX locale, counts as Chinese.
std::string PageLanguage(const EnvLookup& env);

}  // namespace vmx::host
