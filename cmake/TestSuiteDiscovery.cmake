# One ctest test for each GoogleTest suite of an executable, named after the
# suite and running its cases in one process (--gtest_filter=<suite>.*): a
# process start costs more than most cases, so a case per process spent most
# of the run starting processes. The cases are listed when ctest starts, as
# gtest_discover_tests does in its PRE_TEST mode, and again whenever the
# executable is newer than the list.
#
# rarod_discover_test_suites(<target> WORKING_DIRECTORY <dir> [PROPERTIES <name> <value>...])
set(RAROD_SUITE_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(rarod_discover_test_suites target)
  cmake_parse_arguments(D "" "WORKING_DIRECTORY" "PROPERTIES" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests_file "${base}_tests.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${RAROD_SUITE_DISCOVERY_SCRIPT}\")\n"
    "    rarod_write_suite_tests([==[$<TARGET_FILE:${target}>]==] [==[${D_WORKING_DIRECTORY}]==]\n"
    "                            [==[${tests_file}]==] [==[${D_PROPERTIES}]==]\n"
    "                            [==[${RAROD_PROCESS_PER_CASE_TEST_SUITES}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Run by ctest: lists the executable's cases and writes one add_test for each
# suite, or for each case of the suites that split_suites names.
function(rarod_write_suite_tests executable directory tests_file properties split_suites)
  # Listing a large executable under the sanitizers on a busy machine takes a while.
  execute_process(COMMAND "${executable}" --gtest_list_tests WORKING_DIRECTORY "${directory}" TIMEOUT 120
                  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${executable} failed (${result}):\n${listing}${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  # Each test as its name and its filter.
  set(tests)
  set(suite "")
  set(listed "")
  foreach(line IN LISTS lines)
    # "Suite." (a typed suite adds "  # TypeParam = ..."), then its cases indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ #][^ ]*)" AND NOT suite STREQUAL "")
      # (ctest reads this file under the old policies: no IN_LIST)
      list(FIND split_suites "${suite}" split)
      if(NOT split EQUAL -1)
        list(APPEND tests "${suite}.${CMAKE_MATCH_1}")
      elseif(NOT suite STREQUAL listed)
        list(APPEND tests "${suite}")
        set(listed "${suite}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tests)
  set(text "")
  foreach(test IN LISTS tests)
    if(test MATCHES "\\.")
      set(filter "${test}")
    else()
      set(filter "${test}.*")
    endif()
    string(APPEND text "add_test([==[${test}]==] [==[${executable}]==] [==[--gtest_filter=${filter}]==])\n"
                       "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==]")
    # The properties come as name, value, name, value...
    set(value FALSE)
    foreach(item IN LISTS properties)
      if(value)
        string(APPEND text " [==[${item}]==]")
        set(value FALSE)
      else()
        string(APPEND text " ${item}")
        set(value TRUE)
      endif()
    endforeach()
    string(APPEND text ")\n")
  endforeach()
  file(WRITE "${tests_file}" "${text}")
endfunction()
