# The AT-SPI2/X11 backend. Until its libraries are found and its sources are
# complete, the library holds only the stub that reports it unavailable.
file(GLOB_RECURSE LINUX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/linux/*.cpp)
add_library(brivane_linux STATIC ${LINUX_SOURCES})
target_include_directories(brivane_linux PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(brivane_linux PUBLIC nlohmann_json::nlohmann_json)
