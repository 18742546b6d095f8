# Runs the player on the authored data folder: exit code 0 and the start-up,
# scene-unload, asset-collection and summary lines in order.
execute_process(COMMAND ${PLAYER} --data ${FOLDER} --frames 30 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "expected exit code 0, got ${result}\n${out}${err}")
endif()
set(expected
  "Initialize engine version: 4\\.2\\.2f1 \\(54f0fc09defb\\)\n"
  "UnloadTime: [0-9]+\\.[0-9]+ ms\n"
  "\nUnloading [0-9]+ unused Assets to reduce memory usage\\. Loaded Objects now: [0-9]+\\.\n"
  "Total: [0-9.]+ ms \\(FindLiveObjects: [0-9.]+ ms CreateObjectMapping: [0-9.]+ ms MarkObjects: [0-9.]+ ms  DeleteObjects: [0-9.]+ ms\\)\n\n"
  "Run summary: 30 frames run [^\n]*, 2 levels loaded \\(last: level 1\\)")
set(rest "${out}")
foreach(pattern IN LISTS expected)
  string(REGEX MATCH "${pattern}" found "${rest}")
  if(found STREQUAL "")
    message(FATAL_ERROR "missing, in order: ${pattern}\n${out}${err}")
  endif()
  string(FIND "${rest}" "${found}" at)
  string(LENGTH "${found}" length)
  math(EXPR from "${at} + ${length}")
  string(SUBSTRING "${rest}" ${from} -1 rest)
endforeach()
