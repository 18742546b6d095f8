# A full-screen movie from the command line over the authored data: its
# frames in the presented PNG files in order, the first touch ending it
# (cancel on touch), and the game's own frames after it.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${MOVIE_TOOL} write ${WORK}/count.mp4 20 160 120 RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "the test movie could not be written")
endif()
# Lifted at display-link fire 32 (about a second in: the link fires 30 times a second).
file(WRITE ${WORK}/touches.txt "f30 touch 0 began 160 240\nf32 touch 0 ended 160 240\n")
run_player(result out --data ${FOLDER} --frames 60 --frame-every 1 --clock pinned --output ${WORK}/Output
           --input ${WORK}/touches.txt --movie ${WORK}/count.mp4 --movie-controls cancel)
expect_exit("${result}" 0 "${out}")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
execute_process(COMMAND ${MOVIE_TOOL} frames ${WORK}/Output/Frames OUTPUT_VARIABLE shown)
message(STATUS "frames shown: ${shown}")
# The game, the movie from its first frame on, cut by the touch well before
# its last (19), then the game again.
if(NOT shown MATCHES "^(- )?0 1 2 3 4 5 6 7 ([0-9]+ )*- \n$" OR shown MATCHES " 1[89] ")
  message(FATAL_ERROR "the presented frames show '${shown}': not the game, the movie's frames in order cut by the touch, then the game")
endif()

# A still picture as the movie, with no bars: its header gives no length, so
# it ends with its one frame and the game goes on.
execute_process(COMMAND ${MOVIE_TOOL} still ${WORK}/still.png 160 120 5 RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "the test picture could not be written")
endif()
run_player(result out --data ${FOLDER} --frames 40 --frame-every 1 --clock pinned --output ${WORK}/Still
           --movie ${WORK}/still.png --movie-controls hidden)
expect_exit("${result}" 0 "${out}")
expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
execute_process(COMMAND ${MOVIE_TOOL} frames ${WORK}/Still/Frames OUTPUT_VARIABLE shown)
message(STATUS "frames shown: ${shown}")
if(NOT shown MATCHES "^(- )?5 - \n$")
  message(FATAL_ERROR "the presented frames show '${shown}': not the picture once, then the game")
endif()
