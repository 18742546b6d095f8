# Helpers that keep each subsystem's CMakeLists short. Sources are collected
# by folder; every folder's Tests/ holds that folder's tests.
include(${CMAKE_CURRENT_LIST_DIR}/TestSuiteDiscovery.cmake)

# rarod_collect_sources(<out-var> <folder>...): the .cpp/.c files of the
# folders, recursively, leaving out Tests/, Benchmarks/, Fuzz/ and Fixtures/
# folders (a Fixtures/ folder is a library of the tests' own, never the product's).
function(rarod_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    foreach(f IN LISTS found)
      if(NOT f MATCHES "/(Tests|Benchmarks|Fuzz|Fixtures)/")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# rarod_write_class_list(<out-var> <name> CLASSES <functions>... STAND_INS <class names>...):
# the test executable's one list of libraries whose classes it has, as a
# generated RegisterTestClasses that the test main calls. The core library's
# list always comes first; STAND_INS are the managers whose library this
# executable leaves out and that its tests still need in the manager slots.
function(rarod_write_class_list out name)
  cmake_parse_arguments(C "" "" "CLASSES;STAND_INS" ${ARGN})
  set(functions RegisterCoreClasses ${C_CLASSES})
  list(REMOVE_DUPLICATES functions)
  set(body "// The libraries whose engine classes ${name} has (written from its CMake list).\n")
  string(APPEND body "#include \"Runtime/Misc/PlaceholderManagers.h\"\n#include \"Runtime/Testing/TestClasses.h\"\n\n")
  foreach(f IN LISTS functions)
    string(APPEND body "void ${f}();\n")
  endforeach()
  string(APPEND body "\nvoid RegisterTestClasses()\n{\n")
  foreach(f IN LISTS functions)
    string(APPEND body "    ${f}();\n")
  endforeach()
  foreach(c IN LISTS C_STAND_INS)
    string(APPEND body "    DeclarePlaceholderManager(CLASS_${c});\n")
  endforeach()
  string(APPEND body "}\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}Classes.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${body}")
  set(${out} ${file} PARENT_SCOPE)
endfunction()

# The sanitizer build's quick run (make asan-quick, label "quick"): the fuzz
# replays (rarod_quick_test beside each) and the loading, serialization,
# image, mesh, audio and player start-up tests: these executables whole, and
# the player's start-up process tests (Player/).
set(RAROD_QUICK_SUITES SerializeTests MiscTests ImagesTests TexturesTests MeshesTests AudioTests SoundKitTests
                       PlayerTests PlayerHostTests)

# rarod_quick_test(<test> TARGETS <targets>...): puts a test of the current
# folder into the quick run; the targets are what it runs (the quick-tests
# target builds them).
function(rarod_quick_test test)
  cmake_parse_arguments(Q "" "" "TARGETS" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY LABELS quick)
  set_property(GLOBAL APPEND PROPERTY RAROD_QUICK_TARGETS ${Q_TARGETS})
endfunction()

# rarod_reads_builtin_shaders(<target>...): the targets read the engine's
# shaders, which the build makes (Tools/ShaderVariants/), from
# RAROD_BUILTIN_SHADERS_DIR.
function(rarod_reads_builtin_shaders)
  foreach(target IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE RAROD_BUILTIN_SHADERS_DIR="${RAROD_BUILTIN_SHADERS_DIR}")
    add_dependencies(${target} builtin-shaders)
  endforeach()
endfunction()

# rarod_add_quick_tests_target(): the quick-tests target, which builds every
# target of the quick run (called once, after every folder).
function(rarod_add_quick_tests_target)
  get_property(targets GLOBAL PROPERTY RAROD_QUICK_TARGETS)
  list(REMOVE_DUPLICATES targets)
  add_custom_target(quick-tests)
  add_dependencies(quick-tests ${targets})
endfunction()

# The executables whose every case is a ctest test of its own: the game's
# presentation tests, whose cases each run the player for long (a process
# start is nothing there, and a test each spreads them over the cores).
set(RAROD_PROCESS_PER_CASE_SUITES GamePresentationTests)
# The suites of other executables whose cases each get a ctest test: their
# cases are long enough that one process each spreads them over the cores.
set(RAROD_PROCESS_PER_CASE_TEST_SUITES PlayerGUI LevelLoadRepairTest)

# rarod_test_timeout(<test> <seconds>): the process test's hang guard, longer
# under the sanitizers (RAROD_TEST_TIMEOUT_SCALE).
function(rarod_test_timeout test seconds)
  math(EXPR timeout "${seconds} * ${RAROD_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
endfunction()

# rarod_long_test(<test>): a test that runs the player for long; with no
# timings of an earlier run (a fresh clone), ctest starts these before the
# short tests, so that none of them is left running alone at the end.
set(RAROD_PLAYER_RUN_COST 50)
function(rarod_long_test test)
  set_tests_properties(${test} PROPERTIES COST ${RAROD_PLAYER_RUN_COST})
endfunction()

# rarod_test_compile_settings(<target>): how a test executable's own sources
# compile: optimised for a quick build (-Og in RelWithDebInfo, half the
# compile time of -O2; -O0 doubled some tests' run time), and without line
# tables there (-g0, a tenth less compile time: a failed check names its own
# file and line, and the libraries the test links keep theirs); the libraries
# keep -O2. -pthread everywhere: the media libraries' flags bring it to some
# test executables, and the precompiled headers hold only where it is alike.
function(rarod_test_compile_settings target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g0>" -pthread)
endfunction()

# A test executable's sources go sixteen to a batch: every batch compiles its
# own copy of each inline function it uses, so fewer, larger batches do less
# of that work twice.
set(RAROD_TEST_UNITY_BATCH_SIZE 16)

# The test sources' precompiled headers: gtest and the standard headers the
# tests use most, compiled once (RarodTestHeaders) and loaded by every test
# executable's batches. GCC only: it checks each use against the image's own
# settings and falls back to the plain headers where they differ.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(RAROD_TEST_PCH_DEFAULT ON)
else()
  set(RAROD_TEST_PCH_DEFAULT OFF)
endif()
option(RAROD_TEST_PCH "Compile the tests' common headers once" ${RAROD_TEST_PCH_DEFAULT})
set(RAROD_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <limits> <map> <memory> <mutex> <random> <set> <sstream> <string> <thread>
  <unordered_map> <vector>)

# rarod_add_test_headers_target(): the target that holds the tests' precompiled
# headers, compiled as the tests are (called once, before the folders).
function(rarod_add_test_headers_target)
  if(NOT RAROD_TEST_PCH)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/RarodTestHeaders.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the tests' precompiled headers.\n")
  add_library(RarodTestHeaders OBJECT ${source})
  target_link_libraries(RarodTestHeaders PRIVATE GTest::gtest Threads::Threads)
  rarod_test_compile_settings(RarodTestHeaders)
  target_precompile_headers(RarodTestHeaders PRIVATE ${RAROD_TEST_PCH_HEADERS})
endfunction()

# rarod_add_tests(<name> FOLDER <folder> LIBS <libs>... [CLASSES <functions>...]
#                 [STAND_INS <class names>...] [PROPERTIES <name> <value>...]):
# one GoogleTest executable from
# <folder>/Tests/*.cpp, started through the engine's own test main (which
# brings the process up as the player does and declares the classes of the
# libraries that CLASSES names, the core's always). Each suite is one ctest
# test that runs its cases in one process (but see RAROD_PROCESS_PER_CASE_SUITES);
# PROPERTIES are more test properties of each (single values).
function(rarod_add_tests name)
  cmake_parse_arguments(T "" "FOLDER" "LIBS;CLASSES;STAND_INS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE tsrc CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${T_FOLDER}/Tests/*.cpp)
  if(NOT tsrc)
    return()
  endif()
  rarod_write_class_list(classes ${name} CLASSES ${T_CLASSES} STAND_INS ${T_STAND_INS})
  add_executable(${name} ${tsrc} ${classes} $<TARGET_OBJECTS:RarodTestMain>)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  rarod_test_compile_settings(${name})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${RAROD_TEST_UNITY_BATCH_SIZE})
  if(RAROD_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM RarodTestHeaders)
  endif()
  # The OpenMP runtime comes with the media libraries at the process's start
  # and reads its thread limit before main, where the engine sets it
  # (SetProcessEnvironmentDefaults): without the limit at the start, the
  # text reader's loops spin four threads each and crawl on a busy machine.
  set(properties ENVIRONMENT "RAROD_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1"
                 ${T_PROPERTIES})
  if(name IN_LIST RAROD_QUICK_SUITES)
    list(APPEND properties LABELS quick)
    set_property(GLOBAL APPEND PROPERTY RAROD_QUICK_TARGETS ${name})
  endif()
  if(name IN_LIST RAROD_PROCESS_PER_CASE_SUITES)
    # Listing the tests of a large executable under the sanitizers on a busy
    # machine takes longer than the default five seconds.
    # Each case runs the player for long (as rarod_long_test).
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ${properties} COST ${RAROD_PLAYER_RUN_COST})
  else()
    rarod_discover_test_suites(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${properties})
  endif()
endfunction()

# rarod_add_benchmark(<name> SOURCES <files>... LIBS <libs>...)
function(rarod_add_benchmark name)
  if(NOT RAROD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY RAROD_BENCHMARK_TARGETS ${name})
endfunction()

# rarod_add_folder_benchmarks(<name> FOLDER <folder> LIBS <libs>...): one
# Google Benchmark executable from <folder>/Benchmarks/*.cpp, when there are any.
function(rarod_add_folder_benchmarks name)
  cmake_parse_arguments(B "" "FOLDER" "LIBS" ${ARGN})
  file(GLOB bsrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${B_FOLDER}/Benchmarks/*.cpp)
  if(bsrc)
    rarod_add_benchmark(${name} SOURCES ${bsrc} LIBS ${B_LIBS})
  endif()
endfunction()

# rarod_add_folder(<Folder> LIBS <libs>... [CLASSES ...] [STAND_INS ...]): the
# folder's tests (<Folder>Tests) and benchmarks (<Folder>Benchmarks).
function(rarod_add_folder folder)
  cmake_parse_arguments(F "" "" "LIBS;CLASSES;STAND_INS" ${ARGN})
  get_filename_component(leaf ${folder} NAME)
  rarod_add_tests(${leaf}Tests FOLDER ${folder} LIBS ${F_LIBS} CLASSES ${F_CLASSES} STAND_INS ${F_STAND_INS})
  rarod_add_folder_benchmarks(${leaf}Benchmarks FOLDER ${folder} LIBS ${F_LIBS})
endfunction()

# rarod_add_tests_target(): the tests target (make test), which builds what
# the default build does except the benchmarks, which no test runs (called
# once, after every folder).
function(rarod_add_tests_target)
  get_property(benchmarks GLOBAL PROPERTY RAROD_BENCHMARK_TARGETS)
  rarod_all_targets(targets)
  set(wanted)
  foreach(t IN LISTS targets)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    if(NOT excluded AND NOT t IN_LIST benchmarks)
      list(APPEND wanted ${t})
    endif()
  endforeach()
  add_custom_target(tests)
  add_dependencies(tests ${wanted})
endfunction()

# rarod_all_targets(<out-var>): every target the folders define.
function(rarod_all_targets out)
  set(result)
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${sub})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND result ${targets})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# rarod_check_library_graph(): stops the configuration when the libraries'
# link graph (the project's own static libraries) has a cycle.
function(rarod_check_library_graph)
  rarod_all_targets(targets)
  set(libraries)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND libraries ${t})
    endif()
  endforeach()
  # Depth-first walk from each library; a library met again on its own path is a cycle.
  foreach(start IN LISTS libraries)
    set(stack "${start}")
    set(paths "${start}")
    while(stack)
      list(POP_BACK stack node)
      list(POP_BACK paths path)
      get_target_property(deps ${node} LINK_LIBRARIES)
      if(NOT deps)
        continue()
      endif()
      foreach(dep IN LISTS deps)
        if(NOT dep IN_LIST libraries)
          continue()
        endif()
        if(dep STREQUAL start)
          string(REPLACE "/" " -> " shown "${path}/${dep}")
          message(FATAL_ERROR "the libraries' link graph has a cycle: ${shown}")
        endif()
        string(REPLACE "/" ";" seen "${path}")
        if(NOT dep IN_LIST seen)
          list(APPEND stack ${dep})
          list(APPEND paths "${path}/${dep}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# The sources that compile alone under the unity build: each defines a
# file-local name (or a using-directive) that another source of its target
# defines too, so the two cannot share a batch.
set(RAROD_UNITY_ALONE
  Classes/Ads/AdBanners.cpp
  Classes/Rarod/WebView.cpp
  Classes/SplashScreen.cpp
  Classes/Tests/DisplayManagerTests.cpp
  Classes/Tests/VideoPlayerTests.cpp
  Classes/banners/RarodBannerSystem.cpp
  Game/Presentation/Tests/GameFixedPipelineTests.cpp
  Game/Presentation/Tests/GameGuiPixelTests.cpp
  Game/Presentation/Tests/GameHudPlayerTests.cpp
  Game/Presentation/Tests/GameLayoutTests.cpp
  Game/Presentation/Tests/GameMenuTests.cpp
  Game/Presentation/Tests/GameSampleTests.cpp
  Game/Screens/Tests/ScanDisplayTests.cpp
  Kits/Trak/Scripting/Tests/TrakFrameTests.cpp
  Kits/Trak/Scripting/Tests/TrakRecognitionTests.cpp
  Kits/Trak/Scripting/Tests/TrakSessionTests.cpp
  Kits/Trak/Scripting/Tests/TrakTrackableTests.cpp
  Kits/Trak/Scripting/Tests/TrakWordTests.cpp
  Platform/LocalGameCenter.cpp
  Platform/PreferencesStore.cpp
  Platform/Tests/PlatformFoldersTests.cpp
  PlatformDependent/CommonWebPlugin/Tests/WebStreamTests.cpp
  Runtime/Animation/AnimationCurve.cpp
  Runtime/Animation/AnimationCurveUtility.cpp
  Runtime/Animation/AnimationPlayback.cpp
  Runtime/Audio/AudioClipBindings.cpp
  Runtime/Audio/AudioSource.cpp
  Runtime/Audio/AudioSourceBindings.cpp
  Runtime/Camera/Light.cpp
  Runtime/Camera/LightPrePassLoop.cpp
  Runtime/Camera/Tests/CameraPixelTests.cpp
  Runtime/Camera/Tests/RendererComponentTests.cpp
  Runtime/ExportGenerated/Tests/ObjectModelBindingTests.cpp
  Runtime/Filters/Tests/FontTextureTests.cpp
  Runtime/Filters/Tests/TextPixelTests.cpp
  Runtime/GfxDevice/Tests/GlslFogTests.cpp
  Runtime/GfxDevice/Tests/GlslProgramTests.cpp
  Runtime/GfxDevice/Tests/RenderTexturesGLESTests.cpp
  Runtime/GfxDevice/Tests/TexturesGLES20Tests.cpp
  Runtime/GfxDevice/opengles20/GfxDeviceGLES20Draw.cpp
  Runtime/GraphicsScripting/MeshBindings.cpp
  Runtime/GraphicsScripting/SkinnedMeshBindings.cpp
  Runtime/IMGUI/GUIStyleBindings.cpp
  Runtime/IMGUI/Tests/GUIStylePixelTests.cpp
  Runtime/Meshes/Tests/MeshIndicesTests.cpp
  Runtime/Meshes/Tests/MeshTests.cpp
  Runtime/Misc/Tests/ResourceManagerTests.cpp
  Runtime/Mono/Tests/ScriptFieldTests.cpp
  Runtime/Motrix/ControllerEvaluation.cpp
  Runtime/Motrix/EvaluationRecords.cpp
  Runtime/Motrix/MuscleClipMotion.cpp
  Runtime/Motrix/Skeleton.cpp
  Runtime/Motrix/Tests/EvaluationRecordsTests.cpp
  Runtime/Motrix/Tests/HumanSkeletonTests.cpp
  Runtime/Motrix/Tests/MuscleClipTests.cpp
  Runtime/Network/iPhoneWWW.cpp
  Runtime/Particles/Legacy/ParticleEmitter.cpp
  Runtime/Physics/CollisionMessages.cpp
  Runtime/Physics/PrimitiveColliders.cpp
  Runtime/Physics/Rigidbody.cpp
  Runtime/Physics/Tests/RigidbodyTests.cpp
  Runtime/Shaders/Tests/ShaderParserTests.cpp
  Runtime/Textures/TempRenderTexturePool.cpp
  Runtime/Trails/TrailRenderer.cpp
  Tools/DataAuthoring/AuthorCreature.cpp
  Tools/DataAuthoring/AuthorFlickObjects.cpp
  Tools/DataAuthoring/AuthorPlayScreens.cpp
  Tools/DataAuthoring/AuthorShowcase.cpp
)

# rarod_apply_unity_exclusions(): takes RAROD_UNITY_ALONE out of every
# target's batches (called once, after every folder).
function(rarod_apply_unity_exclusions)
  set(alone)
  foreach(f IN LISTS RAROD_UNITY_ALONE)
    list(APPEND alone ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  rarod_all_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(sources ${t} SOURCES)
    if(NOT sources)
      continue()
    endif()
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(s IN LISTS sources)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE full)
      if(full IN_LIST alone)
        set_source_files_properties(${full} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
