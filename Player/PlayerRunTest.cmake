# Runs the player on the authored data folder for 30 frames: the start-up
# lines in order (the ES 2.0 device among them), the frames the device
# presented, terminate, exit code 0.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
run_player(result out --data ${FOLDER} --frames 30 --output ${WORK}/Output)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}"
  "-> registered mono modules 0x[0-9a-f]+\n"
  "-> applicationDidFinishLaunching\\(\\)\n"
  "-> applicationDidBecomeActive\\(\\)\n"
  "Mono path\\[0\\] = '[^']*/Data/Managed'\n"
  "Creating OpenGLES2\\.0 graphics device\n"
  "Initialize engine version: 4\\.2\\.2f1 \\(54f0fc09defb\\)\n"
  "Begin MonoManager ReloadAssembly\n"
  "Run summary: 32 frames run \\(30 display-link ticks\\), level 0( \\([^)]*\\))? loaded, [1-9][0-9]* frames written to ${WORK}/Output/Frames, preferences in ${WORK}/Output/Library/Preferences/[^ ]+\\.prefs, analytics in ${WORK}/Output/analytics\\.log, system log in ${WORK}/Output/system\\.log\n"
  "-> applicationWillTerminate\\(\\)\n")
# Every engine class is registered once, the player's own ones included, and
# the authored data reads back clean: no report but the named ones.
expect_count("${out}" "is already registered" 0)
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
if(NOT EXISTS ${WORK}/Output/analytics.log)
  message(FATAL_ERROR "no analytics log in ${WORK}/Output")
endif()
# Standard output is a pipe here, which cannot be positioned: console lines
# also go to the platform's log.
file(READ ${WORK}/Output/system.log system)
expect_in_order("${system}" "-> registered mono modules 0x" "Mono path\\[0\\] = ")
