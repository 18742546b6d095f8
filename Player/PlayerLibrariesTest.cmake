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

# The three script assemblies ran from the native images the build compiles
# beside them.
function(expect_native_images mapped what)
  foreach(assembly RarodEngine Assembly-RarodScript-firstpass Assembly-CSharp)
    string(REPLACE "." "\\." pattern "/Managed/${assembly}.dll.so")
    if(NOT mapped MATCHES "${pattern}")
      message(FATAL_ERROR "${what} did not map the native image of ${assembly}.dll")
    endif()
  endforeach()
endfunction()

# expect_none(<text> <regex> <what>): fails, naming every match, when the regex matches.
function(expect_none text pattern what)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  if(found)
    message(FATAL_ERROR "${what}: ${found}")
  endif()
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
expect_none("${mapped}" "/libopencv[^\n]*|/librarod-capture[^\n]*" "a run without a camera mapped")
expect_none("${mapped}" "/libcurl[^\n]*" "a run without a web request mapped")
expect_none("${mapped}" "/libav(codec|format|util)[^\n]*|/libsw(scale|resample)[^\n]*" "a run without a movie mapped")
# The engine's scene runs its three assemblies from the native images the
# build compiles beside them; the tests' probe assemblies have none.
expect_native_images("${mapped}" "the engine scene's start")

# Nor does the start load the audio kit's libraries (OpenAL Soft, libsndfile,
# libmpg123 and the ten they bring: ALSA, sndio, the codecs), nor put them in
# the process's global scope, which every later lookup walks (the GL
# driver's): the kit opens OpenAL itself as the audio manager starts and the
# decoders with the first clip it decodes, each local to its handle. The
# dynamic loader's own account says so (LD_DEBUG: the start's scope, and who
# loaded each library). A library may come in through another of the kit's
# opens (OpenAL's PulseAudio client needs libsndfile): where each was first
# mapped is followed back, through the libraries that needed or opened it, to
# an open the player made; that open is one of the kit's.
set(audio_libraries "/lib(openal|sndio|asound|bsd|md|sndfile|FLAC|vorbis|vorbisenc|opus|ogg|mpg123|mp3lame)\\.so[^ \n]*")
get_filename_component(player_name ${PLAYER} NAME)

# check_audio_opens(<label> <command prefix>...): runs the player under the
# prefix with the loader's account and checks the start's scope and where the
# kit's libraries came from. Sets pulse_client to the PulseAudio client's
# path when the run loaded it.
function(check_audio_opens label)
  set(folder ${WORK}/loader-${label})
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${ARGN} env LD_DEBUG=files,scopes LD_DEBUG_OUTPUT=${folder}/loader
                          ${PLAYER} --data ${FOLDER} --output ${folder}/Output --frames 3
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect_exit("${result}" 0 "${out}")
  file(GLOB loader_logs ${folder}/loader.*)
  set(loader "")
  foreach(log IN LISTS loader_logs)
    file(READ ${log} text)
    string(APPEND loader "${text}")
  endforeach()
  string(REGEX MATCH "object=[^\n]*/${player_name} \\[0\\]\n[^\n]*scope 0: [^\n]*" start_scope "${loader}")
  if(NOT start_scope)
    message(FATAL_ERROR "${label}: the dynamic loader gave no start scope for the player (${loader_logs})")
  endif()
  expect_none("${start_scope}" "${audio_libraries}" "${label}: the player's start loaded the audio kit's libraries")
  foreach(library libopenal.so.1 libsndfile.so.1)
    set(name ${library})
    set(path "")
    # A chain of opens is a few libraries long; twenty steps mean a loop.
    foreach(step RANGE 20)
      string(REPLACE "." "\\." pattern "${name}")
      string(REGEX MATCH "file=${pattern} \\[0\\];  (needed|dynamically loaded) by ([^ \n]*) \\[0\\]" first "${loader}")
      if(NOT first)
        message(FATAL_ERROR "${label}: ${library} was never mapped${path} (the audio kit did not open it)")
      endif()
      set(how "${CMAKE_MATCH_1}")
      set(by "${CMAKE_MATCH_2}")
      string(APPEND path " <- ${how} by ${by}")
      get_filename_component(by_name "${by}" NAME)
      # A sanitizer build's runtime intercepts dlopen: the loader names it
      # for every open, whoever called, so an open it made stands for the
      # player's own.
      if(how STREQUAL "dynamically loaded" AND by_name MATCHES "^lib(asan|ubsan)\\.so")
        set(by_name "${player_name}")
      endif()
      if(by_name STREQUAL player_name)
        if(NOT how STREQUAL "dynamically loaded" OR NOT name MATCHES "^lib(openal\\.so\\.1|sndfile\\.so\\.1|mpg123\\.so\\.0)$")
          message(FATAL_ERROR "${label}: ${library} came with the start or another open, not the audio kit's: ${name}${path}")
        endif()
        break()
      endif()
      if(step EQUAL 20)
        message(FATAL_ERROR "${label}: the loader's account of ${library} loops${path}")
      endif()
      set(name "${by_name}")
    endforeach()
    message(STATUS "${label}: ${library}${path}")
  endforeach()
  set(pulse_client "")
  if(loader MATCHES "object=([^ \n]*/libpulse\\.so\\.0) \\[0\\]")
    set(pulse_client "${CMAKE_MATCH_1}")
  endif()
  set(pulse_client "${pulse_client}" PARENT_SCOPE)
endfunction()

check_audio_opens(machine)
# Where the machine has the PulseAudio client, the same run without it, in a
# mount namespace of its own in which the client's file is empty; a machine
# that allows no such namespace (no privilege to mount) has only the first run.
if(pulse_client)
  execute_process(COMMAND unshare -m sh -c "mount --make-rprivate / && mount --bind /dev/null '${pulse_client}'"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    check_audio_opens(without-pulse unshare -m sh -c "mount --make-rprivate / && mount --bind /dev/null '${pulse_client}' && exec \"$@\"" sh)
    if(pulse_client)
      message(FATAL_ERROR "the PulseAudio client was still loaded with its file hidden (${pulse_client})")
    endif()
  else()
    message(STATUS "no private mount namespace here: the run without the PulseAudio client is left out")
  endif()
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
  expect_none("${mapped}" "/libopencv_(imgcodecs|videoio)[^\n]*|/libtesseract[^\n]*|/librarod-trak-media[^\n]*"
              "make run's start mapped")
  # The game's assemblies run from their native images, compiled with the
  # data folder: none of their methods waits for the compiler.
  expect_native_images("${mapped}" "make run's start")
endif()
