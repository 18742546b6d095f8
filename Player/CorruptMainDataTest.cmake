# The report check can fail: a copy of the authored folder whose input manager
# (local ID 2, class 13) is four bytes shorter in the object table than its
# transfer reads gives a corruption report that the check finds, while the
# same run on the clean folder passes it.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Bundle)
file(COPY ${FOLDER} DESTINATION ${WORK}/Bundle)

# The object table's entry: local ID, start, byte size, type ID, class ID and
# destroyed flag, little-endian.
file(READ ${WORK}/Bundle/Data/mainData hex HEX)
string(REGEX MATCH "02000000(........)(........)0d0000000d000000" entry "${hex}")
string(FIND "${hex}" "${entry}" at)
math(EXPR odd "${at} % 2")
if(entry STREQUAL "" OR NOT odd EQUAL 0)
  message(FATAL_ERROR "no object-table entry of the input manager in mainData")
endif()
set(size_hex "${CMAKE_MATCH_2}")
set(size 0)
foreach(i 6 4 2 0)
  string(SUBSTRING "${size_hex}" ${i} 2 byte)
  math(EXPR size "${size} * 256 + 0x${byte}")
endforeach()
math(EXPR cut "${size} - 4")
math(EXPR offset "${at} / 2 + 8")
set(octal "")
foreach(shift 0 8 16 24)
  math(EXPR byte "(${cut} >> ${shift}) & 255")
  math(EXPR d2 "${byte} / 64")
  math(EXPR d1 "(${byte} / 8) % 8")
  math(EXPR d0 "${byte} % 8")
  string(APPEND octal "\\${d2}${d1}${d0}")
endforeach()
execute_process(COMMAND sh -c "printf '${octal}' | dd of=\"$0\" bs=1 seek=${offset} conv=notrunc status=none"
                        ${WORK}/Bundle/Data/mainData RESULT_VARIABLE patched)
if(NOT patched EQUAL 0)
  message(FATAL_ERROR "could not cut the input manager's byte size")
endif()

run_player(result out --data ${WORK}/Bundle/Data --frames 5 --output ${WORK}/Output)
unexpected_reports("${out}" found ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
string(FIND "${found}" "is corrupted!" corrupted)
if(corrupted EQUAL -1)
  message(FATAL_ERROR "the cut object gave no corruption report the check finds:\n${found}--- output ---\n${out}")
endif()

run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 0 "${out}")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
