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

# The Close button over the game: white inside its edge, its title in blue.
function(expect_close_button file)
  execute_process(COMMAND ${MOVIE_TOOL} count ${file} 130 450 60 28 50 79 133 OUTPUT_VARIABLE title
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${MOVIE_TOOL} count ${file} 2 450 316 28 255 255 255 OUTPUT_VARIABLE inside
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT title GREATER 40 OR NOT inside GREATER 5000)
    message(FATAL_ERROR "${file} shows no Close button ('${title}' title pixels, '${inside}' white ones)")
  endif()
endfunction()
# expect_error_page(<frame file> <shown>): the error page's red words on
# white, or none of them, across the view's top (where the game has no red).
function(expect_error_page file shown)
  execute_process(COMMAND ${MOVIE_TOOL} count ${file} 0 16 320 120 255 0 0 OUTPUT_VARIABLE reds
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(shown AND NOT reds GREATER 1000)
    message(FATAL_ERROR "${file} shows no error page ('${reds}' red pixels)")
  elseif(NOT shown AND reds GREATER 100)
    message(FATAL_ERROR "${file} still shows the error page ('${reds}' red pixels)")
  endif()
  if(shown)
    expect_colour(${file} 5 440 "the error page's background" "${white}")
  endif()
endfunction()
foreach(run http refused)
  expect_close_button(${WORK}/${run}/Frames/frame_000006.png)
endforeach()
expect_error_page(${WORK}/refused/Frames/frame_000006.png TRUE)

# The player beside another engine: none at all, or one that dies at the
# first tap on its page. The player draws the error page and the Close
# button itself; the Close button closes the view and the game goes on.
file(MAKE_DIRECTORY ${WORK}/missing ${WORK}/dying)
file(CREATE_LINK ${player} ${WORK}/missing/rarod-player COPY_ON_ERROR)
file(CREATE_LINK ${player} ${WORK}/dying/rarod-player COPY_ON_ERROR)
file(CREATE_LINK ${FAKE_ENGINE} ${WORK}/dying/rarod-web-engine SYMBOLIC)
set(real_player ${player})
foreach(engine missing dying)
  set(player ${WORK}/${engine}/rarod-player)
  play(${engine}-run iPhone3,1 320x480 http://127.0.0.1:@PORT@/page.html --input ${WORK}/touches.txt)
  set(frames ${WORK}/${engine}-run/Frames)
  if(engine STREQUAL "missing")
    expect_error_page(${frames}/frame_000006.png TRUE)
  else()
    # Its page (white), then after the tap at fire 8 the error page.
    expect_colour(${frames}/frame_000006.png 300 430 "the page" "${white}")
    expect_error_page(${frames}/frame_000006.png FALSE)
    expect_error_page(${frames}/frame_000010.png TRUE)
  endif()
  expect_close_button(${frames}/frame_000010.png)
  # Closed at fire 12: the game's own frame, no page and no button.
  expect_error_page(${frames}/frame_000020.png FALSE)
  execute_process(COMMAND ${MOVIE_TOOL} count ${frames}/frame_000020.png 2 450 316 28 255 255 255
                  OUTPUT_VARIABLE inside OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(inside GREATER 1000)
    message(FATAL_ERROR "${engine}: the Close button is still drawn after it was touched")
  endif()
endforeach()
set(player ${real_player})

# A server that takes the connection and never answers: the load times out
# with the error page, whose frames a pinned run waits for only so long.
play(silent iPhone3,1 320x480 http://127.0.0.1:@SILENT_PORT@/page.html)
expect_error_page(${WORK}/silent/Frames/frame_000006.png TRUE)
expect_close_button(${WORK}/silent/Frames/frame_000006.png)
