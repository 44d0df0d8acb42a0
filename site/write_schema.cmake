# Writes the designer's catalogue script from "vmftool schema": window.VMX_SCHEMA = <JSON>;
# A file: page can load a script but not fetch a JSON file, hence the script form.
# Usage: cmake -DVMFTOOL=<path> -DOUTPUT=<path> -P write_schema.cmake
execute_process(COMMAND ${VMFTOOL} schema
                OUTPUT_VARIABLE schema RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vmftool schema failed (${status}): ${errors}")
endif()
string(STRIP "${schema}" schema)
if(NOT schema MATCHES "^{")
  message(FATAL_ERROR "vmftool schema did not print a JSON object")
endif()
file(WRITE ${OUTPUT}.tmp "window.VMX_SCHEMA = ${schema};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
