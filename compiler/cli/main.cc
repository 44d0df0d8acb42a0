// vmxmk: compiles a frame definition and a photo into a frame file; the exit status is the result.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "compiler/base/log.h"
#include "compiler/cli/command_line.h"
#include "version.h"

int main(int argc, char** argv) {
  vmx::StdoutLog log;
  // Alone on the command line these answer at once, before the configuration file is read;
  // beside other arguments they stay the ignored arguments they always were.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    vmx::print_usage(log);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vmxmk %s\n", VMX_VERSION);
    return 0;
  }
  // A reader that goes away (a closed pipe on standard output, a server client that hung up)
  // must not kill a compile halfway through writing its file; writes then simply fail.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: a write past it then fails and is reported (code 1), instead of
  // the signal ending the process with a partial file.
  std::signal(SIGXFSZ, SIG_IGN);
  return vmx::run_vmxmk(argc, argv, log);
}
