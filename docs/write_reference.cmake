# Writes the definition reference from "vmftool schema --markdown", whole or not at all: a failed
# run leaves no file that looks up to date.
# Usage: cmake -DVMFTOOL=<path> -DOUTPUT=<path> -P write_reference.cmake
execute_process(COMMAND ${VMFTOOL} schema --markdown
                OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "vmftool schema --markdown failed (${status}): ${errors}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
