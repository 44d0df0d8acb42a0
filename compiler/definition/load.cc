// Definition files reach TinyXML as padded, measured text.
#include "compiler/definition/load.h"

namespace vmx {

Loaded load_definition(TiXmlDocument& document, const std::string& path, Log& log,
                       bool regular_only) {
  std::optional<DefinitionText> text = read_definition_file(path, regular_only);
  if (!text) return Loaded::kNotParsed;
  return parse_bounded(document, *text, path.c_str(), log);
}

}  // namespace vmx
