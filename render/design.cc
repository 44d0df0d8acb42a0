#include "render/design.h"

namespace vmx::render {

const ParamValue* ActionSpec::find(std::string_view path) const {
  for (const ParamValue& p : params)
    if (p.path == path) return &p;
  return nullptr;
}

double ActionSpec::number(std::string_view path) const {
  if (const ParamValue* p = find(path)) return p->number;
  if (action)
    if (const format::Param* row = format::find_param(*action, path)) return row->dflt;
  return 0;
}

const ActionSpec* Design::find_action(int32_t id) const {
  for (const ActionSpec& a : actions)
    if (a.id == id) return &a;
  return nullptr;
}

}  // namespace vmx::render
