// What every vmftool command is given and gives back: its streams and its exit status.
#pragma once

#include <istream>
#include <ostream>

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

}  // namespace vmx::tool
