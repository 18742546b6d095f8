# The authoring tool creates the player's own classes: the input, scripting, animation,
# master-server, webcam, audio and shader libraries' classes with their code, and stand-ins
# only for managers whose subsystem has no library yet.
execute_process(COMMAND ${AUTHOR} --list-classes RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "--list-classes failed (${result})\n${out}${err}")
endif()
foreach(line "1 GameObject" "4 Transform" "13 InputManager" "49 TextAsset" "114 MonoBehaviour" "115 MonoScript"
             "116 MonoManager" "150 PreloadData" "155 MasterServerInterface" "158 WebCamTexture" "74 AnimationClip" "111 Animation" "11 AudioManager" "83 AudioClip"
             "21 Material" "48 Shader" "94 ScriptMapper")
  string(FIND "\n${out}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing '${line}' in the tool's classes:\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "[^\n]*(InputManager|MonoManager|MasterServerInterface|AudioManager|ScriptMapper) stand-in" stand_ins "${out}")
if(stand_ins)
  message(FATAL_ERROR "stand-ins for classes the tool has code for: ${stand_ins}")
endif()
