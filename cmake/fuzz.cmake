# libFuzzer targets: one executable per fuzz/*.cpp, each with a seed corpus in
# fuzz/corpus/<name>/. Built only with -DBRIVANE_FUZZ=ON and clang.
if(BRIVANE_FUZZ)
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(source ${FUZZ_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE brivane_services brivane_backends)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
