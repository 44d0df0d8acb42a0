// The compiler's settings: defaults, then the configuration file, then the command line. Built
// by the entry and handed to what needs them; the request server keeps its own copy, whose limits
// its requests change.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/frame/maker.h"

namespace vmx {

struct Settings {
  int32_t listen_port = 1637;  // its low 16 bits are the TCP port
  std::string input_dir;       // held in full: a cut directory would name another place
  std::string output_dir;
  std::string magick_log;   // stored only; nothing reads it
  int32_t limit_seqid = 0;  // taken as unsigned when it divides
  int32_t max_width = 0;
  int32_t max_height = 0;
  int32_t workers = 0;  // jobs the request server compiles at once; below 1: one per core

  ImageLimits limits() const { return {max_width, max_height}; }
};

}  // namespace vmx
