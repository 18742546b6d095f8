# A level script uses the social platform in a running player over the local
# Game Center: answers before the sign-in come at once, the sign-in and the
# reports in later frames; what was reported survives into the next run;
# without support or with a refused sign-in everything answers false.
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)

set(NOT_SIGNED_IN "Not authenticated to the Game Center: authenticate the local user first")

# A bundle is authored on its first run and played again as it is.
function(run_game_center bundle output frames settings)
  if(NOT EXISTS ${bundle}/Info.settings)
    author_bundle(${bundle} ${MANAGED} GameCenterTestScripts.dll:GameCenterRunProbe)
    file(WRITE ${bundle}/Info.settings "${settings}")
  endif()
  run_player(result out --data ${bundle}/Data --frames ${frames} --output ${output})
  expect_exit("${result}" 0 "${out}")
  expect_only_reports("${out}" ${REPORTS_OF_MANAGED_TYPES_NOT_BUILT_YET} "${NOT_SIGNED_IN}")
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(P "GameCenterRunProbe: ")
set(FRIENDS "RarodGameCenterFriends = G:2=Two, G:3=Three\n")
file(REMOVE_RECURSE ${WORK})
run_game_center(${WORK}/SignedIn ${WORK}/SignedInOutput 40 "${FRIENDS}")
expect_in_order("${out}"
  "${P}progress before sign-in False at once\n"
  "${P}achievements before sign-in 0 at once\n"
  "User authenticated \\(>iOS5\\)\n"
  "${P}sign-in True True G:1000000001 Player False 76x76 later\n"
  "${P}sign-in again True at once\n"
  "${P}progress 60 True later\n"
  "Already reported probe.first\n"
  "${P}progress 50 False later\n"
  "${P}progress 100 True later\n"
  "${P}score True later\n"
  "${P}score True later\n"
  "${P}top 1 \\[probe.board 4294967301 G:1000000001 1 4294967301\\] later\n"
  "${P}board loading True\n"
  "${P}board True loading False 1 \\[probe.other 3000000000 G:1000000001 1 3000000000\\] local 3000000000 max 1 title  later\n"
  "${P}friends True 2 \\[G:2 Two True 76x76\\] \\[G:3 Three True 76x76\\] later\n"
  "${P}done\n")
expect_count("${out}" "${NOT_SIGNED_IN}" 2)

# The second run finds the reports in the store; a reset answers true and
# leaves the cache, so a lower report is still refused.
run_game_center(${WORK}/SignedIn ${WORK}/SignedInOutput 40 "${FRIENDS}")
expect_in_order("${out}"
  "${P}sign-in True True G:1000000001 Player False 76x76 later\n"
  "${P}kept achievements 2 probe.first=60 probe.done=100 later\n"
  "${P}reset True later\n"
  "${P}progress after reset False later\n"
  "${P}done\n")

run_game_center(${WORK}/Unsupported ${WORK}/UnsupportedOutput 10 "RarodGameCenterSupported = NO\n")
expect_in_order("${out}"
  "Warning, GameCenter is not supported on this device\n"
  "${P}sign-in False False   False 76x76 at once\n"
  "Must authenticate first\n"
  "${P}friends False at once\n")

run_game_center(${WORK}/Refused ${WORK}/RefusedOutput 10
                "RarodGameCenterSignIn = NO\nRarodGameCenterSignInError = The player said no.\n")
expect_in_order("${out}"
  "Failed to authenticate local user The player said no.\n"
  "${P}sign-in False False   False 76x76 later\n"
  "${P}friends False at once\n")
