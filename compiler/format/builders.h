// The builders of the actions whose params a row alone cannot store: a kernel, a named choice, a
// counted text. Each reads its params from the action's rows and uses the engine for the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/format/catalogue.h"

namespace vmx::format {

// The "filter" kernel is square: the param the rule book names gives its side, whose absolute value
// must be at least 1 and below the rule's limit (32 × 8191² is the largest record size the int32
// size word holds).
inline constexpr std::string_view kKernelSidePath = rule_param("kernel-too-large");
inline constexpr int64_t kKernelSideLimit = rule_limit("kernel-too-large", "side");
static_assert(rule_param("kernel-no-size") == rule_param("kernel-too-large"));

std::optional<Record> build_color_level(const Action& action, const TiXmlElement& element,
                                        Log& log);
std::optional<Record> build_mix_layer(const Action& action, const TiXmlElement& element, Log& log);
std::optional<Record> build_filter(const Action& action, const TiXmlElement& element, Log& log);
std::optional<Record> build_text(const Action& action, const TiXmlElement& element, Log& log);

}  // namespace vmx::format
