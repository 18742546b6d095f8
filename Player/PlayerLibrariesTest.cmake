# A run without a camera maps no OpenCV library: the capture module is loaded
# only when a camera source is opened; nor, making no web request, libcurl:
# it is loaded with the first request; nor, playing no movie, FFmpeg's
# libraries: they are opened with the first movie. The list is the running
# player's own (/proc/PID/maps), read while it plays, not what the linker says.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# maps_once_printed(<result var> <marker> <tries> <end> <log> <maps> <command>...):
# runs the command in the background, copies its /proc/PID/maps half a second
# after its output shows the marker (looked for every 0.05 s, <tries> times at
# most), then ends it with SIGTERM (<end> "kill") or waits for its own end ("wait").
function(maps_once_printed result_var marker tries end log maps)
  if(end STREQUAL "kill")
    set(finish "kill -TERM $pid; wait $pid")
  else()
    set(finish "wait $pid")
  endif()
  execute_process(COMMAND sh -c "\"$@\" > \"${log}\" 2>&1 & pid=$!; i=0; \
while ! grep -q '${marker}' \"${log}\" 2>/dev/null; do i=$((i+1)); [ $i -gt ${tries} ] && break; sleep 0.05; done; \
sleep 0.5; cat /proc/$pid/maps > \"${maps}\"; ${finish}" sh ${ARGN}
    RESULT_VARIABLE result)
  set(${result_var} "${result}" PARENT_SCOPE)
endfunction()

set(log ${WORK}/player.log)
set(maps ${WORK}/maps.txt)
maps_once_printed(result "Begin MonoManager ReloadAssembly" 400 kill ${log} ${maps}
                  ${PLAYER} --data ${FOLDER} --output ${WORK}/Output)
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
string(REGEX MATCHALL "/libav(codec|format|util)[^\n]*|/libsw(scale|resample)[^\n]*" media "${mapped}")
if(media)
  message(FATAL_ERROR "a run without a movie mapped: ${media}")
endif()

# `make run`'s own start, with its camera recording: the tracker maps OpenCV's
# core, image-processing, feature and flow libraries, and none of its image
# and video readers, Tesseract or the tracker's media module, which a
# recording of JPEG files and the game's data set never need; the game's
# assemblies come with their native code.
if(GAME)
  set(log ${WORK}/camera.log)
  set(maps ${WORK}/camera-maps.txt)
  maps_once_printed(result "First frame presented" 600 wait ${log} ${maps}
                    env RAROD_DEVICE_MODEL=iPhone3,1 RAROD_RANDOM_SEED=7 ${PLAYER} --data ${GAME} --output ${WORK}/CameraOutput
                    --input ${CAMERA_GAME} --camera ${RECORDING} --size 640x960 --clock pinned --frames 400 --frame-every 0
                    --mark-first-frame)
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
  # The game's assemblies run from their native images, compiled with the
  # data folder: none of their methods waits for the compiler.
  foreach(assembly RarodEngine Assembly-RarodScript-firstpass Assembly-CSharp)
    string(REPLACE "." "\\." pattern "/Managed/${assembly}.dll.so")
    if(NOT mapped MATCHES "${pattern}")
      message(FATAL_ERROR "make run's start did not map the native image of ${assembly}.dll")
    endif()
  endforeach()
endif()
