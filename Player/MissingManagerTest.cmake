# Authors a data folder without global manager #12 and expects the player to
# stop at the early preload with exit code 1.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/Data)
file(COPY ${MANAGED} DESTINATION ${FOLDER}/Data)
execute_process(COMMAND ${AUTHOR} ${FOLDER}/Data --omit-manager 12 RESULT_VARIABLE authored OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT authored EQUAL 0)
  message(FATAL_ERROR "authoring failed: ${authored}\n${out}")
endif()
run_player(result out --data ${FOLDER}/Data --frames 5 --output ${FOLDER}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "Could not preload global game manager #12" "   engine intialization failed\n")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
