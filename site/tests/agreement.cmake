# The agreement test: the designer's checker, run in the real web engine, must give every
# definition of the corpus the verdict vmftool check gives it (the same result code, the same set
# of rules found as errors).
# Usage: cmake -DCORPUS=<agreement_corpus> -DVMFTOOL=<vmftool> -DEXAMPLES=<dir> -DWORK=<dir>
#              -DSCHEMA=<schema.js> -DRUNNER=<page_runner> -DTESTS=<site/tests> -P agreement.cmake
execute_process(COMMAND ${CORPUS} ${WORK} ${EXAMPLES} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "agreement_corpus failed (${status})")
endif()
file(GLOB definitions RELATIVE ${WORK} ${WORK}/*.xml)
list(SORT definitions)
list(LENGTH definitions count)
# Status 1 only says that some definition has an error.
execute_process(COMMAND ${VMFTOOL} check --json ${definitions} WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE verdicts RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT (status EQUAL 0 OR status EQUAL 1))
  message(FATAL_ERROR "vmftool check failed (${status}): ${errors}")
endif()
file(WRITE ${WORK}/check.js "window.AGREEMENT_CHECK = ${verdicts};\n")
message(STATUS "${count} definitions judged by vmftool check")
execute_process(COMMAND bash ${TESTS}/with_xvfb.sh ${RUNNER} --inject ${SCHEMA}
                        --inject ${WORK}/texts.js --inject ${WORK}/check.js
                        ${TESTS}/agreement_test.html
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the designer's checker disagrees with vmftool check (${status})")
endif()
