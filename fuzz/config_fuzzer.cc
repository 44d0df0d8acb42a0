// Any configuration file, read as the one beside the program.
#include <cstdint>
#include <string>

#include "compiler/base/log.h"
#include "compiler/service/config.h"
#include "compiler/service/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vmx::fuzzing::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string program = vmx::fuzzing::work_folder() + "/vmxmk";
  vmx::fuzzing::write_file(program + ".ini", data, size);
  vmx::Settings settings;
  vmx::NullLog log;
  if (vmx::vxf_read_config(program, settings, log) != 0) __builtin_trap();  // a regular file is always read
  return 0;
}
