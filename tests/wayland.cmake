# Keystrokes on Wayland: headless compositors (sway, weston, KWin, mutter), each in a fresh runtime
# folder, typing into a native target window. Run under Xvfb too: a Wayland session has an X display
# for XWayland, and the keys must still go the Wayland way.
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
add_executable(skarn-wltarget wltarget.cpp)
skarn_wayland_protocol(skarn-wltarget ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
target_include_directories(skarn-wltarget PRIVATE ${SKARN_PROTOCOL_DIR})
target_link_libraries(skarn-wltarget PRIVATE PkgConfig::WAYLANDKEYS)

add_executable(skarn_wayland_tests wayland_typing_test.cpp wlsession.cpp headlessowner.cpp testsupport.cpp xtarget.cpp)
target_include_directories(skarn_wayland_tests PRIVATE ${SKARN_PROTOCOL_DIR})
target_link_libraries(skarn_wayland_tests PRIVATE skarn_core PkgConfig::WAYLANDKEYS PkgConfig::X11KEYS GTest::gtest GTest::gtest_main)
target_compile_options(skarn_wayland_tests PRIVATE -Wall -Wextra)
# The program as a user installs it: the tests install the build's "program" component (the program
# and its menu entry) into a folder of their own.
target_compile_definitions(skarn_wayland_tests PRIVATE SKARN_WLTARGET="$<TARGET_FILE:skarn-wltarget>"
                                                       SKARN_EXECUTABLE="$<TARGET_FILE:skarn>"
                                                       SKARN_TEST_SCRIPTS="${CMAKE_CURRENT_SOURCE_DIR}"
                                                       SKARN_CMAKE_COMMAND="${CMAKE_COMMAND}"
                                                       SKARN_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(skarn_wayland_tests skarn-wltarget skarn)
if(XVFB_RUN)
    add_test(NAME wayland_typing COMMAND ${XVFB_RUN} -a -s "-noreset -screen 0 1024x768x24"
             $<TARGET_FILE:skarn_wayland_tests>)
    set_tests_properties(wayland_typing PROPERTIES TIMEOUT 300)
endif()

# The keys of a keymap that type each character, over keymaps compiled by xkbcommon: no display needed.
add_executable(skarn_keymap_tests keymapkeys_test.cpp)
target_link_libraries(skarn_keymap_tests PRIVATE skarn_core PkgConfig::WAYLANDKEYS GTest::gtest GTest::gtest_main)
target_compile_options(skarn_keymap_tests PRIVATE -Wall -Wextra)
gtest_discover_tests(skarn_keymap_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
