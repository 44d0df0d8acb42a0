// vmftool: checks definitions, decodes frame files and gives their definitions back.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tool/cli.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output ends the output, not the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = vmx::tool::run_vmftool(args, {std::cin, std::cout, std::cerr});
  std::cout.flush();
  return status;
}
