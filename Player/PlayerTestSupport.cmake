# Shared steps of the player's process tests.

# expect_in_order(<text> <regex>...): each pattern matches after the previous one.
function(expect_in_order text)
  set(rest "${text}")
  foreach(pattern IN LISTS ARGN)
    string(REGEX MATCH "${pattern}" found "${rest}")
    if(found STREQUAL "")
      message(FATAL_ERROR "missing, in order: ${pattern}\n--- output ---\n${text}")
    endif()
    string(FIND "${rest}" "${found}" at)
    string(LENGTH "${found}" length)
    math(EXPR from "${at} + ${length}")
    string(SUBSTRING "${rest}" ${from} -1 rest)
  endforeach()
endfunction()

# expect_count(<text> <literal> <count>)
function(expect_count text literal count)
  string(REPLACE "${literal}" "\n@@@\n" marked "${text}")
  string(REGEX MATCHALL "\n@@@\n" hits "${marked}")
  list(LENGTH hits n)
  if(NOT n EQUAL count)
    message(FATAL_ERROR "expected '${literal}' ${count} time(s), saw ${n}\n--- output ---\n${text}")
  endif()
endfunction()

# without_driver_report(<text> <out var>): the text without the graphics
# driver's identification and extension list that the device logs at start
# (extension names such as GL_KHR_no_error are no errors).
function(without_driver_report text out_var)
  string(REGEX REPLACE "Renderer: [^\n]*\nVendor: [^\n]*\nVersion: [^\n]*\n.*Creating OpenGLES2\\.0 graphics device\n"
         "" stripped "${text}")
  set(${out_var} "${stripped}" PARENT_SCOPE)
endfunction()

# author_bundle(<bundle folder> <managed folder> <script>...): a bundle whose
# Data has the scripts on a probe object and the built managed assemblies.
function(author_bundle bundle managed)
  file(REMOVE_RECURSE ${bundle})
  # The tool looks the script classes up in the assemblies.
  file(MAKE_DIRECTORY ${bundle}/Data)
  file(COPY ${managed} DESTINATION ${bundle}/Data)
  set(args)
  foreach(script IN LISTS ARGN)
    list(APPEND args --script ${script})
  endforeach()
  execute_process(COMMAND ${AUTHOR} ${bundle}/Data ${args} RESULT_VARIABLE authored OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT authored EQUAL 0)
    message(FATAL_ERROR "authoring failed: ${authored}\n${out}")
  endif()
endfunction()

# run_player(<result var> <output var> <arg>...): standard output and error together.
# A process test's one hang guard is its ctest TIMEOUT, which ends the player
# with the script: a guard of the script's own fired on a loaded machine
# under the sanitizers while the test still had time.
function(run_player result_var output_var)
  execute_process(COMMAND ${PLAYER} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # A sanitizer's report fails the run whatever its exit code: a run that is
  # meant to fail would hide it otherwise.
  if(out MATCHES "ERROR: (Address|Leak)Sanitizer|runtime error: ")
    message(FATAL_ERROR "the sanitizer reported on the run\n--- output ---\n${out}")
  endif()
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_exit result expected out)
  if(NOT "${result}" STREQUAL "${expected}")
    message(FATAL_ERROR "expected exit code ${expected}, got ${result}\n--- output ---\n${out}")
  endif()
endfunction()

# The reports a run may still print today, each list by name. A report is what
# the reporting path prints: its message, then "(Filename: FILE Line: N)".
# Later subsystems that bring the missing managed methods shrink these lists;
# an empty list is dropped.
set(REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET
  "Unable to find method [A-Za-z_]+ in [A-Za-z]+")
# Lines that speak of damaged data, report or not.
set(CORRUPTION_LINES "is corrupted!" "Position out of bounds" "Mismatched serialization" "different serialization layout")

# unexpected_reports(<text> <out var> [<allowed regex>...]): the reports of the
# text that match none of the allowed patterns, and the lines that speak of
# damaged data; empty when there are none.
function(unexpected_reports text out_var)
  set(rest "\n${text}")
  foreach(pattern IN LISTS ARGN)
    # A one-line message, its empty stack-trace line, then the trailer.
    string(REGEX REPLACE "\n${pattern}[^\n]*(\n \n| )\\(Filename: [^\n]*\\)\n" "\n" rest "${rest}")
  endforeach()
  set(found "")
  string(REGEX MATCHALL "[^\n]*\n[^\n]*\n\\(Filename: [^\n]*\\)" reports "${rest}")
  string(REGEX MATCHALL "[^\n]* \\(Filename: [^\n]*\\)" single "${rest}")
  list(APPEND reports ${single})
  foreach(line IN LISTS CORRUPTION_LINES)
    string(REGEX MATCHALL "[^\n]*${line}[^\n]*" damaged "${rest}")
    list(APPEND reports ${damaged})
  endforeach()
  foreach(report IN LISTS reports)
    string(APPEND found "${report}\n")
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# expect_only_reports(<text> [<allowed regex>...]): fails on any other report.
function(expect_only_reports text)
  unexpected_reports("${text}" found ${ARGN})
  if(NOT found STREQUAL "")
    message(FATAL_ERROR "unexpected reports:\n${found}--- output ---\n${text}")
  endif()
endfunction()
