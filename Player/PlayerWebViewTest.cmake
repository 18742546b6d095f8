# The web view from the command line over the authored data: a page with a
# style sheet and an image over http and from a file, drawn into the
# presented frames at the view's rectangle on two device classes; the Close
# button, touched from the input script, closes it and the game shows
# again; an address nothing answers shows the error page.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(player ${PLAYER})

# pixel(<out var> <frame file> <x> <y>): "R G B"
function(pixel out_var file x y)
  execute_process(COMMAND ${MOVIE_TOOL} pixel ${file} ${x} ${y} OUTPUT_VARIABLE rgb RESULT_VARIABLE read
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT read EQUAL 0)
    message(FATAL_ERROR "${file} cannot be read at ${x}, ${y}")
  endif()
  set(${out_var} "${rgb}" PARENT_SCOPE)
endfunction()

# expect_colour(<frame file> <x> <y> <name> <regex of "R G B">)
function(expect_colour file x y name pattern)
  pixel(rgb ${file} ${x} ${y})
  if(NOT rgb MATCHES "^${pattern}$")
    message(FATAL_ERROR "${file} at ${x}, ${y} is ${rgb}, not ${name}")
  endif()
endfunction()
set(blue "0 0 255")
set(red "255 0 0")
set(green "0 192 0")
set(white "255 255 255")
set(yellow "255 255 0")

# play(<name> <device model> <size> <page URL> [<player arg>...])
function(play name model size url)
  set(PLAYER ${CMAKE_COMMAND} -E env RAROD_DEVICE_MODEL=${model} ${WEB_SERVER} ${PAGES} -- ${player})
  run_player(result out --data ${FOLDER} --size ${size} --frames 24 --frame-every 1 --clock pinned
             --output ${WORK}/${name} --web-page ${url} ${ARGN})
  expect_exit("${result}" 0 "${out}")
  expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET})
endfunction()

# Over http on a phone: a tap on the page at fire 8 (its script turns the
# background yellow), then the Close button (0, 448, 320, 32) lifted at fire 12.
file(WRITE ${WORK}/touches.txt "f7 touch 0 began 300 400\nf8 touch 0 ended 300 400\n"
                               "f11 touch 0 began 160 464\nf12 touch 0 ended 160 464\n")
play(http iPhone3,1 320x480 http://127.0.0.1:@PORT@/page.html --input ${WORK}/touches.txt)
set(shown ${WORK}/http/Frames/frame_000006.png)
# The box's CSS pixels (0..100) and the image's (200..250) from the view's top at 16 points.
expect_colour(${shown} 50 66 "the page's box" "${blue}")
expect_colour(${shown} 225 241 "the page's image" "${red}")
expect_colour(${shown} 300 430 "the page's background" "${green}")
expect_colour(${WORK}/http/Frames/frame_000010.png 300 430 "the page after the tap" "${yellow}")
pixel(after ${WORK}/http/Frames/frame_000020.png 300 430)
if(after MATCHES "^(${green}|${yellow})$")
  message(FATAL_ERROR "the page is still shown after its Close button was touched")
endif()

# From a file on a retina tablet: the view's points at two pixels each, the rest the game's.
play(file iPad3,4 768x1024@2 ${PAGES}/page.html)
set(shown ${WORK}/file/Frames/frame_000006.png)
expect_colour(${shown} 100 132 "the page's box" "${blue}")
expect_colour(${shown} 450 482 "the page's image" "${red}")
expect_colour(${shown} 600 860 "the page's background" "${green}")
pixel(outside ${shown} 1000 1000)
if(outside MATCHES "^${green}$")
  message(FATAL_ERROR "the page is drawn outside its rectangle")
endif()

# An address nothing answers: the error page, red text on white.
play(refused iPhone3,1 320x480 http://127.0.0.1:@CLOSED_PORT@/page.html)
set(shown ${WORK}/refused/Frames/frame_000006.png)
expect_colour(${shown} 5 440 "the error page's background" "${white}")
execute_process(COMMAND ${MOVIE_TOOL} count ${shown} 0 16 320 432 255 0 0 OUTPUT_VARIABLE reds
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT reds GREATER 100)
  message(FATAL_ERROR "the error page shows no red text ('${reds}' red pixels)")
endif()
