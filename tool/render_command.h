// vmftool render: a frame file, or a definition with a photo, drawn to PNG, WebP or GIF.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "tool/streams.h"

namespace vmx::tool {

// `args` after the command's name. Returns the exit status.
int render_command(std::span<const std::string> args, Streams& s);

// What `vmftool render --help` prints: the command's use and the renderer's limits.
void render_help(std::ostream& out);

}  // namespace vmx::tool
