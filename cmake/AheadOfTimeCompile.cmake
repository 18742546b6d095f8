# cmake -DMONO=<mono> -DFOLDER=<dir> -DASSEMBLIES=<a.dll;b.dll> -P AheadOfTimeCompile.cmake
# Compiles each assembly of the folder to native code beside it (<a.dll>.so),
# which the runtime takes in place of compiling the methods when first called.
# The compiler's report is shown only when it fails.
foreach(assembly IN LISTS ASSEMBLIES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MONO_PATH=${FOLDER} ${MONO} --debug --aot ${FOLDER}/${assembly}
    WORKING_DIRECTORY ${FOLDER}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE report
    ERROR_VARIABLE report)
  if(NOT result EQUAL 0 OR NOT EXISTS ${FOLDER}/${assembly}.so)
    message(FATAL_ERROR "Compiling ${assembly} ahead of time failed (${result}):\n${report}")
  endif()
endforeach()
