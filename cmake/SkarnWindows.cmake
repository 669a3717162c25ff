# The Windows build, included by the top-level CMakeLists.txt when cross-building with
# cmake/mingw-w64-x86_64.cmake: the engine, the settings store and the platform layer on plain Win32
# (no Qt), the program skarn.exe with its Win32 windows, and their tests, which tools/winetest runs
# under Wine.

enable_language(RC)

# _POSIX_THREAD_SAFE_FUNCTIONS: gmtime_r, which the date placeholder uses.
set(SKARN_WIN32_DEFINITIONS UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS)

# Everything but the windows: the shared engine, settings and record code, and the Win32 platform files.
add_library(skarn_core STATIC
    ${SKARN_SHARED_SOURCES}
    platform/win32/beep_win32.cpp
    platform/win32/clock_win32.cpp
    platform/win32/commport_win32.cpp
    platform/win32/keyboard_win32.cpp
    platform/win32/messagebox_win32.cpp
    settings/registryhive_win32.cpp
    platform/win32/shellopen_win32.cpp
    platform/win32/statefolder_win32.cpp
    platform/win32/stdiofile_win32.cpp
    platform/win32/uilanguage_win32.cpp
    resources/widetext_win32.cpp
)
target_include_directories(skarn_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(skarn_core PUBLIC ${SKARN_WIN32_DEFINITIONS})
target_compile_options(skarn_core PRIVATE -Wall -Wextra)
target_link_libraries(skarn_core PUBLIC Threads::Threads PRIVATE advapi32 user32 shell32 ole32)

# The windows' common ground: dialog templates made from the resource data.
add_library(skarn_win32_dialogs STATIC ui/win32/dialogtemplate_win32.cpp)
target_compile_options(skarn_win32_dialogs PRIVATE -Wall -Wextra)
target_link_libraries(skarn_win32_dialogs PUBLIC skarn_core comctl32)

# The settings sheet "Einstellungen" and its four pages, on Win32 from the shared dialog data.
add_library(skarn_win32_sheet STATIC
    ui/settingsnotice.cpp
    ui/win32/allgpage_win32.cpp
    ui/win32/compage_win32.cpp
    ui/win32/forwardpage_win32.cpp
    ui/win32/lesenpage_win32.cpp
    ui/win32/optionensheet_win32.cpp
    ui/win32/propertypage_win32.cpp
    ui/rangecheck.cpp
    ui/win32/rangeedit_win32.cpp
    ui/sheetentries.cpp
    ui/win32/spinbuttonctrl_win32.cpp
)
target_compile_options(skarn_win32_sheet PRIVATE -Wall -Wextra)
target_link_libraries(skarn_win32_sheet PUBLIC skarn_win32_dialogs comctl32 comdlg32 user32)
# The sheet's pages as pictures, for docs/ (tools/winscreenshots-sheet runs it under Wine).
add_executable(skarn_win32_screenshots tools/screenshots_win32.cpp)
target_compile_options(skarn_win32_screenshots PRIVATE -Wall -Wextra -municode)
target_link_options(skarn_win32_screenshots PRIVATE -municode)
target_link_libraries(skarn_win32_screenshots PRIVATE skarn_win32_sheet gdi32)

# The windows: the main window with its tray icon, the About box and the settings sheet, on plain
# Win32 from the resource data that the Qt front end uses too.
add_library(skarn_ui STATIC
    ui/win32/aboutdlg_win32.cpp
    ui/win32/label_win32.cpp
    ui/win32/menu_win32.cpp
    ui/win32/portopenerror_win32.cpp
    ui/win32/recordview_win32.cpp
    ui/win32/skarn_win32.cpp
    ui/win32/skarndlg_win32.cpp
    ui/skarncontroller.cpp
    ui/win32/startfolder_win32.cpp
)
target_link_libraries(skarn_ui PUBLIC skarn_win32_sheet skarn_win32_dialogs skarn_core comctl32 comdlg32 gdi32 user32 shell32 ole32 uuid)
target_compile_options(skarn_ui PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

# skarn.exe: a windows program (no console), with its icons, manifest and version resource.
add_executable(skarn WIN32 ui/win32/main_win32.cpp resources/windows/skarn.rc)
target_link_libraries(skarn PRIVATE skarn_ui)
target_link_options(skarn PRIVATE -municode)
target_compile_options(skarn PRIVATE -Wall -Wextra)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/skarnversion.h CONTENT
"#define SKARN_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}
#define SKARN_VERSION_MINOR ${PROJECT_VERSION_MINOR}
#define SKARN_VERSION_PATCH ${PROJECT_VERSION_PATCH}
#define SKARN_VERSION_TEXT \"${PROJECT_VERSION}\"
")
target_include_directories(skarn PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_property(SOURCE resources/windows/skarn.rc APPEND PROPERTY OBJECT_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/windows/skarn.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/windows/tray.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/windows/tray-lost.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/windows/skarn.manifest)

include(cmake/SkarnInstaller.cmake)

if(SKARN_BUILD_TESTS)
    enable_testing()
    add_subdirectory(tests/win32)
endif()
