# The player sets the environment its libraries read before it starts any
# thread: a camera run (whose vision libraries load on a thread of their own
# while the engine and its managed runtime start) under a watch that reports
# each change of the environment made while more than one thread runs.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${WATCH} RAROD_DEVICE_MODEL=iPhone3,1
                        ${PLAYER} --data ${FOLDER} --camera ${RECORDING}/frame%03d.jpg --clock pinned --frames 60
                        --output ${WORK}/Output
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "environment watch: on\n" "Run summary: ")
string(REGEX MATCHALL "environment watch: [a-z]+\\([^\n]*" changes "${out}")
if(changes)
  message(FATAL_ERROR "the environment changed while threads ran:\n${changes}")
endif()
