// Opening an input file (photo, configuration) for binary reading.
#pragma once

#include <cstdio>
#include <string>

namespace vmx {

// Opens a regular file for reading and returns its descriptor (close-on-exec), or -1. Anything
// else counts as a file that cannot be opened: a folder, which the C library would open and only
// fail to read (passing for an empty file), a FIFO or socket, whose opening or reading can block
// for good, and a device such as /dev/zero, which never ends. The open itself never blocks.
int open_regular_file(const std::string& path);

// fopen for reading, with the rules of open_regular_file.
std::FILE* open_input(const std::string& path);

}  // namespace vmx
