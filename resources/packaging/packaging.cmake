# The Debian package, made by CPack from the build (tools/dev package): the stripped programs, the menu
# entry, the icons, the AppStream data, the man pages and the documents Debian asks for.

include(GNUInstallDirs)

set(SKARN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SKARN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/skarn)

# Debian wants man pages, the changelog and documents larger than 4 kB compressed, reproducibly
# (gzip -n, no time stamp). The package's README is a user's guide of its own: the source README
# speaks of a build tree and of pictures the package does not hold.
set(SKARN_GZIPPED)
foreach(file skarn.1 skarn-readersim.1 changelog README)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/packaging/${file}.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
        COMMAND gzip -9nc ${SKARN_PACKAGING_DIR}/${file} > ${out}
        DEPENDS ${SKARN_PACKAGING_DIR}/${file}
        VERBATIM)
    list(APPEND SKARN_GZIPPED ${out})
endforeach()
add_custom_target(skarn-packaging-files ALL DEPENDS ${SKARN_GZIPPED})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/skarn.1.gz
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/skarn-readersim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${SKARN_PACKAGING_DIR}/example.fennrake.Skarn.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${SKARN_PACKAGING_DIR}/copyright DESTINATION ${SKARN_DOC_DIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/README.gz
        DESTINATION ${SKARN_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Skarn developers <skarn@fennrake.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard wedge for serial RFID readers and barcode scanners")
set(CPACK_PACKAGE_DESCRIPTION
    "Skarn listens on one serial port for the text records that an attached RFID\n\
transponder reader or barcode scanner sends, rewrites and checks each record,\n\
and passes every accepted one on: typed as keystrokes into the window that has\n\
the focus, shown as a line in its own window, and appended to a log file.\n\
Typing follows the keyboard layout in use, characters it lacks included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.fennrake.example/skarn/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in German; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
