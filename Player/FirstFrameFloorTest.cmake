# The first-frame floor replays what the recording player noted of the game's
# first frame: its programs, and draws that bind textures it uploaded; the
# floor draws them and reads the surface back ("ready", exit 0). A record cut
# short is refused with its reason, not replayed in part.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(record ${WORK}/first-frame.txt)
set(PLAYER ${RECORDER})
set(ENV{RAROD_DEVICE_MODEL} iPhone3,1)
set(ENV{RAROD_FIRST_FRAME_RECORDING} ${record})
run_player(result out --data ${GAME} --frames 1 --frame-every 1 --mark-first-frame --size 640x960
           --output ${WORK}/Output)
unset(ENV{RAROD_FIRST_FRAME_RECORDING})
expect_exit("${result}" 0 "${out}")
file(READ ${record} text)
foreach(pattern "(^|\n)program\nattribute [0-9]+ [^\n]+\n" "\nimage [0-9]+ 3553 0 " "\ndraw [0-9]+ [0-9]+ ")
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "the first frame's record has no '${pattern}':\n${text}")
  endif()
endforeach()

execute_process(COMMAND ${FLOOR} ${GAME} ${record} 640x960 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "\nready\n|^ready\n")

string(FIND "${text}" "fragment " at)
string(SUBSTRING "${text}" 0 ${at} cut)
string(APPEND cut "fragment 4000\nvoid")
file(WRITE ${WORK}/cut.txt "${cut}")
execute_process(COMMAND ${FLOOR} ${GAME} ${WORK}/cut.txt 640x960 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "rarod-first-frame-floor: the recording does not read")
