// Any definition text, compiled whole into a temporary file as "-if" would compile it; and, on
// the way, the measure that guards TinyXML held against the tree the library builds.
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/base/log.h"
#include "compiler/definition/bounded_input.h"
#include "compiler/definition/load.h"
#include "compiler/frame/maker.h"
#include "compiler/testing/tree_shape.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vmx::fuzzing::silence_standard_output();
  const std::string& dir = vmx::fuzzing::work_folder();
  vmx::fuzzing::write_file(dir + "/photo.jpg", "a small photo", 13);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmx;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& dir = fuzzing::work_folder();

  // The library parses only what the measure lets through, and must then agree with it.
  DefinitionText padded(text);
  TextShape measured = measure_text(padded.c_str());
  if (measured.nesting <= kMaxNesting && measured.attributes <= kMaxAttributes) {
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (!testing::agrees(measured, testing::tree_shape(document), document.Error()))
      __builtin_trap();
  }

  NullLog log;
  std::string definition = dir + "/definition.xml";
  fuzzing::write_file(definition, data, size);
  TiXmlDocument document;
  load_definition(document, definition, log);
  CompileOptions options;
  options.definition = definition;
  options.image = dir + "/photo.jpg";
  options.output = dir + "/frame.vmf";
  compile_frame(document, options, log);
  return 0;
}
