# The game's data folder with one file damaged or missing: each run names the
# file and ends with the exit code the README gives (0: the run goes on with
# the report; 1: the start is refused).
include(${CMAKE_CURRENT_LIST_DIR}/PlayerTestSupport.cmake)
file(REMOVE_RECURSE ${WORK})

# damaged_run(<case> <expected exit> <expected line> <shell command on DATA>)
function(damaged_run name code line command)
  set(bundle ${WORK}/${name})
  file(MAKE_DIRECTORY ${bundle})
  file(COPY ${FOLDER} DESTINATION ${bundle})
  execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY ${bundle}/Data RESULT_VARIABLE damaged)
  if(NOT damaged EQUAL 0)
    message(FATAL_ERROR "${name}: could not damage the folder")
  endif()
  run_player(result out --data ${bundle}/Data --frames ${FRAMES} --clock pinned --output ${bundle}/Output)
  expect_exit("${result}" ${code} "${out}")
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: no line '${line}'\n--- output ---\n${out}")
  endif()
endfunction()

# The version field of a level read as 0: no level the engine reads, refused at the start.
damaged_run(LevelVersionZero 1 "rarod-player: the level '${WORK}/LevelVersionZero/Data/level0' cannot be played (not a data file of the engine)\n"
            "printf '\\000\\000\\000\\000' | dd of=level0 bs=1 seek=8 conv=notrunc status=none")
# The streamed sounds cut short.
damaged_run(TruncatedStream 0 "The file '${WORK}/TruncatedStream/Data/sharedassets0.assets.resS' is corrupted!"
            "truncate -s 1000 sharedassets0.assets.resS")
# The play level's file gone: the load is refused with its cause, and the
# summary says so.
damaged_run(MissingLevel 0 "level 0 (Startup) loaded, level 1 (Play) refused, " "rm level0")
damaged_run(MissingSharedAssets 0 "The shared assets file 'sharedassets0.assets' of the level"
            "rm sharedassets0.assets sharedassets0.assets.resS")
damaged_run(MissingGameAssembly 1 "rarod-player: the game's script assembly '${WORK}/MissingGameAssembly/Data/Managed/Assembly-CSharp.dll' cannot be played (No such file or directory)\n"
            "rm Managed/Assembly-CSharp.dll")
# The game's assembly with its name heap shrunk to 16 bytes: its tables name what lies past it.
damaged_run(ShrunkNameHeap 0 "Failed loading assembly Managed/Assembly-CSharp.dll\n   (a name lies outside the string heap)"
            "at=$(grep -obUa '#Strings' Managed/Assembly-CSharp.dll | head -1 | cut -d: -f1) && printf '\\020\\000\\000\\000' | dd of=Managed/Assembly-CSharp.dll bs=1 seek=$((at - 4)) conv=notrunc status=none")
# The game's native code cut short: the runtime compiles its methods instead.
damaged_run(TruncatedNativeImage 0 "The native image ${WORK}/TruncatedNativeImage/Data/Managed/Assembly-CSharp.dll.so is damaged (a segment it maps lies past its end)"
            "truncate -s 4000 Managed/Assembly-CSharp.dll.so")
damaged_run(TruncatedEngineAssembly 1 "the engine's script assembly Managed/RarodEngine.dll did not load"
            "truncate -s 20000 Managed/RarodEngine.dll")
