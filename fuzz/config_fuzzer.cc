// Any configuration file, read as the one beside the program.
#include <cstdint>
#include <string>

#include "compiler/service/config.h"
#include "compiler/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vmx::fuzzing::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string program = vmx::fuzzing::work_folder() + "/vmxmk";
  vmx::fuzzing::write_file(program + ".ini", data, size);
  vmx::settings() = vmx::Settings{};
  if (vmx::vxf_read_config(program) != 0) __builtin_trap();  // a regular file is always read
  return 0;
}
