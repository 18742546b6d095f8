# What a run writes is its own and whole: the earlier run's frames go at the
# start, a folder the run needs that cannot be made stops the start with its
# cause, and the first frame that cannot be written ends the run with the
# file, the cause and exit code 3, leaving no torn file behind.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# frames(<folder> <out var>): the frame files' names in the folder, sorted.
function(frames folder out_var)
  file(GLOB found RELATIVE ${folder} ${folder}/frame_*)
  list(SORT found)
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# Every file a PNG that ends with its IEND chunk: written whole.
function(expect_whole_pngs folder)
  file(GLOB pictures ${folder}/*.png)
  foreach(picture IN LISTS pictures)
    file(SIZE ${picture} size)
    math(EXPR from "${size} - 8")
    file(READ ${picture} tail OFFSET ${from} HEX)
    if(size LESS 60 OR NOT tail STREQUAL "49454e44ae426082")
      message(FATAL_ERROR "${picture} is torn (${size} bytes)")
    endif()
  endforeach()
endfunction()

# A second run on the same folder: only its own frames are there; the
# stored files and anything else in Frames/ stay.
run_player(result out --data ${FOLDER} --frames 41 --frame-every 10 --output ${WORK}/Again)
expect_exit("${result}" 0 "${out}")
file(WRITE ${WORK}/Again/Frames/notes.txt "mine\n")
file(WRITE ${WORK}/Again/Frames/frame_000050.png.partial "torn")
run_player(result out --data ${FOLDER} --frames 11 --frame-every 10 --output ${WORK}/Again)
expect_exit("${result}" 0 "${out}")
frames(${WORK}/Again/Frames shown)
if(NOT shown STREQUAL "frame_000000.png;frame_000010.png" OR NOT EXISTS ${WORK}/Again/Frames/notes.txt
   OR NOT EXISTS ${WORK}/Again/analytics.log)
  file(GLOB left RELATIVE ${WORK}/Again ${WORK}/Again/*)
  message(FATAL_ERROR "after the second run the folder holds ${shown}; ${left}\n${out}")
endif()
expect_in_order("${out}" " 2 frames written to ")

# A file where a folder of the run goes; the cause is the system's.
file(WRITE ${WORK}/FramesFile/Frames "a file\n")
file(WRITE ${WORK}/LibraryFile/Library "a file\n")
foreach(case "${WORK}/FramesFile|frames folder|${WORK}/FramesFile/Frames"
             "${WORK}/LibraryFile|preferences folder|${WORK}/LibraryFile/Library/Preferences"
             "${WORK}/FramesFile/Frames/Output|output folder|${WORK}/FramesFile/Frames/Output")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 output)
  list(GET case 1 what)
  list(GET case 2 folder)
  run_player(result out --data ${FOLDER} --frames 5 --output ${output})
  expect_exit("${result}" 1 "${out}")
  expect_in_order("${out}" "rarod-player: the ${what} '${folder}' could not be made \\(Not a directory\\)\n")
  expect_count("${out}" "applicationDidFinishLaunching" 0)
endforeach()

# A full disk. The file-size limit makes one for any user: a frame larger
# than it cannot be written (the signal the limit sends is ignored, so the
# write fails with its cause). The run ends at that frame.
execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"" ${PLAYER} --data ${FOLDER}
                        --frames 200 --frame-every 1 --size 160x120@2 --output ${WORK}/Full
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 3 "${out}")
expect_in_order("${out}" "rarod-player: the frame '${WORK}/Full/Frames/frame_[0-9]+\\.png' could not be written \\(File too large\\); the run ends\n"
                "Run summary: ")
expect_count("${out}" "could not be written" 1)
file(GLOB partial ${WORK}/Full/Frames/*.partial)
if(partial)
  message(FATAL_ERROR "torn frames left: ${partial}")
endif()
expect_whole_pngs(${WORK}/Full/Frames)

# A file system that fills up, where mounting one is allowed (the mount is
# the test's own: it goes with the namespace).
file(MAKE_DIRECTORY ${WORK}/Small)
execute_process(COMMAND unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '${WORK}/Small' || exit 77
'${PLAYER}' --data '${FOLDER}' --frames 400 --frame-every 1 --size 320x240@2 --output '${WORK}/Small/Output'; code=$?
ls '${WORK}/Small/Output/Frames'
exit $code"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 77 OR out MATCHES "^unshare: ")
  message(STATUS "no small file system here (mounting is not allowed): ${out}")
else()
  expect_exit("${result}" 3 "${out}")
  expect_in_order("${out}" "rarod-player: the frame '${WORK}/Small/Output/Frames/frame_[0-9]+\\.png' could not be written \\(No space left on device\\); the run ends\n"
                  "Run summary: ")
  expect_count("${out}" ".partial" 0)
endif()

# A read-only mount whose lock file is a writable file mounted over it: the
# lock opens, the folder takes no file, and the start says so.
file(MAKE_DIRECTORY ${WORK}/ReadOnlyMount)
file(WRITE ${WORK}/writable.lock "")
execute_process(COMMAND unshare -m sh -c "mount -t tmpfs -o size=1m tmpfs '${WORK}/ReadOnlyMount' || exit 77
touch '${WORK}/ReadOnlyMount/rarod-player.lock' && mount -o remount,ro '${WORK}/ReadOnlyMount' &&
mount --bind '${WORK}/writable.lock' '${WORK}/ReadOnlyMount/rarod-player.lock' || exit 77
exec '${PLAYER}' --data '${FOLDER}' --frames 5 --output '${WORK}/ReadOnlyMount'"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 77 OR out MATCHES "^unshare: ")
  message(STATUS "no read-only mount here (mounting is not allowed): ${out}")
else()
  expect_exit("${result}" 1 "${out}")
  expect_in_order("${out}" "^rarod-player: the output folder '${WORK}/ReadOnlyMount' cannot be written \\(Read-only file system\\)\n")
endif()

# On a terminal a progress line a second goes to standard error; it is in no
# log of the run, and off a terminal it is not printed at all.
file(REMOVE_RECURSE ${WORK}/Progress)
execute_process(COMMAND script -qec "'${PLAYER}' --data '${FOLDER}' --frames 150 --frame-every 0 --output '${WORK}/Progress'" /dev/null
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "rarod-player: [0-9]+ of 150 display-link ticks \\([0-9]+%\\)\r?\n" "Run summary: ")
file(READ ${WORK}/Progress/system.log log)
expect_count("${log}" "display-link ticks (" 0)
run_player(result out --data ${FOLDER} --frames 150 --frame-every 0 --output ${WORK}/Progress)
expect_exit("${result}" 0 "${out}")
expect_count("${out}" "display-link ticks (" 0)
