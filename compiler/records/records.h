// Element and action records from a definition, as values: each finished record (size word
// plain, the rest scrambled) is handed to a sink in document order. Nothing here knows a file.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <span>

namespace vmx {

class Log;

using RecordSink = std::function<void(std::span<const uint8_t> record)>;

// Multiplies element positions and sizes: left and width by x, top and height by y.
struct Scale {
  double x = 1.0;
  double y = 1.0;
};

// One record per valid "element" child of `elements`; returns how many.
uint32_t element_records(const TiXmlElement& elements, Scale scale, Log& log,
                         const RecordSink& emit);

// One record per usable "action" child of `actions`; returns how many.
int action_records(const TiXmlElement& actions, Log& log, const RecordSink& emit);

}  // namespace vmx
