# The helper's layers: one static library per folder of src/, declared lowest
# first, each linked to the layers it uses and nothing above them.
#
#   brivane_layer(<library> FOLDER <folder> SOURCES <file>...
#                 [USES <layer>...] [LIBRARIES <library outside the helper>...])
#
# Besides the library this makes <library>_link_check (brivane_link_check),
# and records which folders the layer's files may include: its own and those
# of every layer below it that it uses, directly or through another
# (brivane_write_layer_map, read by cmake/check_includes.cmake).

# The whole library linked into a stub program against its own link libraries
# alone, built by default. A static library's object is linked only when
# something asks for it, so a call into a layer the library does not use can
# link in the full program, resolved from an object pulled in for someone
# else; here every object is linked, and the call is an undefined reference.
function(brivane_link_check library)
  add_executable(${library}_link_check ${CMAKE_SOURCE_DIR}/cmake/link_check.cpp)
  target_link_libraries(${library}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  set_target_properties(${library}_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link_checks)
endfunction()

function(brivane_layer library)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "FOLDER" "SOURCES;USES;LIBRARIES")
  add_library(${library} STATIC ${layer_SOURCES})
  target_link_libraries(${library} PUBLIC ${layer_USES} ${layer_LIBRARIES})
  brivane_link_check(${library})

  set(allowed ${layer_FOLDER})
  foreach(used ${layer_USES})
    get_target_property(below ${used} BRIVANE_INCLUDABLE)
    if(NOT below)
      message(FATAL_ERROR "${library} uses ${used}, which is no layer declared before it")
    endif()
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_target_properties(${library} PROPERTIES BRIVANE_FOLDER ${layer_FOLDER} BRIVANE_INCLUDABLE "${allowed}")
  set_property(GLOBAL APPEND PROPERTY BRIVANE_LAYERS ${library})
endfunction()

# Writes, for cmake/check_includes.cmake, each layer's folder, the folders it
# may include and its sources.
function(brivane_write_layer_map file)
  get_property(layers GLOBAL PROPERTY BRIVANE_LAYERS)
  set(text "set(BRIVANE_LAYERS ${layers})\n")
  foreach(layer ${layers})
    get_target_property(folder ${layer} BRIVANE_FOLDER)
    get_target_property(allowed ${layer} BRIVANE_INCLUDABLE)
    get_target_property(sources ${layer} SOURCES)
    string(APPEND text "set(${layer}_FOLDER ${folder})\nset(${layer}_INCLUDABLE ${allowed})\nset(${layer}_SOURCES ${sources})\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
