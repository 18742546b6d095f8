# The player's and the authoring tool's answers to a user's mistakes: each
# is one line saying what is wrong and a non-zero exit, before the run.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
# A run stopped halfway may have left its folders immutable.
foreach(folder ReadOnly Partly/Frames Partly/Library/Preferences)
  if(EXISTS ${WORK}/${folder})
    execute_process(COMMAND chattr -i ${WORK}/${folder} OUTPUT_QUIET ERROR_QUIET)
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# An output folder that exists but cannot be written. Root writes anywhere:
# as root the folder is made immutable, or where the file system cannot, the
# player runs as "nobody" on a folder only root may write.
# It holds the lock file of an earlier run, which can be written: the folder
# itself cannot.
file(MAKE_DIRECTORY ${WORK}/ReadOnly)
file(WRITE ${WORK}/ReadOnly/rarod-player.lock "")
file(CHMOD ${WORK}/ReadOnly/rarod-player.lock PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ WORLD_WRITE)
file(CHMOD ${WORK}/ReadOnly PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_user)
set(immutable FALSE)
if(uid STREQUAL "0")
  execute_process(COMMAND chattr +i ${WORK}/ReadOnly RESULT_VARIABLE chattr_result OUTPUT_QUIET ERROR_QUIET)
  if(chattr_result EQUAL 0)
    set(immutable TRUE)
  else()
    set(as_user setpriv --reuid=65534 --regid=65534 --clear-groups)
    execute_process(COMMAND ${as_user} ${PLAYER} --help RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    expect_exit("${result}" 0 "the player does not start as nobody here (its folders must be readable): ${out}")
  endif()
endif()
execute_process(COMMAND ${as_user} ${PLAYER} --data ${FOLDER} --frames 5 --output ${WORK}/ReadOnly
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(immutable)
  execute_process(COMMAND chattr -i ${WORK}/ReadOnly)
endif()
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "rarod-player: the output folder '${WORK}/ReadOnly' cannot be written \\((Permission denied|Operation not permitted)\\)\n")
expect_count("${out}" "applicationDidFinishLaunching" 0)

# A folder of the output that cannot take new files, empty: refused at the
# start like the output folder (the frames would fail at the first one, the
# preferences when the scripts save them).
foreach(case "Frames|frames folder" "Library/Preferences|preferences folder")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 sub)
  list(GET case 1 what)
  file(REMOVE_RECURSE ${WORK}/Partly)
  file(MAKE_DIRECTORY ${WORK}/Partly/${sub})
  file(CHMOD ${WORK}/Partly/${sub} PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  if(immutable)
    execute_process(COMMAND chattr +i ${WORK}/Partly/${sub})
  elseif(as_user)
    # Its parents are nobody's to write in; the folder itself stays root's.
    execute_process(COMMAND chmod 0777 ${WORK}/Partly ${WORK}/Partly/Library)
  endif()
  execute_process(COMMAND ${as_user} ${PLAYER} --data ${FOLDER} --frames 5 --output ${WORK}/Partly
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(immutable)
    execute_process(COMMAND chattr -i ${WORK}/Partly/${sub})
  endif()
  expect_exit("${result}" 1 "${out}")
  expect_in_order("${out}" "rarod-player: the ${what} '${WORK}/Partly/${sub}' cannot be written \\((Permission denied|Operation not permitted)\\)\n")
  expect_count("${out}" "applicationDidFinishLaunching" 0)
endforeach()
file(REMOVE_RECURSE ${WORK}/Partly)

# A second player on an output folder in use is refused; the first plays on.
file(MAKE_DIRECTORY ${WORK}/Busy)
set(lock ${WORK}/Busy/rarod-player.lock)
execute_process(
  COMMAND sh -c "'${PLAYER}' --data '${FOLDER}' --output '${WORK}/Busy' --frames 100000 --frame-every 0 >/dev/null 2>&1 &
first=$!
i=0; while [ ! -s '${lock}' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
'${PLAYER}' --data '${FOLDER}' --output '${WORK}/Busy' --frames 1; code=$?
kill $first; wait $first
exit $code"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "rarod-player: the output folder '${WORK}/Busy' is in use by another player\n")
# Once it has ended, the folder is free again.
run_player(result out --data ${FOLDER} --output ${WORK}/Busy --frames 1)
expect_exit("${result}" 0 "${out}")

# A data folder with its mainData but no script assemblies.
file(MAKE_DIRECTORY ${WORK}/NoScripts/Data/Managed)
file(COPY ${FOLDER}/mainData DESTINATION ${WORK}/NoScripts/Data)
run_player(result out --data ${WORK}/NoScripts/Data --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "rarod-player: the data folder '${WORK}/NoScripts/Data' has no script assemblies \\(no Managed/RarodEngine\\.dll\\)\n")
expect_count("${out}" "applicationDidFinishLaunching" 0)

# Camera sources: one that does not open is named and the next one is used;
# when none opens the run does not start.
file(WRITE ${WORK}/notes.txt "not a video\n")
run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output --camera ${WORK}/missing.mp4
           --camera ${WORK}/notes.txt)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}"
  "rarod-player: the camera source '${WORK}/missing.mp4' does not open [^\n]*\\)\n"
  "rarod-player: the camera source '${WORK}/notes.txt' does not open [^\n]*\\)\n"
  "rarod-player: no camera source opens\n")
expect_count("${out}" "applicationDidFinishLaunching" 0)
expect_count("${out}" "WARN" 0)
run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output --camera ${WORK}/missing.mp4
           --camera ${RECORDING}/frame%03d.jpg)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "rarod-player: the camera source '${WORK}/missing.mp4' does not open [^\n]*[;] trying the next one\n"
                "Run summary: ")

# A recording none of whose frames can be read (garbage, or every frame cut
# short) shows nothing: it is refused like a source that does not open.
foreach(case "garbage|neither a JPEG nor a PNG image" "cut|a JPEG image that does not decode whole")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 kind)
  list(GET case 1 cause)
  file(REMOVE_RECURSE ${WORK}/Unreadable)
  file(MAKE_DIRECTORY ${WORK}/Unreadable)
  foreach(n 000 001 002)
    if(kind STREQUAL "garbage")
      file(WRITE ${WORK}/Unreadable/frame${n}.jpg "not a picture\n")
    else()
      execute_process(COMMAND head -c 2000 ${RECORDING}/frame${n}.jpg OUTPUT_FILE ${WORK}/Unreadable/frame${n}.jpg)
    endif()
  endforeach()
  execute_process(COMMAND ${PLAYER} --data ${FOLDER} --frames 5 --output ${WORK}/Output --camera ${WORK}/Unreadable/frame%03d.jpg
                  RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  expect_exit("${result}" 1 "${stdout}${stderr}")
  expect_in_order("${stderr}"
    "^rarod-player: the camera source '${WORK}/Unreadable/frame%03d\\.jpg' has no frame to show: none of its 3 frames can be read \\(the first, '${WORK}/Unreadable/frame000\\.jpg': ${cause}\\)\n"
    "rarod-player: no camera source opens\n")
  expect_count("${stdout}" "applicationDidFinishLaunching" 0)
endforeach()

# A surface larger than the GL context makes.
run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output --size 8192x8192@4)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "rarod-player: the surface of 32768 x 32768 pixels \\(--size times its scale\\) is larger than the GL context makes \\(at most [0-9]+ x [0-9]+\\)\n")
expect_count("${out}" "Run summary" 0)

# --mono-lib naming the core library's own folder instead of the one above it.
if(EXISTS /usr/lib/mono/4.5/mscorlib.dll)
  run_player(result out --data ${FOLDER} --frames 5 --output ${WORK}/Output --mono-lib /usr/lib/mono/4.5)
  expect_exit("${result}" 2 "${out}")
  expect_in_order("${out}" "rarod-player: --mono-lib takes the folder that holds mono/4.5/mscorlib.dll; '/usr/lib/mono/4.5' holds mscorlib.dll itself"
                  "\nusage: rarod-player ")
endif()

# Input scripts and bundle settings: each bad line named by its file and
# line, with its cause, on standard error; the player does not start.
file(WRITE ${WORK}/script.txt "# a tap\nf0 touch 0 began 10 20\nf2 touch 0 sideways 10 20\n")
# (The settings are read before the data: these bundles stop there.)
foreach(bundle Bundle FolderBundle)
  file(COPY ${FOLDER}/mainData DESTINATION ${WORK}/${bundle}/Data)
  file(COPY ${FOLDER}/Managed/RarodEngine.dll DESTINATION ${WORK}/${bundle}/Data/Managed)
endforeach()
file(WRITE ${WORK}/Bundle/Info.settings "RarodAnalyticsApplicationKey = abc\nRarodBannerFeedAddress\n")
file(MAKE_DIRECTORY ${WORK}/FolderBundle/Info.settings)
foreach(case "--input|${WORK}/script.txt|${WORK}/script.txt line 3: bad touch values"
             "--input|${WORK}/missing.txt|Input script '${WORK}/missing.txt' could not be read \\(No such file or directory\\)"
             "--input|${WORK}|Input script '${WORK}' could not be read \\(Is a directory\\)"
             "--data|${WORK}/Bundle/Data|${WORK}/Bundle/Info.settings line 2: expected 'key = value'"
             "--data|${WORK}/FolderBundle/Data|the bundle settings '${WORK}/FolderBundle/Info.settings' could not be read \\(Is a directory\\)")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 flag)
  list(GET case 1 value)
  list(GET case 2 message)
  if(flag STREQUAL "--input")
    set(args --data ${FOLDER} --input ${value})
  else()
    set(args --data ${value})
  endif()
  execute_process(COMMAND ${PLAYER} ${args} --frames 5 --output ${WORK}/Output
                  RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  expect_exit("${result}" 1 "${stdout}${stderr}")
  expect_in_order("${stderr}" "^rarod-player: ${message}\n")
  expect_count("${stdout}${stderr}" "(Filename:" 0)
  expect_count("${stdout}" "applicationDidFinishLaunching" 0)
endforeach()

# A game folder that cannot play: each file the game needs, cut, garbage, a
# folder or missing, refuses the start with one line naming the file and the
# cause, before the engine starts.
set(game ${WORK}/Game/Data)
foreach(case
    "rm Managed/Assembly-CSharp.dll|the game's script assembly '${game}/Managed/Assembly-CSharp\\.dll' cannot be played \\(No such file or directory\\)"
    "echo garbage > Managed/Assembly-CSharp.dll|the game's script assembly '${game}/Managed/Assembly-CSharp\\.dll' cannot be played \\(not an assembly \\(no MZ header\\)\\)"
    "rm Managed/Assembly-CSharp.dll && mkdir Managed/Assembly-CSharp.dll|the game's script assembly '${game}/Managed/Assembly-CSharp\\.dll' cannot be played \\(Is a directory\\)"
    "truncate -s 20000 level0|the level '${game}/level0' cannot be played \\(cut short: its header gives [0-9]+ bytes, it holds 20000\\)"
    "rm level0 && mkdir level0|the level '${game}/level0' cannot be played \\(Is a directory\\)"
    "truncate -s 100000 resources.assets|the game file '${game}/resources\\.assets' cannot be played \\(cut short: its header gives [0-9]+ bytes, it holds 100000\\)"
    "rm resources.assets && mkdir resources.assets|the game file '${game}/resources\\.assets' cannot be played \\(Is a directory\\)"
    "truncate -s 10 sharedassets1.assets|the game file '${game}/sharedassets1\\.assets' cannot be played \\(cut short: no whole header\\)"
    "truncate -s 100 Raw/Trak/RarodMarker.dat|the marker's data set '${game}/Raw/Trak/RarodMarker\\.xml' cannot be played \\([^\n]*RarodMarker\\.dat[^\n]*\\)"
    "rm Raw/Trak/RarodMarker.xml|the marker's data set '${game}/Raw/Trak/RarodMarker\\.xml' cannot be played \\(No such file or directory\\)")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 damage)
  list(GET case 1 message)
  file(REMOVE_RECURSE ${WORK}/Game)
  file(MAKE_DIRECTORY ${WORK}/Game)
  file(COPY ${GAME} DESTINATION ${WORK}/Game)
  execute_process(COMMAND sh -c "${damage}" WORKING_DIRECTORY ${game} RESULT_VARIABLE damaged)
  if(NOT damaged EQUAL 0)
    message(FATAL_ERROR "could not damage the game: ${damage}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env RAROD_DEVICE_MODEL=iPhone3,1 ${PLAYER} --data ${game} --frames 5
                          --output ${WORK}/Output RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  expect_exit("${result}" 1 "${damage}\n${stdout}${stderr}")
  expect_in_order("${stderr}" "^rarod-player: ${message}\n")
  expect_count("${stdout}" "applicationDidFinishLaunching" 0)
endforeach()
file(REMOVE_RECURSE ${WORK}/Game)

# Settings in the environment, each checked as the start reads it and named
# with the values it takes.
string(REPEAT "a" 100000 long_address)
foreach(case
    "RAROD_TRAK_AHEAD=7|RAROD_TRAK_AHEAD '7' is neither 1 \\(track ahead\\) nor 0 \\(do not\\)"
    "RAROD_TRAK_MATCH=garbage|RAROD_TRAK_MATCH 'garbage' is none of plain, sse4\\.2, avx2, avx512"
    "RAROD_HWSTATS_URL=ftp://127.0.0.1/|RAROD_HWSTATS_URL is no http or https base address such as http://127\\.0\\.0\\.1:8080 \\(its scheme is neither http nor https\\)"
    "RAROD_HWSTATS_URL=not an address|RAROD_HWSTATS_URL is no http or https base address [^\n]* \\(it holds a space or a control character\\)"
    "RAROD_HWSTATS_URL=http://|RAROD_HWSTATS_URL is no http or https base address [^\n]* \\(it names no host\\)"
    "RAROD_HWSTATS_URL=http://${long_address}|RAROD_HWSTATS_URL is no http or https base address [^\n]* \\(longer than 2048 bytes\\)")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 setting)
  list(GET case 1 message)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "${setting}" ${PLAYER} --data ${FOLDER} --frames 5 --output ${WORK}/Output
                  RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  expect_exit("${result}" 1 "${stdout}${stderr}")
  expect_in_order("${stderr}" "^rarod-player: ${message}\n")
  expect_count("${stdout}" "applicationDidFinishLaunching" 0)
endforeach()
# A way of matching the processor lacks is named as such, where there is one.
foreach(way avx512 avx2 sse4.2)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env RAROD_TRAK_MATCH=${way} ${PLAYER} --data ${FOLDER} --frames 0
                          --frame-every 0 --output ${WORK}/Output RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT result EQUAL 0)
    expect_exit("${result}" 1 "${stdout}${stderr}")
    expect_in_order("${stderr}" "^rarod-player: RAROD_TRAK_MATCH '${way}' is a way this processor does not have \\(plain always is\\)\n")
  endif()
endforeach()
# The device model the run plays as is said once, and where it comes from.
run_player(result out --data ${FOLDER} --frames 1 --output ${WORK}/Output)
expect_in_order("${out}" "^Device model: [^\n]* \\(the machine's name, a model the game does not know: RAROD_DEVICE_MODEL sets one\\)\n")
expect_count("${out}" "Device model: " 1)
execute_process(COMMAND ${CMAKE_COMMAND} -E env RAROD_DEVICE_MODEL=iPhone3,1 ${PLAYER} --data ${FOLDER} --frames 1
                        --output ${WORK}/Output RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_in_order("${out}" "^Device model: iPhone3,1 \\(RAROD_DEVICE_MODEL\\)\n")

# A value left out, or empty where it names a source.
foreach(case "--mono-lib;--frames;--mono-lib needs a value" "--camera;(empty);--camera needs a source: the name is empty"
             "--movie;(empty);--movie needs a file: the name is empty"
             "--movie-scaling;fit;--movie-scaling places the movie of --movie, which is not given"
             "--movie-controls;hidden;--movie-controls places the movie of --movie, which is not given")
  list(GET case 0 flag)
  list(GET case 1 value)
  list(GET case 2 message)
  if(value STREQUAL "(empty)")
    set(value "")
  endif()
  execute_process(COMMAND ${PLAYER} --data ${FOLDER} --output ${WORK}/Output ${flag} "${value}" --frames 5
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect_exit("${result}" 2 "${out}")
  expect_in_order("${out}" "^rarod-player: ${message}\nusage: rarod-player ")
endforeach()

# No mainData: the engine says where it looked.
file(MAKE_DIRECTORY ${WORK}/NoMainData/Data)
run_player(result out --data ${WORK}/NoMainData/Data --frames 5 --output ${WORK}/Output)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "No mainData file was found, quitting player!\n   looked for ${WORK}/NoMainData/Data/mainData\n")

# The log as a person reads it: the extension list only when asked for, the
# system log named only when it is written.
run_player(result out --data ${FOLDER} --frames 2 --output ${WORK}/Output)
expect_count("${out}" "GL_OES_" 0)
expect_in_order("${out}" "system log in ${WORK}/Output/system\\.log\n")
run_player(result out --data ${FOLDER} --frames 2 --output ${WORK}/Output --verbose)
expect_in_order("${out}" "Version: [^\n]*\n[^\n]*GL_OES_")
# Whatever standard output is, the log is kept in system.log: a file,
# /dev/null, a pipe closed early (the summary then goes to standard error,
# the preferences and frames are kept, the run ends as usual).
foreach(case "file@> '${WORK}/stdout.txt'" "null@> /dev/null" "closed@| head -c 1 > /dev/null")
  string(REPLACE "@" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 redirect)
  file(REMOVE_RECURSE ${WORK}/Streams)
  execute_process(COMMAND sh -c "{ '${PLAYER}' --data '${FOLDER}' --frames 40 --frame-every 10 --output '${WORK}/Streams' 2> '${WORK}/stderr.txt'; echo $? > '${WORK}/rc.txt'; } ${redirect}"
                  RESULT_VARIABLE ignored)
  file(READ ${WORK}/rc.txt result)
  string(STRIP "${result}" result)
  file(READ ${WORK}/stderr.txt err)
  expect_exit("${result}" 0 "${name}: ${err}")
  if(NOT EXISTS ${WORK}/Streams/system.log OR NOT EXISTS ${WORK}/Streams/Frames/frame_000030.png)
    message(FATAL_ERROR "${name}: no system log or not every frame\n${err}")
  endif()
  file(READ ${WORK}/Streams/system.log log)
  expect_in_order("${log}" "Initialize engine version: ")
  if(name STREQUAL "closed")
    expect_in_order("${err}" "Run summary: 42 frames run \\(40 display-link ticks\\)[^\n]*, system log in ${WORK}/Streams/system\\.log\n")
  else()
    expect_count("${err}" "Run summary" 0)
  endif()
endforeach()
file(READ ${WORK}/stdout.txt out)
expect_in_order("${out}" "Run summary: [^\n]*, system log in ${WORK}/Streams/system\\.log\n")

# An input script through a pipe is read like a file.
file(WRITE ${WORK}/piped.txt "f1 touch 0 began 10 20\nf2 touch 0 ended 10 20\n")
execute_process(COMMAND sh -c "cat '${WORK}/piped.txt' | '${PLAYER}' --data '${FOLDER}' --frames 3 --frame-every 0 --output '${WORK}/Output' --input /dev/stdin"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 0 "${out}")
expect_count("${out}" "could not be read" 0)

# A file-size limit: a limit no frame fits in ends the run at the first
# frame with exit code 3 and its cause; one a frame fits in plays through
# (nothing of the start needs more).
foreach(case "8|3" "4096|0")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 blocks)
  list(GET case 1 code)
  file(REMOVE_RECURSE ${WORK}/Limited)
  execute_process(COMMAND sh -c "ulimit -f ${blocks} && exec '${PLAYER}' --data '${FOLDER}' --frames 5 --frame-every 1 --output '${WORK}/Limited'"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_exit("${result}" ${code} "ulimit -f ${blocks}: ${out}${err}")
  if(code EQUAL 3)
    expect_in_order("${err}" "rarod-player: the frame '${WORK}/Limited/Frames/frame_000000\\.png' could not be written \\(File too large\\); the run ends\n")
  else()
    expect_count("${err}" "rarod-player" 0)
  endif()
endforeach()

# The authoring tool: its help, its flags' values checked whole, and an
# output folder without the assemblies its scenes refer to.
execute_process(COMMAND ${AUTHOR} --help RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 0 "${out}")
expect_in_order("${out}" "usage: rarod-author-data OUTPUT_FOLDER" "--game" "--target-gles-graphics N" "--animated-objects"
                "--omit-manager SLOT" "--script ASSEMBLY.dll:CLASS" "--list-classes")
foreach(case "--omit-manager;abc;--omit-manager takes a manager slot from 0 to 16"
             "--omit-manager;17;--omit-manager takes a manager slot from 0 to 16"
             "--target-gles-graphics;two;--target-gles-graphics takes a whole number"
             "--target-gles-graphics;-;--target-gles-graphics needs a value"
             "--colour;red;unknown option --colour")
  list(GET case 0 flag)
  list(GET case 1 value)
  list(GET case 2 message)
  if(value STREQUAL "-")
    execute_process(COMMAND ${AUTHOR} ${WORK}/Authored/Data ${flag} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  else()
    execute_process(COMMAND ${AUTHOR} ${WORK}/Authored/Data ${flag} ${value} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
  endif()
  expect_exit("${result}" 2 "${out}")
  expect_in_order("${out}" "rarod-author-data: ${message}")
endforeach()
file(MAKE_DIRECTORY ${WORK}/Unscripted/Data)
execute_process(COMMAND ${AUTHOR} ${WORK}/Unscripted/Data --game RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
expect_exit("${result}" 1 "${out}")
expect_in_order("${out}" "rarod-author-data: no script assembly ${WORK}/Unscripted/Data/Managed/RarodEngine\\.dll")
if(EXISTS ${WORK}/Unscripted/Data/mainData)
  message(FATAL_ERROR "the tool wrote a data folder without its assemblies")
endif()

# A language file the game would read short or out of step is refused with
# its file and line: an entry left out, garbage, a key English has not.
file(REMOVE_RECURSE ${WORK}/Languages)
file(MAKE_DIRECTORY ${WORK}/Languages ${WORK}/Lang/Data/Managed)
get_filename_component(languages ${CMAKE_CURRENT_LIST_DIR}/../Game/Languages ABSOLUTE)
foreach(assembly RarodEngine.dll Assembly-RarodScript-firstpass.dll Assembly-CSharp.dll)
  file(COPY ${FOLDER}/Managed/${assembly} DESTINATION ${WORK}/Lang/Data/Managed)
endforeach()
foreach(case "French|drop|line [0-9]+: no text for DOWNLOAD_DIALOG \\(English\\.txt has one\\)"
             "German|garbage|line 1: '[^\n]*' is no text key \\(a key, its text, then an empty line\\)"
             "Italian|extra|line [0-9]+: unknown key EXTRA_TEXT \\(English\\.txt has no such text\\)")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 language)
  list(GET case 1 damage)
  list(GET case 2 message)
  file(REMOVE_RECURSE ${WORK}/Languages)
  file(COPY ${languages}/ DESTINATION ${WORK}/Languages)
  set(file ${WORK}/Languages/${language}.txt)
  if(damage STREQUAL "drop")
    file(READ ${file} text)
    string(REGEX REPLACE "\nDOWNLOAD_DIALOG\n[^\n]*\n\n" "\n" text "${text}")
    file(WRITE ${file} "${text}")
  elseif(damage STREQUAL "garbage")
    file(WRITE ${file} "\t#?!garbage\nmore garbage\n")
  else()
    file(APPEND ${file} "EXTRA_TEXT\nA text the game never shows.\n\n")
  endif()
  execute_process(COMMAND ${AUTHOR} ${WORK}/Lang/Data --game --languages ${WORK}/Languages
                  RESULT_VARIABLE result OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  expect_exit("${result}" 1 "${stdout}${stderr}")
  expect_in_order("${stderr}" "^rarod-author-data: ${file} ${message}\n")
  if(EXISTS ${WORK}/Lang/Data/mainData)
    message(FATAL_ERROR "the tool wrote a data folder from a damaged language file")
  endif()
endforeach()

# The tracker's authoring tool names what is wrong: a flag, a value, or a
# folder it cannot make.
file(WRITE ${WORK}/afile "")
foreach(case "2|--bogus|unknown option --bogus" "2|--recording|--recording needs a folder"
             "2|--frame-marker;999;${WORK}/m.png|--frame-marker takes a marker number from 0 to 511 and a PNG file"
             "2||nothing to author: name a data folder or an option"
             "1|${WORK}/afile/Data|cannot make the folder of ${WORK}/afile/Data/Raw/Trak/RarodMarker\\.xml \\(Not a directory\\)")
  string(REPLACE "|" "@" case "${case}")
  string(REGEX MATCH "^([^@]*)@([^@]*)@(.*)$" parts "${case}")
  set(code ${CMAKE_MATCH_1})
  set(args ${CMAKE_MATCH_2})
  set(message "${CMAKE_MATCH_3}")
  execute_process(COMMAND ${AUTHOR_TRAK} ${args} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect_exit("${result}" ${code} "${out}")
  expect_in_order("${out}" "^rarod-author-trak: ${message}\n")
endforeach()
