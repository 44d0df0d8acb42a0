/*
 * Finds a design's values by linear scan, each returning the first match: an action's parameter by
 * path, its number, and an action by id.
 */
#include "render/design.h"

namespace vmx::render {

const ParamValue* DesignAction::find(std::string_view path) const {
  for (const ParamValue& p : params)
    if (p.path == path) return &p;
  return nullptr;
}

double DesignAction::number(std::string_view path) const {
  if (const ParamValue* p = find(path)) return p->number;
  // Unstored paths fall back to the catalogue row's default; with no catalogue action or row, 0.
  if (action)
    if (const format::Param* row = format::find_param(*action, path)) return row->dflt;
  return 0;
}

const DesignAction* Design::find_action(int32_t id) const {
  for (const DesignAction& a : actions)
    if (a.id == id) return &a;
  return nullptr;
}

}  // namespace vmx::render
