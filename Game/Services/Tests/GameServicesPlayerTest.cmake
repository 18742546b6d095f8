# The game's Game Center manager, marker visibility and photo capture in a
# running player: counters and achievements per player in the local store,
# the recorded tracker feed shown and hidden, a photo into the album.
include(${PLAYER_SUPPORT})

function(run bundle output frames)
  run_player(result out --data ${bundle}/Data --frames ${frames} --output ${output} ${ARGN})
  expect_exit("${result}" 0 "${out}")
  # The probes' and the services' own log lines come as logged messages.
  expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET} "[A-Za-z]+Probe: " "AR session: " "Setting tracker hint " "Game Center sign-in: "
                      "Hits so far: " "Reporting achievement " "Best score reported: " "Taking a photo"
                      "Looking for the photo file" "Photo file written: " "Handing the photo to the album"
                      "The texts of language [0-9]+ are missing")
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(R "Reporting achievement rarod.")
file(REMOVE_RECURSE ${WORK})

# Game Center: the first player's first run reports every reachable
# achievement once, the walking hit twice and never the 610 points.
author_bundle(${WORK}/GC ${MANAGED} GameServiceProbes.dll:GameCenterRunProbe)
run(${WORK}/GC ${WORK}/GCOutput 150)
expect_in_order("${out}" "GameCenterRunProbe: ready at start False" "GameCenterRunProbe: ready\n" "GameCenterRunProbe: done")
foreach(id hits10 hits100 hits300 combo50 final5 final30 throws100 throws500 throws1000 run3 run5 run10 pattern misses5
        points100 points200 points300)
  expect_count("${out}" "${R}${id}\n" 1)
endforeach()
foreach(id final90 points610 combo100)
  expect_count("${out}" "${R}${id}\n" 0)
endforeach()
expect_count("${out}" "${R}walkinghit\n" 2)
expect_in_order("${out}" "Best score reported: True")

# The same player again: the counters go on and the once-flags hold, so only
# the walking hit is reported.
run(${WORK}/GC ${WORK}/GCOutput 150)
expect_in_order("${out}" "GameCenterRunProbe: done")
string(REGEX MATCHALL "${R}[a-z0-9]+" reported "${out}")
list(REMOVE_DUPLICATES reported)
if(NOT reported STREQUAL "${R}walkinghit")
  message(FATAL_ERROR "the second run reported ${reported}\n${out}")
endif()

# Another player on the same device has counters of its own.
file(WRITE ${WORK}/GC/Info.settings "RarodGameCenterPlayerID = G:2000000002\n")
run(${WORK}/GC ${WORK}/GCOutput 150)
expect_count("${out}" "${R}hits300\n" 1)
expect_count("${out}" "${R}run10\n" 1)

# Visibility: the registration hears "not yet seen", statuses 2 and 3 show
# and broadcast found, 1 and -1 hide and broadcast lost, hidden or not.
author_bundle(${WORK}/Vis ${MANAGED} GameServiceProbes.dll:VisibilityProbe)
file(WRITE ${WORK}/vis.input "f5 marker RarodMarker 2\nf8 marker RarodMarker 3\nf11 marker RarodMarker 1\nf14 marker RarodMarker -1\nf17 marker Elsewhere 3\n")
run(${WORK}/Vis ${WORK}/VisOutput 25 --input ${WORK}/vis.input)
set(V "VisibilityProbe: ")
# Registration and the first frame before the feed names the marker: lost twice.
expect_in_order("${out}" "${V}lost, shown False" "${V}lost, shown False" "${V}found, shown True" "${V}found, shown True"
                "${V}lost, shown False" "${V}lost, shown False")
expect_count("${out}" "${V}found" 2)
expect_count("${out}" "${V}lost" 4)

# Photo at 09:05:07 on 3 March 2013: the name runs the numbers together.
author_bundle(${WORK}/Photo ${MANAGED} GameServiceProbes.dll:PhotoProbe)
run(${WORK}/Photo ${WORK}/PhotoOutput 300)
expect_in_order("${out}" "PhotoProbe: busy True" "Photo file written: [^\n]*/Photo_332013957\\.png"
                "PhotoProbe: busy cleared True")
expect_in_order("${out}" "Handing the photo to the album" "PopupProbe: PHOTO_SAVED")
file(GLOB album ${WORK}/PhotoOutput/PhotoAlbum/*.png)
list(LENGTH album n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one photo in the album, found ${n}\n${out}")
endif()

# Languages: a stored 11 (from elsewhere) counts as no choice, so the system
# language (Russian) decides; a font set is loaded only when entering or
# leaving Russian. Without text assets every text is null.
author_bundle(${WORK}/Lang ${MANAGED} GameServiceProbes.dll:LanguageProbe)
set(ENV{LANG} ru_RU.UTF-8)
run(${WORK}/Lang ${WORK}/LangOutput 6)
unset(ENV{LANG})
set(L "LanguageProbe: ")
expect_in_order("${out}" "${L}started with 1 stored 1 font Cyrillic" "${L}French font Latin" "${L}German font none"
                "${L}Russian font Cyrillic text True")

# Sound: the keys are made with 1, the switches store 1 and 0; a second run
# starts from what was stored.
author_bundle(${WORK}/Sound ${MANAGED} GameServiceProbes.dll:SoundProbe)
run(${WORK}/Sound ${WORK}/SoundOutput 3)
expect_in_order("${out}" "SoundProbe: keys 11 effects False0 music False0 True1")
run(${WORK}/Sound ${WORK}/SoundOutput 3)
expect_in_order("${out}" "SoundProbe: keys 01 effects True1 music False0 True1")
