# Start-up failures: no core library for the managed runtime, a data folder
# without "mainData" and one with an empty "mainData"; each prints its line and ends with exit code 1.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/EmptyLibrary)
run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output --mono-lib ${WORK}/EmptyLibrary)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "-> applicationDidFinishLaunching\\(\\)\n" "   mono intialization failed\n")
string(FIND "${out}" "Initialize engine version" engine)
if(NOT engine EQUAL -1)
  message(FATAL_ERROR "the engine started without the managed runtime\n${out}")
endif()

file(MAKE_DIRECTORY ${WORK}/NoMainData/Data)
run_player(result out --data ${WORK}/NoMainData/Data --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "No mainData file was found, quitting player!\n" "   engine intialization failed\n")

# An empty "mainData": the failure ends the process through the exit handlers,
# which must not reach statics already destroyed (an address-checked build
# reports that).
file(WRITE ${WORK}/EmptyMainData/Data/mainData "")
file(COPY ${MANAGED} DESTINATION ${WORK}/EmptyMainData/Data)
run_player(result out --data ${WORK}/EmptyMainData/Data --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "Could not preload global game manager #0" "   engine intialization failed\n")
string(FIND "${out}" "AddressSanitizer" checker)
if(NOT checker EQUAL -1)
  message(FATAL_ERROR "the start-up failure touched freed memory\n${out}")
endif()

# A data folder that is not the bundle's "Data" is refused before anything starts.
file(MAKE_DIRECTORY ${WORK}/Elsewhere)
run_player(result out --data ${WORK}/Elsewhere --frames 5)
expect_exit("${result}" 2 "${out}")
expect_in_order("${out}" "the data folder must be named \"Data\"")
run_player(result out --data ${FOLDER} --frames many)
expect_exit("${result}" 2 "${out}")
expect_in_order("${out}" "--frames takes a count")
