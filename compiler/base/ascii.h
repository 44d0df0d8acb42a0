// ASCII case folding, the compiler's one way of comparing names and options without regard to
// case. Only A to Z fold: never the locale, so bytes of multibyte characters never match letters.
#pragma once

#include <string_view>

namespace vmx {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

constexpr bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace vmx
