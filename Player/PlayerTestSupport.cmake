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
function(run_player result_var output_var)
  execute_process(COMMAND ${PLAYER} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
                  TIMEOUT 50)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

function(expect_exit result expected out)
  if(NOT "${result}" STREQUAL "${expected}")
    message(FATAL_ERROR "expected exit code ${expected}, got ${result}\n--- output ---\n${out}")
  endif()
endfunction()
