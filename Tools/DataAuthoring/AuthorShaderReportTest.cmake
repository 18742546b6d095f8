# The data tool reads the engine's shaders without a device: it writes the
# data folder with no "Unsupported" line, and with no error or warning line,
# for a pass no device has judged yet.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Data)
file(COPY ${FOLDER}/Managed DESTINATION ${WORK}/Data)
execute_process(COMMAND ${AUTHOR} ${WORK}/Data RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the data tool failed (${result})\n${out}${err}")
endif()
string(REGEX MATCHALL "[^\n]*(Unsupported|[Ee]rror|[Ww]arning)[^\n]*" reports "${out}${err}")
if(reports)
  string(REPLACE ";" "\n" reports "${reports}")
  message(FATAL_ERROR "the data tool reported:\n${reports}")
endif()
if(NOT EXISTS "${WORK}/Data/rarod default resources")
  message(FATAL_ERROR "no built-in resources were written\n${out}${err}")
endif()
