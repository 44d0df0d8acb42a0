// Looking up the rule book at run time.
#include "compiler/format/format_rules.h"

namespace vmx::format {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::kError:
      return "error";
    case Level::kWarning:
      return "warning";
    case Level::kNote:
      return "note";
  }
  // Only a value outside the three enumerators gets here, and it is named as a note.
  return "note";
}

const Rule* rule_by_id(std::string_view id) {
  for (const Rule& r : kRules)
    if (r.id == id) return &r;
  return nullptr;
}

std::string_view result_meaning(int32_t code) {
  for (const ResultMeaning& m : kResultCodes)
    if (m.code == code) return m.meaning;
  // An empty view marks a code that no row of kResultCodes has; the catalogue test checks that no
  // known code gets it.
  return {};
}

}  // namespace vmx::format
