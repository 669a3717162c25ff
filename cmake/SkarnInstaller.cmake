# What a Windows user downloads, made from the Windows build's skarn.exe:
#   skarn_installer  skarn-<version>-setup.exe, the NSIS installer (resources/windows/installer/skarn.nsi),
#                    with uninstall.exe (resources/windows/installer/uninstall_win32.cpp)
#   skarn_portable   skarn-<version>-portable.zip, the folder Skarn\ with skarn.exe, README.txt, LICENSE.txt
# Both take the same files: skarn.exe without its debugging information, the Windows README and the
# LICENSE with Windows line ends. Included by ui/win32/CMakeLists.txt after the program's target.

if(NOT TARGET skarn)
    return()
endif()

find_program(SKARN_MAKENSIS makensis REQUIRED)

# Where the packages and their files are; the installer tests (tests/win32, another folder's scope)
# read these too.
set(SKARN_WINDOWS_FILES ${CMAKE_BINARY_DIR}/portable/Skarn CACHE INTERNAL "")
set(SKARN_INSTALLER ${CMAKE_BINARY_DIR}/skarn-${PROJECT_VERSION}-setup.exe CACHE INTERNAL "")
set(SKARN_PORTABLE_ZIP ${CMAKE_BINARY_DIR}/skarn-${PROJECT_VERSION}-portable.zip CACHE INTERNAL "")
set(SKARN_INSTALLER_SCRIPT ${CMAKE_SOURCE_DIR}/resources/windows/installer/skarn.nsi)
set(SKARN_ICON ${CMAKE_SOURCE_DIR}/resources/windows/skarn.ico)

# The texts, with CR LF line ends (older editors on Windows show LF-only files as one line). The
# README is the Windows user's own (resources/windows/README.txt), not the project's README.md.
foreach(text resources/windows/README.txt:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 source)
    list(GET text 1 target)
    file(READ ${CMAKE_SOURCE_DIR}/${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    # configure_file copies only a changed file, so that an unchanged text leaves the packages be.
    file(WRITE ${CMAKE_BINARY_DIR}/portable/${target}.new "${content}")
    configure_file(${CMAKE_BINARY_DIR}/portable/${target}.new ${SKARN_WINDOWS_FILES}/${target} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${source})
endforeach()

# skarn.exe without its debugging information (a RelWithDebInfo build carries megabytes of it).
if(CMAKE_STRIP)
    set(SKARN_COPY_EXE ${CMAKE_STRIP} --strip-debug -o ${SKARN_WINDOWS_FILES}/skarn.exe $<TARGET_FILE:skarn>)
else()
    set(SKARN_COPY_EXE ${CMAKE_COMMAND} -E copy $<TARGET_FILE:skarn> ${SKARN_WINDOWS_FILES}/skarn.exe)
endif()
add_custom_command(OUTPUT ${SKARN_WINDOWS_FILES}/skarn.exe
    COMMAND ${SKARN_COPY_EXE}
    DEPENDS skarn
    COMMENT "Copying skarn.exe for the installer and the portable zip"
    VERBATIM)

# uninstall.exe, which runs the installer's uninstaller (uninstall-core.exe) from a copy in %TEMP% and
# waits for it: the uninstaller alone would return at once, before it has removed anything.
add_executable(skarn_uninstall WIN32 ${CMAKE_SOURCE_DIR}/resources/windows/installer/uninstall_win32.cpp
                                     ${CMAKE_SOURCE_DIR}/resources/windows/installer/uninstall.rc)
target_compile_definitions(skarn_uninstall PRIVATE ${SKARN_WIN32_DEFINITIONS})
target_compile_options(skarn_uninstall PRIVATE -Wall -Wextra)
target_link_options(skarn_uninstall PRIVATE -municode)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/resources/windows/installer/uninstall.rc APPEND PROPERTY OBJECT_DEPENDS
    ${SKARN_ICON} ${CMAKE_SOURCE_DIR}/resources/windows/installer/uninstall.manifest)
set(SKARN_UNINSTALL_EXE ${CMAKE_BINARY_DIR}/installer/uninstall.exe)
if(CMAKE_STRIP)
    set(SKARN_COPY_UNINSTALL ${CMAKE_STRIP} --strip-debug -o ${SKARN_UNINSTALL_EXE} $<TARGET_FILE:skarn_uninstall>)
else()
    set(SKARN_COPY_UNINSTALL ${CMAKE_COMMAND} -E copy $<TARGET_FILE:skarn_uninstall> ${SKARN_UNINSTALL_EXE})
endif()
add_custom_command(OUTPUT ${SKARN_UNINSTALL_EXE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/installer
    COMMAND ${SKARN_COPY_UNINSTALL}
    DEPENDS skarn_uninstall
    COMMENT "Copying uninstall.exe for the installer"
    VERBATIM)

add_custom_command(OUTPUT ${SKARN_INSTALLER}
    COMMAND ${SKARN_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
            -DEXE=${SKARN_WINDOWS_FILES}/skarn.exe -DREADME=${SKARN_WINDOWS_FILES}/README.txt
            -DLICENSE=${SKARN_WINDOWS_FILES}/LICENSE.txt -DUNINSTALL=${SKARN_UNINSTALL_EXE} -DICON=${SKARN_ICON}
            -DOUTFILE=${SKARN_INSTALLER}
            ${SKARN_INSTALLER_SCRIPT}
    DEPENDS ${SKARN_INSTALLER_SCRIPT} ${SKARN_ICON} ${SKARN_WINDOWS_FILES}/skarn.exe ${SKARN_WINDOWS_FILES}/README.txt
            ${SKARN_WINDOWS_FILES}/LICENSE.txt ${SKARN_UNINSTALL_EXE}
    COMMENT "Making the installer skarn-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
add_custom_target(skarn_installer ALL DEPENDS ${SKARN_INSTALLER})

# The zip holds the folder Skarn, so that unpacking it makes one folder; every entry has the same
# time stamp, so that the same files make the same zip.
add_custom_command(OUTPUT ${SKARN_PORTABLE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${SKARN_PORTABLE_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${SKARN_PORTABLE_ZIP} --format=zip "--mtime=2026-12-16 12:00:00"
            Skarn/skarn.exe Skarn/README.txt Skarn/LICENSE.txt
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/portable
    DEPENDS ${SKARN_WINDOWS_FILES}/skarn.exe ${SKARN_WINDOWS_FILES}/README.txt ${SKARN_WINDOWS_FILES}/LICENSE.txt
    COMMENT "Making the portable zip skarn-${PROJECT_VERSION}-portable.zip"
    VERBATIM)
add_custom_target(skarn_portable ALL DEPENDS ${SKARN_PORTABLE_ZIP})
