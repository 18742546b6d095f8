# The core library's folders (sources, tests and benchmarks) include no header
# of a library above the core: those reach the core, never the other way.
# cmake -DROOT=<source folder> -DFOLDERS=<folder;...> -P CoreLayerCheck.cmake
set(higher "Platform/|Classes/|Player/|Kits/|PlatformDependent/|Tools/|Runtime/(Graphics|Video|IMGUI|Animation|Input|Mono|Scripting|Network|MasterServer|ExportGenerated|Images|GfxDevice)/")
set(found "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files ${ROOT}/Runtime/${folder}/*.cpp ${ROOT}/Runtime/${folder}/*.h)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^#include \"(${higher})")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel ${ROOT} ${f})
      string(APPEND found "${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(NOT found STREQUAL "")
  message(FATAL_ERROR "the core includes headers of higher layers:\n${found}")
endif()
