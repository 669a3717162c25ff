# The menu entry written for install prefixes of every kind: Exec is the program's full path, read back
# by a desktop-file parser's rules as exactly that path, and the file stays valid.
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch folder> -P desktopentry_test.cmake

# prefix | programs' folder | the Exec line expected
set(cases
    "/usr|bin|/usr/bin/skarn"
    "/usr/local|bin|/usr/local/bin/skarn"
    "/opt/skarn/|bin/|/opt/skarn/bin/skarn"
    "/usr|/srv/tools|/srv/tools/skarn"
    "/opt/my apps|bin|\"/opt/my apps/bin/skarn\""
    "/opt/50%|bin|/opt/50%%/bin/skarn"
    "/opt/a\$b|bin|\"/opt/a\\\\\$b/bin/skarn\""
    "/opt/q\"x|bin|\"/opt/q\\\\\"x/bin/skarn\"")
find_program(VALIDATE desktop-file-validate)
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 CMAKE_INSTALL_PREFIX)
    list(GET fields 1 SKARN_INSTALL_BINDIR)
    list(GET fields 2 expected)
    set(SKARN_DESKTOP_IN "${SOURCE_DIR}/resources/skarn.desktop.in")
    set(SKARN_DESKTOP_OUT "${WORK_DIR}/skarn.desktop")
    include("${SOURCE_DIR}/cmake/desktopentry.cmake")
    file(STRINGS "${SKARN_DESKTOP_OUT}" exec REGEX "^Exec=")
    if(NOT exec STREQUAL "Exec=${expected}")
        message(SEND_ERROR "prefix ${CMAKE_INSTALL_PREFIX}, ${SKARN_INSTALL_BINDIR}: ${exec}, not Exec=${expected}")
    endif()
    if(VALIDATE)
        execute_process(COMMAND ${VALIDATE} "${SKARN_DESKTOP_OUT}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                        ERROR_VARIABLE out)
        if(NOT status EQUAL 0)
            message(SEND_ERROR "prefix ${CMAKE_INSTALL_PREFIX}: the entry is not valid: ${out}")
        endif()
    endif()
endforeach()
