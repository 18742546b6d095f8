# The managed runtime: Mono found through pkg-config, and C# assemblies built
# with mcs into the data folder's "Managed" folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MONO REQUIRED IMPORTED_TARGET mono-2)
find_program(RAROD_MCS mcs REQUIRED)
find_program(RAROD_MONO mono REQUIRED)
pkg_get_variable(MONO_PREFIX mono-2 prefix)

# The data folder the build authors; its "Managed" folder holds the assemblies.
set(RAROD_DATA_DIR ${CMAKE_BINARY_DIR}/Data CACHE PATH "Data folder made by the build")
set(RAROD_MANAGED_DIR ${RAROD_DATA_DIR}/Managed)
# Where the system's class libraries and runtime configuration live.
set(RAROD_MONO_LIB_DIR ${MONO_PREFIX}/lib)
set(RAROD_MONO_CONFIG_DIR /etc)

# rarod_add_managed_assembly(<name> SOURCES <.cs>... [REFERENCES <assembly names>...]
#                            [DEFINES <symbols>...] [OUTPUT_DIR <dir>])
# Builds <name>.dll (with its debug symbols) and a target of the same name.
function(rarod_add_managed_assembly name)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;REFERENCES;DEFINES" ${ARGN})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${RAROD_MANAGED_DIR})
  endif()
  set(out ${A_OUTPUT_DIR}/${name}.dll)
  set(args -nologo -debug -target:library -warnaserror+ -out:${out})
  set(deps)
  foreach(ref IN LISTS A_REFERENCES)
    list(APPEND args -r:${A_OUTPUT_DIR}/${ref}.dll)
    list(APPEND deps ${A_OUTPUT_DIR}/${ref}.dll ${ref})
  endforeach()
  foreach(def IN LISTS A_DEFINES)
    list(APPEND args -define:${def})
  endforeach()
  add_custom_command(
    OUTPUT ${out} ${out}.mdb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
    COMMAND ${RAROD_MCS} ${args} ${A_SOURCES}
    DEPENDS ${A_SOURCES} ${deps}
    COMMENT "Compiling managed assembly ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out})
endfunction()
