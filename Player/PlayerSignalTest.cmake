# SIGTERM is the platform's terminate: the free-running player hears it,
# the delegate terminates and the process ends with exit code 0.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(log ${WORK}/player.log)
# Signal once the first frame is written: the handlers are in place and the
# start's long first frame is over (a signal inside it ends the process after
# the second's grace, which a slow machine's start could take).
execute_process(COMMAND sh -c "\"$0\" --data \"$1\" --output \"$2\" > \"$3\" 2>&1 & pid=$!; i=0; \
while [ ! -e \"$2/Frames/frame_000000.png\" ]; do i=$((i+1)); [ $i -gt 2400 ] && break; sleep 0.05; done; \
sleep 0.5; kill -TERM $pid; wait $pid" ${PLAYER} ${FOLDER} ${WORK}/Output ${log}
  RESULT_VARIABLE result)
file(READ ${log} out)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "-> applicationDidFinishLaunching\\(\\)\n" "Run summary: [0-9]+ frames run" "-> applicationWillTerminate\\(\\)\n")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
