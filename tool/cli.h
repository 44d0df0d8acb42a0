// vmftool's command line: the commands, their options and their exit statuses.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace vmx::tool {

// Exit statuses.
enum Status : int {
  kSuccess = 0,
  kProblems = 1,  // check found an error; a frame file is damaged or unreadable; photo failed
  kUsageError = 2,
};

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// `args` without the program name. Returns the exit status.
int run_vmftool(std::span<const std::string> args, Streams streams);

}  // namespace vmx::tool
