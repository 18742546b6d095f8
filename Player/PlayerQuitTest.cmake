# A script's quit request ends the process after its frame with exit code 0,
# after "OnApplicationQuit" and before the frame bound.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
author_bundle(${WORK}/Bundle ${MANAGED} PlayerLifecycleProbes.dll:QuitProbe PlayerLifecycleProbes.dll:LifecycleProbe)
run_player(result out --data ${WORK}/Bundle/Data --frames 1000 --output ${WORK}/Output)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "QuitProbe: Application.Quit\n" "LifecycleProbe: OnApplicationQuit\n")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
string(FIND "${out}" "Run summary" summary)
if(NOT summary EQUAL -1)
  message(FATAL_ERROR "the run went on to its bound\n${out}")
endif()
