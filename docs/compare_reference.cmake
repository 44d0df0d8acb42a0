# Fails while the checked-in definition reference differs from the one the build generated, and
# says how to refresh it.
# Usage: cmake -DGENERATED=<path> -DCHECKED_IN=<path> -DBUILD_DIR=<path> -P compare_reference.cmake
set(refresh "cmake --build ${BUILD_DIR} --target update_definition_reference")
if(NOT EXISTS ${GENERATED})
  message(FATAL_ERROR "${GENERATED} has not been generated; build the target "
                      "definition_reference (or everything) first")
endif()
if(NOT EXISTS ${CHECKED_IN})
  message(NOTICE "docs/definition.md is missing. Write it with\n    ${refresh}\nand commit it.")
  message(FATAL_ERROR "docs/definition.md is missing")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CHECKED_IN} ${GENERATED}
                RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${CHECKED_IN} ${GENERATED} OUTPUT_VARIABLE diff)
  string(SUBSTRING "${diff}" 0 4000 diff)
  # NOTICE prints the text as it is; FATAL_ERROR would rewrap the difference.
  message(NOTICE
    "docs/definition.md is out of date: it is not what \"vmftool schema --markdown\" prints "
    "from the catalogue now. Refresh it and commit the result:\n"
    "    ${refresh}\n"
    "\n"
    "The difference (checked-in copy first, at most 4000 characters):\n${diff}")
  message(FATAL_ERROR "docs/definition.md is out of date")
endif()
