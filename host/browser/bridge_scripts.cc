// Filling the bridge's script templates.
#include "host/browser/bridge_scripts.h"

namespace vmx::host {

// One left-to-right pass: `at` only moves forward, and values are appended but never rescanned. If
// two slots share a name, the later one wins, because the loop keeps overwriting `slot`.
std::string FillTemplate(std::string_view text, std::span<const TemplateSlot> slots) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find('$', at);
    if (open == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    at = open + 1;
    size_t close = text.find('$', at);
    // An unclosed '$' is copied. The next search from `at` then finds nothing, and the rest is
    // appended after the loop.
    if (close == std::string_view::npos) {
      out += '$';
      continue;
    }
    std::string_view name = text.substr(at, close - at);
    const TemplateSlot* slot = nullptr;
    for (const TemplateSlot& s : slots) {
      if (!name.empty() && s.name == name) slot = &s;
    }
    if (slot == nullptr) {
      out += '$';  // not a slot: its closing '$' may open the next one
      continue;
    }
    out.append(slot->value);
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace vmx::host
