// Trelvan: the authoring host. Shows the authoring page and compiles the frames it hands over.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/app/application.h"
#include "host/external/preview.h"
#include "version.h"

namespace {

constexpr char kHelp[] =
    "Usage: Trelvan [-bat [PAGE] | FILE]\n"
    "Shows the authoring page and compiles the frames it hands over.\n"
    "\n"
    "  (no arguments)  the frame designer of the local site (or the site that\n"
    "                  VIMOX_SITE_BASE names)\n"
    "  FILE            a frame file (.vmf) or a definition (.xml) to open in the\n"
    "                  designer\n"
    "  -bat [PAGE]     batch mode with a local page (relative to the current folder)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Alone on the command line these answer before any display is opened.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Trelvan %s\n", VMX_VERSION);
    return 0;
  }
  vmx::host::KeepPreviewMemory();
  std::vector<std::string> args(argv + 1, argv + argc);
  vmx::host::TrelvanApp app(std::move(args));
  return app.Run();
}
