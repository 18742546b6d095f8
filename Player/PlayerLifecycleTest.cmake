# Life-cycle events of an input script reach the scripts: resign and become
# active send "OnApplicationPause" true then false once each; terminate sends
# "OnApplicationQuit", flushes the preferences and the process ends with exit
# code 0.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
author_bundle(${WORK}/Bundle ${MANAGED} PlayerLifecycleProbes.dll:LifecycleProbe)
file(WRITE ${WORK}/Bundle/Info.settings "# the bundle's options\nRarodAnalyticsApplicationKey = ABCDEFGHIJ0123456789\n")
file(REMOVE_RECURSE ${WORK}/Output ${WORK}/Flushed)
file(WRITE ${WORK}/input.txt "# pause in the middle of the run\nf3 resign\nf6 active\nf7 active\nf9 terminate\nf12 resign\n")
run_player(result out --data ${WORK}/Bundle/Data --input ${WORK}/input.txt --frames 100 --output ${WORK}/Output)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}"
  "-> applicationWillResignActive\\(\\)\n"
  "LifecycleProbe: OnApplicationPause\\(true\\)\n"
  "-> applicationDidBecomeActive\\(\\)\n"
  "LifecycleProbe: OnApplicationPause\\(false\\)\n"
  "Run summary: 8 frames run \\(9 display-link ticks\\)"
  "-> applicationWillTerminate\\(\\)\n"
  "LifecycleProbe: OnApplicationQuit\n")
expect_count("${out}" "OnApplicationPause(true)" 1)
expect_count("${out}" "OnApplicationPause(false)" 1)
expect_count("${out}" "OnApplicationQuit" 1)
expect_count("${out}" "-> applicationWillResignActive()" 1)
file(READ ${WORK}/Output/analytics.log analytics)
expect_in_order("${analytics}" "\\{\"event\":\"startSession\",\"applicationKey\":\"ABCDEFGHIJ0123456789\"")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})

# Terminate flushes the preferences: the hardware report's "StatsDone" mark,
# set during start-up and not flushed before, is in the preferences file.
file(WRITE ${WORK}/terminate.txt "f4 terminate\n")
set(ENV{RAROD_HWSTATS_URL} "http://127.0.0.1:9")
run_player(result out --data ${WORK}/Bundle/Data --input ${WORK}/terminate.txt --frames 100 --output ${WORK}/Flushed)
unset(ENV{RAROD_HWSTATS_URL})
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "-> applicationWillTerminate\\(\\)\n" "LifecycleProbe: OnApplicationQuit\n")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
file(READ ${WORK}/Flushed/Library/Preferences/com.rarod.player.prefs preferences)
expect_in_order("${preferences}" "StatsDone\tyes")
