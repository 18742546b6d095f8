# A level's script makes clips and curves through the engine's classes; the
# run prints what it saw and only the two reports its refused curves call for.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
author_bundle(${WORK}/Bundle ${MANAGED} PlayerLifecycleProbes.dll:AnimationLevelProbe)
file(REMOVE_RECURSE ${WORK}/Output)
run_player(result out --data ${WORK}/Bundle/Data --frames 4 --output ${WORK}/Output)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}"
  "AnimationLevelProbe: linear \\(0, 0, 0, 0.5\\) \\(2, 1, 0.5, 0\\)\n"
  "AnimationLevelProbe: sorted 0 1 2 add at 1 -1\n"
  "AnimationLevelProbe: remove past the end IndexOutOfRangeException ''\n"
  "AnimationLevelProbe: ease 0.15625\n"
  "AnimationLevelProbe: new clip 1 60\n"
  "AnimationLevelProbe: clip 0.5 to 2 length 2\n"
  "AnimationLevelProbe: wrap PingPong bounds 1 6 length 2\n"
  "Can't assign curve because the type does not inherit from Component."
  "The script class couldn't be found"
  "AnimationLevelProbe: scripted 0.25 to 3\n"
  "AnimationLevelProbe: null type NullReferenceException '\\(null\\)'\n"
  "AnimationLevelProbe: script event NullReferenceException '\\(null\\)'\n"
  "AnimationLevelProbe: null event NullReferenceException '\\(null\\)'\n"
  "AnimationLevelProbe: cleared 0 to 1\n"
  "AnimationLevelProbe: collected\n")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET}
                    "Can't assign curve because the type does not inherit from Component\\."
                    "The script class couldn't be found")
expect_count("${out}" "Exception" 4)
expect_count("${out}" "Can't assign curve because" 1)
expect_count("${out}" "The script class couldn't be found" 1)
