// The builders of the actions whose params a row alone cannot store: a kernel, a named choice, a
// counted text. Each reads its params from the action's rows and uses the engine for the rest.
#pragma once

#include <cstdint>
#include <optional>

#include "compiler/format/catalogue.h"

namespace vmx::format {

// The "filter" kernel is square: the param at this path gives its side, whose absolute value must
// be at least 1 and below the limit (32 × 8191² is the largest record size the int32 size word
// holds). The reference names both, so they live here rather than in the builder alone.
inline constexpr const char* kKernelSidePath = "KSize";
inline constexpr int64_t kKernelSideLimit = 8192;

std::optional<Record> build_color_level(const Action& action, const TiXmlElement& element,
                                        Log& log);
std::optional<Record> build_mix_layer(const Action& action, const TiXmlElement& element, Log& log);
std::optional<Record> build_filter(const Action& action, const TiXmlElement& element, Log& log);
std::optional<Record> build_text(const Action& action, const TiXmlElement& element, Log& log);

}  // namespace vmx::format
