# SIGTERM is the platform's terminate: the free-running player hears it,
# the delegate terminates and the process ends with exit code 0, whenever
# it comes; a crash on any thread ends it non-zero after its report.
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

# A terminate signal early in the start, at any moment once the player
# catches it (SIGTERM in the process's caught signals): exit code 0 (at the
# run loop's first turn, or after the grace).
foreach(delay 0 0.05 0.25)
  execute_process(COMMAND sh -c "\"$0\" --data \"$1\" --output \"$2\" --frame-every 0 > \"$3\" 2>&1 & pid=$!
until c=$(awk '/^SigCgt/ { print $2 }' /proc/$pid/status) && [ $(( 0x$c & 0x4000 )) -ne 0 ]; do sleep 0.001; done
sleep $4; kill -TERM $pid; wait $pid"
                          ${PLAYER} ${FOLDER} ${WORK}/Early ${log} ${delay}
                  RESULT_VARIABLE result)
  file(READ ${log} out)
  expect_exit("${result}" 0 "SIGTERM after ${delay} s: ${out}")
endforeach()

# An exception nothing catches, thrown on an engine thread (by a library
# loaded before the player), ends the process with the abort's status after
# the runtime's crash report, whatever the other threads are doing.
if(DEFINED THROWER)
  foreach(thread RarodTerminateWatch RarodWorker)
    execute_process(COMMAND sh -c "THROW_ON_THREAD=$4 LD_PRELOAD=\"$3\" \"$0\" --data \"$1\" --output \"$2\" --frames 60 --frame-every 0; echo \"exit $?\""
                            ${PLAYER} ${FOLDER} ${WORK}/Crash ${THROWER} ${thread}
                    RESULT_VARIABLE ignored OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # The runtime writes its report in pieces (the words, the type's name, the
    # message): another thread's line may come between any two of them.
    expect_in_order("${out}" "terminate called after throwing an instance of '" "std::runtime_error" "'\n"
                    "  what\\(\\):  " "thrown on purpose on an engine thread\n")
    string(REGEX MATCH "\nexit ([0-9]+)\n" ended "${out}")
    if(NOT CMAKE_MATCH_1 GREATER_EQUAL 128)
      message(FATAL_ERROR "the crash on ${thread} ended with '${CMAKE_MATCH_1}', not 128 + a signal\n${out}")
    endif()
  endforeach()
endif()

# A crash inside the allocator on the main thread, its lock held (a
# corrupted heap's), ends the process with the abort's status after the
# runtime's report, as any crash does; it does not hang in the report.
if(DEFINED ALLOCATOR_CRASHER)
  execute_process(COMMAND sh -c "CRASH_IN_ALLOCATOR_AFTER_MS=1500 LD_PRELOAD=\"$3\" timeout -s KILL 120 \"$0\" --data \"$1\" --output \"$2\" --frames 100000 --frame-every 0; echo \"exit $?\""
                          ${PLAYER} ${FOLDER} ${WORK}/AllocatorCrash ${ALLOCATOR_CRASHER}
                  RESULT_VARIABLE ignored OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCH "\nexit ([0-9]+)\n" ended "${out}")
  if(NOT CMAKE_MATCH_1 STREQUAL "134")
    message(FATAL_ERROR "the crash inside the allocator ended with '${CMAKE_MATCH_1}', not 134 (the abort; 137: it hung)\n${out}")
  endif()
endif()
