# A run without a camera maps no OpenCV library: the capture module is loaded
# only when a camera source is opened; nor, making no web request, libcurl:
# it is loaded with the first request. The list is the running player's own
# (/proc/PID/maps), read while it plays, not what the linker says.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(log ${WORK}/player.log)
set(maps ${WORK}/maps.txt)
execute_process(COMMAND sh -c "\"$0\" --data \"$1\" --output \"$2\" > \"$3\" 2>&1 & pid=$!; i=0; \
while ! grep -q 'Begin MonoManager ReloadAssembly' \"$3\" 2>/dev/null; do i=$((i+1)); [ $i -gt 400 ] && break; sleep 0.05; done; \
sleep 0.5; cat /proc/$pid/maps > \"$4\"; kill -TERM $pid; wait $pid" ${PLAYER} ${FOLDER} ${WORK}/Output ${log} ${maps}
  RESULT_VARIABLE result)
file(READ ${log} out)
expect_exit("${result}" 0 "${out}")
file(READ ${maps} mapped)
# The list is of a player that runs its managed code and draws.
expect_in_order("${mapped}" "/libmonosgen-2\\.0\\.so" )
expect_in_order("${mapped}" "/libEGL\\.so")
string(REGEX MATCHALL "/libopencv[^\n]*|/librarod-capture[^\n]*" opencv "${mapped}")
if(opencv)
  message(FATAL_ERROR "a run without a camera mapped: ${opencv}")
endif()
string(REGEX MATCHALL "/libcurl[^\n]*" curl "${mapped}")
if(curl)
  message(FATAL_ERROR "a run without a web request mapped: ${curl}")
endif()

# `make run`'s own start, with its camera recording: the tracker maps OpenCV's
# core, image-processing, feature and flow libraries, and none of its image
# and video readers, Tesseract or the tracker's media module, which a
# recording of JPEG files and the game's data set never need.
if(GAME)
  set(log ${WORK}/camera.log)
  set(maps ${WORK}/camera-maps.txt)
  execute_process(COMMAND sh -c "RAROD_DEVICE_MODEL=iPhone3,1 RAROD_RANDOM_SEED=7 \"$0\" --data \"$1\" --output \"$2\" \
--input \"$5\" --camera \"$6\" --size 640x960 --clock pinned --frames 400 --frame-every 0 --mark-first-frame > \"$3\" 2>&1 & pid=$!; i=0; \
while ! grep -q 'First frame presented' \"$3\" 2>/dev/null; do i=$((i+1)); [ $i -gt 600 ] && break; sleep 0.05; done; \
sleep 0.5; cat /proc/$pid/maps > \"$4\"; wait $pid" ${PLAYER} ${GAME} ${WORK}/CameraOutput ${log} ${maps}
    ${CAMERA_GAME} ${RECORDING}
    RESULT_VARIABLE result)
  file(READ ${log} out)
  expect_exit("${result}" 0 "${out}")
  file(READ ${maps} mapped)
  expect_in_order("${mapped}" "/librarod-trak-vision\\.so")
  expect_in_order("${mapped}" "/libopencv_features2d")
  string(REGEX MATCHALL "/libopencv_(imgcodecs|videoio)[^\n]*|/libtesseract[^\n]*|/librarod-trak-media[^\n]*" heavy
         "${mapped}")
  if(heavy)
    message(FATAL_ERROR "make run's start mapped: ${heavy}")
  endif()
endif()
