# The Windows build, included by the top-level CMakeLists.txt when cross-building with
# cmake/mingw-w64-x86_64.cmake: the engine, the settings store and the platform layer on plain Win32
# (no Qt), and their tests, which tools/winetest runs under Wine. The windows come later.

# _POSIX_THREAD_SAFE_FUNCTIONS: gmtime_r, which the date placeholder uses.
set(SKARN_WIN32_DEFINITIONS UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS)

# Everything but the windows: the shared engine, settings and record code, and the Win32 platform files.
add_library(skarn_core STATIC
    ${SKARN_SHARED_SOURCES}
    platform/beep_win32.cpp
    platform/clock_win32.cpp
    platform/commport_win32.cpp
    platform/keyboard_win32.cpp
    platform/messagebox_win32.cpp
    platform/registryhive_win32.cpp
    platform/shellopen_win32.cpp
    platform/stdiofile_win32.cpp
    platform/uilanguage_win32.cpp
    platform/widetext_win32.cpp
)
target_include_directories(skarn_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(skarn_core PUBLIC ${SKARN_WIN32_DEFINITIONS})
target_compile_options(skarn_core PRIVATE -Wall -Wextra)
target_link_libraries(skarn_core PUBLIC Threads::Threads PRIVATE advapi32 user32 shell32 ole32)

# The windows' common ground: dialog templates made from the resource data.
add_library(skarn_win32_dialogs STATIC app/dialogtemplate_win32.cpp)
target_compile_options(skarn_win32_dialogs PRIVATE -Wall -Wextra)
target_link_libraries(skarn_win32_dialogs PUBLIC skarn_core comctl32)

include(cmake/SkarnInstaller.cmake)

if(SKARN_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/win32)
endif()
