# Helpers that keep each subsystem's CMakeLists short. Sources are collected
# by folder; every folder's Tests/ holds that folder's tests.

# rarod_collect_sources(<out-var> <folder>...): the .cpp/.c files of the
# folders, recursively, leaving out Tests/, Benchmarks/ and Fuzz/ folders.
function(rarod_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    foreach(f IN LISTS found)
      if(NOT f MATCHES "/(Tests|Benchmarks|Fuzz)/")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# rarod_add_tests(<name> FOLDER <folder> LIBS <libs>...): one GoogleTest
# executable from <folder>/Tests/*.cpp, started through the engine's own
# test main (which brings the process up as the player does).
function(rarod_add_tests name)
  cmake_parse_arguments(T "" "FOLDER" "LIBS" ${ARGN})
  file(GLOB_RECURSE tsrc CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${T_FOLDER}/Tests/*.cpp)
  if(NOT tsrc)
    return()
  endif()
  add_executable(${name} ${tsrc} $<TARGET_OBJECTS:RarodTestMain>)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "RAROD_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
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

# rarod_add_folder(<Folder> LIBS <libs>...): the folder's tests
# (<Folder>Tests) and benchmarks (<Folder>Benchmarks).
function(rarod_add_folder folder)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  get_filename_component(leaf ${folder} NAME)
  rarod_add_tests(${leaf}Tests FOLDER ${folder} LIBS ${F_LIBS})
  rarod_add_folder_benchmarks(${leaf}Benchmarks FOLDER ${folder} LIBS ${F_LIBS})
endfunction()
