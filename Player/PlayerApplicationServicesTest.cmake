# Level scripts watch the application services in a running player: the
# touches of two fingers and the emulated mouse frame by frame, preferences
# kept from one run to the next, and a level loaded in the background.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)

# Two fingers, then a tap pressed and released between two frames. The view
# is 320x480 points at scale 1: a point (x, y) is the pixel (x, 480 - y).
author_bundle(${WORK}/Touches ${MANAGED} PlayerLifecycleProbes.dll:TouchTraceProbe)
file(WRITE ${WORK}/touches.txt
  "f2 touch 0 began 100 200\n"
  "f3 touch 1 began 50 60\n"
  "f4 touch 0 moved 110 190\n"
  "f5 touch 0 ended 110 190\n"
  "f5 touch 1 moved 40 60\n"
  "f6 touch 1 ended 40 60\n"
  "f8 touch 0 began 10 20\n"
  "f8 touch 0 ended 10 20\n")
run_player(result out --data ${WORK}/Touches/Data --input ${WORK}/touches.txt --size 320x480@1 --frames 11
           --output ${WORK}/TouchOutput)
expect_exit("${result}" 0 "${out}")
string(REGEX MATCHALL "TouchTraceProbe: [^\n]*\n" trace "${out}")
string(REPLACE ";" "" trace "${trace}")
# One line a frame from the first Update on; the frame numbers are the probe's own.
string(REGEX REPLACE "TouchTraceProbe: [0-9]+ " "" trace "${trace}")
# The emulated mouse is the fingers' centre, its button held while a finger
# is down; the tap reads began, held and pressed in its frame, ended in the next.
set(golden
  "count 0 all mouse 0,0,0 button False/False\n"
  "count 1 [0 100,280 0,0 0] all 0 mouse 100,280,0 button True/True\n"
  "count 2 [0 100,280 0,0 2] [1 50,420 0,0 0] all 0 1 mouse 75,350,0 button True/False\n"
  "count 2 [0 110,290 10,9.999939 1] [1 50,420 0,0 2] all 0 1 mouse 80,355,0 button True/False\n"
  "count 2 [0 110,290 0,0 3] [1 40,420 -10,0 1] all 0 1 mouse 75,355,0 button True/False\n"
  "count 1 [1 40,420 0,0 3] all 1 mouse 40,420,0 button False/False\n"
  "count 0 all mouse 40,420,0 button False/False\n"
  "count 1 [0 10,460 0,0 0] all 0 mouse 10,460,0 button True/True\n"
  "count 1 [0 10,460 0,0 3] all 0 mouse 10,460,0 button False/False\n"
  "count 0 all mouse 10,460,0 button False/False\n")
string(JOIN "" golden ${golden})
string(FIND "${trace}" "${golden}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "touch trace differs\n--- expected (in order) ---\n${golden}--- seen ---\n${trace}\n--- output ---\n${out}")
endif()
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})

# Preferences a script stores survive into the next run.
author_bundle(${WORK}/Preferences ${MANAGED} PlayerLifecycleProbes.dll:PreferencesRunProbe)
file(REMOVE_RECURSE ${WORK}/PreferencesOutput)
foreach(run 1 2)
  run_player(result out --data ${WORK}/Preferences/Data --frames 3 --output ${WORK}/PreferencesOutput)
  expect_exit("${result}" 0 "${out}")
  list(APPEND runs "${out}")
endforeach()
list(GET runs 0 first)
list(GET runs 1 second)
expect_in_order("${first}" "PreferencesRunProbe: runs 0 last none\n")
expect_in_order("${second}" "PreferencesRunProbe: runs 1 last run1\n")
expect_only_reports("${second}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})

# A background load completes on its own and the level's scripts start again.
author_bundle(${WORK}/Reload ${MANAGED} PlayerLifecycleProbes.dll:BackgroundLoadProbe)
run_player(result out --data ${WORK}/Reload/Data --frames 30 --output ${WORK}/ReloadOutput)
expect_exit("${result}" 0 "${out}")
string(REGEX MATCH "BackgroundLoadProbe: start 1 level ([0-9]+)\n" first "${out}")
expect_in_order("${out}" "BackgroundLoadProbe: start 1 level ${CMAKE_MATCH_1}\n" "BackgroundLoadProbe: loading True True\n"
                "BackgroundLoadProbe: start 2 level ${CMAKE_MATCH_1}\n")
expect_count("${out}" "BackgroundLoadProbe: start" 2)
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
