# Runs vtreplay on a fixture and compares its output with the expected text.
execute_process(COMMAND "${TOOL}" --rows 5 --columns 30 --chunk 7 --scrollback "${INPUT}"
                OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "vtreplay failed: ${result}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "vtreplay printed:\n${output}\nexpected:\n${expected}")
endif()
