# A level's script drives game objects, transforms and destruction through the
# engine's classes; the run prints what it saw and no error.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
author_bundle(${WORK}/Bundle ${MANAGED} PlayerLifecycleProbes.dll:ObjectModelLevelProbe)
file(REMOVE_RECURSE ${WORK}/Output)
run_player(result out --data ${WORK}/Bundle/Data --frames 8 --output ${WORK}/Output)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}"
  "ObjectModelLevelProbe: child at 1,2,4 root probe root\n"
  "ObjectModelLevelProbe: found probe child children 1\n"
  "ObjectModelLevelProbe: detached True kept 4\n"
  "ObjectModelLevelProbe: copy probe root\\(Clone\\) own True\n"
  "ObjectModelLevelProbe: collected\n"
  "ObjectModelLevelProbe: doomed gone True name raises\n")
without_driver_report("${out}" said)
foreach(word "Exception" "Error" "error")
  expect_count("${said}" "${word}" 0)
endforeach()
