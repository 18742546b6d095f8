# The command line as a person meets it: --help, a wrong flag, and relative
# paths (the default output folder, a one-component folder) taken from the
# working directory, with the summary naming where everything went.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Here ${WORK}/There)

run_player(result out --help)
expect_exit("${result}" 0 "${out}")
foreach(flag --data --input --camera --output --frames --size --frame-every --mono-lib --help)
  expect_in_order("${out}" "\n  ${flag} ")
endforeach()
run_player(result out --data ${FOLDER} --no-such-flag 1)
expect_exit("${result}" 2 "${out}")
expect_in_order("${out}" "unknown option --no-such-flag\n" "usage: rarod-player ")
run_player(result out --data ${FOLDER} --size 100x100junk)
expect_exit("${result}" 2 "${out}")
expect_in_order("${out}" "--size takes WxH")

# (working directory, output flag, where the output lands)
foreach(case "Here;;${WORK}/Here/RarodOutput" "There;--output;out1;${WORK}/There/out1")
  list(GET case 0 cwd)
  list(GET case -1 expected)
  list(SUBLIST case 1 -1 args)
  list(REMOVE_AT args -1)
  list(REMOVE_ITEM args "")
  file(RELATIVE_PATH data ${WORK}/${cwd} ${FOLDER})
  execute_process(COMMAND ${PLAYER} --data ${data} --frames 5 --frame-every 1 ${args} WORKING_DIRECTORY ${WORK}/${cwd}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect_exit("${result}" 0 "${out}")
  expect_in_order("${out}" "Run summary: [0-9]+ frames run \\(5 display-link ticks\\), level 0[^,]* loaded, [0-9]+ frames written to ${expected}/Frames, preferences in ${expected}/Library/Preferences/[^ ]+\\.prefs, analytics in ${expected}/analytics\\.log, system log in ${expected}/system\\.log\n")
  foreach(file analytics.log system.log Frames)
    if(NOT EXISTS ${expected}/${file})
      message(FATAL_ERROR "no ${file} in ${expected}\n${out}")
    endif()
  endforeach()
endforeach()

# The authoring tool refuses a script class its assembly lacks, and finds one it has.
file(MAKE_DIRECTORY ${WORK}/Authored/Data)
file(COPY ${MANAGED} DESTINATION ${WORK}/Authored/Data)
execute_process(COMMAND ${AUTHOR} ${WORK}/Authored/Data --script PlayerLifecycleProbes.dll:NoSuchProbe
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "The script assembly '${WORK}/Authored/Data/Managed/PlayerLifecycleProbes.dll' has no class 'NoSuchProbe'\n")
execute_process(COMMAND ${AUTHOR} Data --script PlayerLifecycleProbes.dll:LifecycleProbe WORKING_DIRECTORY ${WORK}/Authored
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 0 "${out}")
expect_count("${out}" "not yet initialized" 0)
expect_in_order("${out}" "Authored data folder ${WORK}/Authored/Data\n")

# A random-seed setting that is no 32-bit number stops the start with its message.
foreach(seed 12x -1 4294967296)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env RAROD_RANDOM_SEED=${seed} ${PLAYER} --data ${FOLDER} --frames 1
                          --output ${WORK}/Seed
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect_exit("${result}" 1 "${out}")
  expect_in_order("${out}" "rarod-player: RAROD_RANDOM_SEED '${seed}' is not a whole number from 0 to 4294967295\n")
endforeach()
