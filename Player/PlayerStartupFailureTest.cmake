# Start-up failures: no core library for the managed runtime, a data folder
# without "mainData" and one with an empty "mainData"; each prints its line,
# and its cause on standard error, and ends with exit code 1.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/EmptyLibrary)
run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output --mono-lib ${WORK}/EmptyLibrary)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "-> applicationDidFinishLaunching\\(\\)\n" "   mono intialization failed\n")
expect_in_order("${out}" "rarod-player: the managed runtime did not start: its core library '${WORK}/EmptyLibrary/mono/4\\.5/mscorlib\\.dll' is missing\n")
string(FIND "${out}" "Initialize engine version" engine)
if(NOT engine EQUAL -1)
  message(FATAL_ERROR "the engine started without the managed runtime\n${out}")
endif()

file(MAKE_DIRECTORY ${WORK}/NoMainData/Data)
run_player(result out --data ${WORK}/NoMainData/Data --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "No mainData file was found, quitting player!\n" "   engine intialization failed\n")
expect_in_order("${out}" "rarod-player: the engine did not start: the data folder '${WORK}/NoMainData/Data' has no mainData\n")

# An empty "mainData": the failure ends the process through the exit handlers,
# which must not reach statics already destroyed (an address-checked build
# reports that).
file(WRITE ${WORK}/EmptyMainData/Data/mainData "")
file(COPY ${MANAGED} DESTINATION ${WORK}/EmptyMainData/Data)
run_player(result out --data ${WORK}/EmptyMainData/Data --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "Could not preload global game manager #0" "   engine intialization failed\n")
expect_in_order("${out}" "rarod-player: the engine did not start: its data '${WORK}/EmptyMainData/Data/mainData' does not load \\(the report above says why\\)\n")
string(FIND "${out}" "AddressSanitizer" checker)
if(NOT checker EQUAL -1)
  message(FATAL_ERROR "the start-up failure touched freed memory\n${out}")
endif()

# The refused start ends the same way every time, whatever the engine's
# threads (the machine-font scan among them) are doing when it comes: an
# empty "mainData" and one whose object count is 0xFFFFFFFF, each ${REPEAT}
# times, four runs at once.
file(MAKE_DIRECTORY ${WORK}/HugeCount/Data)
file(COPY ${MANAGED} DESTINATION ${WORK}/HugeCount/Data)
file(READ ${FOLDER}/mainData hex HEX)
# The object count follows the engine version, the build target, the type
# count and the wide-ID flag.
string(FIND "${hex}" "342e322e326631" at) # "4.2.2f1"
if(at EQUAL -1)
  message(FATAL_ERROR "no engine version in mainData")
endif()
math(EXPR count_at "${at} / 2 + 8 + 12")
file(COPY ${FOLDER}/mainData DESTINATION ${WORK}/HugeCount/Data)
execute_process(COMMAND sh -c "printf '\\377\\377\\377\\377' | dd of=\"$0\" bs=1 seek=${count_at} conv=notrunc status=none"
                        ${WORK}/HugeCount/Data/mainData RESULT_VARIABLE patched)
if(NOT patched EQUAL 0)
  message(FATAL_ERROR "could not set the object count")
endif()
foreach(form EmptyMainData HugeCount)
  file(REMOVE_RECURSE ${WORK}/Runs)
  file(MAKE_DIRECTORY ${WORK}/Runs)
  file(WRITE ${WORK}/runs.sh [=[
player="$1"; data="$2"; runs="$3"
seq 1 "$4" | xargs -P 4 -I N sh -c '"$0" --data "$1" --frames 5 --output "$2/N" > "$2/N.log" 2>&1; echo $? > "$2/N.rc"' "$player" "$data" "$runs"
]=])
  execute_process(COMMAND sh ${WORK}/runs.sh ${PLAYER} ${WORK}/${form}/Data ${WORK}/Runs ${REPEAT} RESULT_VARIABLE looped)
  set(exits 0)
  foreach(n RANGE 1 ${REPEAT})
    file(READ ${WORK}/Runs/${n}.rc rc)
    string(STRIP "${rc}" rc)
    file(READ ${WORK}/Runs/${n}.log log)
    if(NOT rc STREQUAL "1" OR log MATCHES "AddressSanitizer|runtime error|pure virtual|double free|Segmentation")
      message(FATAL_ERROR "${form}: run ${n} of ${REPEAT} ended with ${rc}\n${log}")
    endif()
    expect_in_order("${log}" "   engine intialization failed\n")
    math(EXPR exits "${exits} + 1")
  endforeach()
  message(STATUS "${form}: ${exits} of ${REPEAT} runs refused the start with exit code 1")
endforeach()

# A data folder that is not the bundle's "Data" is refused before anything starts.
file(MAKE_DIRECTORY ${WORK}/Elsewhere)
run_player(result out --data ${WORK}/Elsewhere --frames 5)
expect_exit("${result}" 2 "${out}")
expect_in_order("${out}" "the data folder must be named \"Data\"")
run_player(result out --data ${FOLDER} --frames many)
expect_exit("${result}" 2 "${out}")
expect_in_order("${out}" "--frames takes a count")
