// The builders of the actions whose params a row alone cannot store: a kernel, a named choice, a
// counted text. Each reads its params from the action's rows and uses the engine for the rest.
#pragma once

#include <optional>

#include "compiler/format/catalogue.h"

namespace vmx::format {

std::optional<Record> build_color_level(const Action& action, const TiXmlElement& element,
                                        Log& log);
std::optional<Record> build_mix_layer(const Action& action, const TiXmlElement& element, Log& log);
std::optional<Record> build_filter(const Action& action, const TiXmlElement& element, Log& log);
std::optional<Record> build_text(const Action& action, const TiXmlElement& element, Log& log);

}  // namespace vmx::format
