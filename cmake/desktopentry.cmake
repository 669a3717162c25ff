# Writes the menu entry for the prefix being installed to. Run at install time, when CMAKE_INSTALL_PREFIX is
# the prefix the program lands in (for the Debian package /usr, the staging folder being DESTDIR).
#   SKARN_INSTALL_BINDIR  the programs' folder, relative to the prefix or absolute
#   SKARN_DESKTOP_IN      the entry with @SKARN_DESKTOP_EXEC@ where the command goes
#   SKARN_DESKTOP_OUT     the entry to write

# In a function: the install script goes on after it, and its own names (a component called "program")
# must not meet a variable of this one.
function(skarn_write_desktop_entry)
    cmake_path(ABSOLUTE_PATH SKARN_INSTALL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
               OUTPUT_VARIABLE program)
    cmake_path(APPEND program skarn)

    # Exec is one argument: a path with a space or a reserved character goes in double quotes, inside them ",
    # `, $ and \ take a backslash; then, as for every string value of the file, a backslash is doubled.
    # A literal % is written %%.
    set(exec "${program}")
    if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")

    set(SKARN_DESKTOP_EXEC "${exec}")
    configure_file("${SKARN_DESKTOP_IN}" "${SKARN_DESKTOP_OUT}" @ONLY)
endfunction()
skarn_write_desktop_entry()
