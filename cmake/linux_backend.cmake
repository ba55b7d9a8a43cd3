# The AT-SPI2/X11 backend, in its own library so the core never links X11 or
# AT-SPI. Without its libraries (or with BRIVANE_LINUX_BACKEND off) the library
# holds only a stub that reports the backend unavailable.
pkg_check_modules(LINUX_DESKTOP IMPORTED_TARGET
  atspi-2 glib-2.0 gio-2.0 gio-unix-2.0 dbus-1 x11 x11-xcb xtst xcomposite xext xres pixman-1)

if(BRIVANE_LINUX_BACKEND AND LINUX_DESKTOP_FOUND)
  set(LINUX_SOURCES
    # AT-SPI2: what elements answer and how they are acted on
    src/platform/linux/atspi/accessibility.cpp src/platform/linux/atspi/action_channel.cpp src/platform/linux/atspi/bare_windows.cpp
    src/platform/linux/atspi/attributes.cpp src/platform/linux/atspi/bulk_calls.cpp src/platform/linux/atspi/choices.cpp
    src/platform/linux/atspi/client.cpp src/platform/linux/atspi/elements.cpp src/platform/linux/atspi/form_labels.cpp src/platform/linux/atspi/readahead.cpp src/platform/linux/atspi/readahead_parts.cpp src/platform/linux/atspi/subtree_listing.cpp src/platform/linux/atspi/reading_order.cpp src/platform/linux/atspi/fetched_values.cpp src/platform/linux/atspi/cache_repair.cpp
    src/platform/linux/atspi/visible_children.cpp src/platform/linux/atspi/vocabulary.cpp src/platform/linux/atspi/writes.cpp
    # X11: the display, input, the clipboard and capture
    src/platform/linux/x11/display.cpp src/platform/linux/x11/events.cpp src/platform/linux/x11/pasteboard.cpp
    src/platform/linux/x11/screen_capture.cpp src/platform/linux/x11/shared_pixels.cpp
    # The rest of the desktop, and the assembly
    src/platform/linux/app_process.cpp src/platform/linux/backend.cpp src/platform/linux/code_signing.cpp
    src/platform/linux/desktop_entries.cpp src/platform/linux/launcher.cpp src/platform/linux/pixels.cpp src/platform/linux/placement.cpp
    src/platform/linux/rich_text.cpp src/platform/linux/web_engine.cpp src/platform/linux/workspace.cpp)
else()
  set(LINUX_SOURCES src/platform/linux/stub.cpp)
  message(STATUS "Linux desktop backend: libraries missing, building the stub")
endif()

add_library(brivane_linux STATIC ${LINUX_SOURCES})
target_link_libraries(brivane_linux PUBLIC brivane_platform)

if(BRIVANE_LINUX_BACKEND AND LINUX_DESKTOP_FOUND)
  # Public: benchmarks and tests reach libatspi directly for their baselines.
  target_link_libraries(brivane_linux PUBLIC PkgConfig::LINUX_DESKTOP)
  target_compile_definitions(brivane_linux PUBLIC BRIVANE_LINUX_BACKEND_BUILT=1)
endif()
brivane_link_check(brivane_linux)

# Tests that drive real GTK 3 applications; run inside scripts/desktop-session.sh.
if(BRIVANE_TESTS AND BRIVANE_LINUX_BACKEND AND LINUX_DESKTOP_FOUND)
  pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
  find_package(GTest)
  enable_testing()
  # The backend's own tests (tests/linux, laid out as src/platform/linux) and
  # the helper's on the real desktop through its reference client (tests/linux/e2e).
  file(GLOB_RECURSE LINUX_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/linux/*.cpp)
  if(GTK3_FOUND AND GTest_FOUND AND LINUX_TEST_SOURCES)
    enable_language(C)
    file(GLOB LINUX_TEST_APPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/linux/apps/*.c)
    set(LINUX_TEST_APP_TARGETS "")
    foreach(app ${LINUX_TEST_APPS})
      get_filename_component(app_name ${app} NAME_WE)
      add_executable(brivane-test-${app_name} ${app})
      target_link_libraries(brivane-test-${app_name} PRIVATE PkgConfig::GTK3 PkgConfig::LINUX_DESKTOP)
      # The programs under test are the applications, not the helper: no sanitizer reports from them.
      target_compile_options(brivane-test-${app_name} PRIVATE -fno-sanitize=all)
      target_link_options(brivane-test-${app_name} PRIVATE -fno-sanitize=all)
      list(APPEND LINUX_TEST_APP_TARGETS brivane-test-${app_name})
    endforeach()
    # GTK 2 programs, for what that toolkit's accessibility bridge says differently.
    pkg_check_modules(GTK2 IMPORTED_TARGET gtk+-2.0)
    file(GLOB LINUX_TEST_GTK2_APPS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/linux/apps/gtk2/*.c)
    if(GTK2_FOUND)
      foreach(app ${LINUX_TEST_GTK2_APPS})
        get_filename_component(app_name ${app} NAME_WE)
        add_executable(brivane-test-${app_name} ${app})
        target_link_libraries(brivane-test-${app_name} PRIVATE PkgConfig::GTK2)
        # GTK 2's headers use what newer compilers warn about.
        target_compile_options(brivane-test-${app_name} PRIVATE -fno-sanitize=all -Wno-deprecated-declarations)
        target_link_options(brivane-test-${app_name} PRIVATE -fno-sanitize=all)
        list(APPEND LINUX_TEST_APP_TARGETS brivane-test-${app_name})
      endforeach()
    endif()
    add_executable(brivane_linux_tests ${LINUX_TEST_SOURCES})
    target_include_directories(brivane_linux_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/linux
      ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(brivane_linux_tests PRIVATE brivane_services brivane_backends brivane_client PkgConfig::LINUX_DESKTOP
      GTest::gtest GTest::gtest_main)
    target_compile_definitions(brivane_linux_tests PRIVATE
      BRIVANE_TEST_APPS_DIR="${CMAKE_BINARY_DIR}/bin"
      BRIVANE_TEST_PAGES_DIR="${CMAKE_SOURCE_DIR}/tests/linux/pages"
      BRIVANE_TEST_JAVA_DIR="${CMAKE_SOURCE_DIR}/tests/linux/apps/java")
    # The end-to-end tests start the helper through the reference client.
    add_dependencies(brivane_linux_tests ${LINUX_TEST_APP_TARGETS} brivane-ctl BrivaneComputerHelper)
    add_test(NAME brivane_linux_tests COMMAND brivane_linux_tests --gtest_filter=-Corpus/Explore.*)
    set_tests_properties(brivane_linux_tests PROPERTIES LABELS linux TIMEOUT 900)
    # The seeded walks through everyday applications, on a time budget of their own.
    add_test(NAME brivane_linux_walks COMMAND brivane_linux_tests --gtest_filter=Corpus/Explore.*)
    set_tests_properties(brivane_linux_walks PROPERTIES LABELS linux TIMEOUT 900)
  endif()
endif()
