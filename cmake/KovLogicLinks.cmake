# Makes DIRECTORY anew, holding a relative symbolic link to each plug-in of
# LOGICS (paths separated by "|"), named as the plug-in. Run with cmake -P
# after a program of the build tree is linked: kovsim's default logic
# directory, beside the program, without a path of the build tree in it.
if(NOT DIRECTORY)
  message(FATAL_ERROR "KovLogicLinks.cmake: DIRECTORY is not set")
endif()
file(REMOVE_RECURSE "${DIRECTORY}")
file(MAKE_DIRECTORY "${DIRECTORY}")
string(REPLACE "|" ";" logics "${LOGICS}")
foreach(logic IN LISTS logics)
  if(logic STREQUAL "")
    continue()
  endif()
  get_filename_component(name "${logic}" NAME)
  file(RELATIVE_PATH relative "${DIRECTORY}" "${logic}")
  file(CREATE_LINK "${relative}" "${DIRECTORY}/${name}" SYMBOLIC)
endforeach()
