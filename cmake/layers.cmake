# The helper's layers: one static library per folder of src/, declared lowest
# first, each linked to the layers it uses and nothing above them.
#
#   brivane_layer(<library> FOLDER <folder> SOURCES <file>...
#                 [USES <layer>...] [LIBRARIES <library outside the helper>...])

function(brivane_layer library)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "FOLDER" "SOURCES;USES;LIBRARIES")
  add_library(${library} STATIC ${layer_SOURCES})
  target_link_libraries(${library} PUBLIC ${layer_USES} ${layer_LIBRARIES})
endfunction()
