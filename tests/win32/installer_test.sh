#!/bin/bash
# The installer and the portable zip, checked from outside as a user or an administrator would find
# them. The installer cases run under Wine, in the prefix that tools/winetest makes:
#
#   installer_test.sh silent PROBE SETUP FILES     silent install: files, Start menu entry, uninstall
#                                                  entry, the program starts; silent uninstall removes
#                                                  it all but the settings and a log file
#   installer_test.sh autostart PROBE SETUP FILES  the autostart entry on request (/AUTOSTART), in a
#                                                  chosen folder (/D=), an update into that folder that
#                                                  keeps it, and one that removes it (/NOAUTOSTART)
#   installer_test.sh running PROBE SETUP FILES    an update and an uninstall while the program runs
#                                                  close it; one that cannot be closed stops them
#   installer_test.sh language PROBE SETUP LOCALE CAPTION TEXT
#                                                  the installer's window in the user's language
#   installer_test.sh zip ZIP FILES                the portable zip holds the folder Skarn with the files
#
# PROBE is installer_probe.exe, SETUP the installer, FILES the folder of the files it installs.
set -u -o pipefail

status=0
ok() { echo "ok    $*"; }
fail() {
    echo "FAIL  $*"
    status=1
}
# check DESCRIPTION COMMAND...: the command succeeds.
check() {
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

# A Windows program: MZ, the PE signature where the header points, and the x86-64 machine.
is_pe64() {
    [ "$(head -c 2 "$1")" = MZ ] || return 1
    local offset
    offset=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
    [ "$(od -An -c -j "$offset" -N 4 "$1" | tr -d ' ')" = 'PE\0\0' ] || return 1
    [ "$(od -An -t x2 -j $((offset + 4)) -N 2 "$1" | tr -d ' ')" = 8664 ]
}

# is_dword_near "TYPE DATA" KIB: a REG_DWORD of KIB to KIB + 4 (each file's size rounded up).
is_dword_near() {
    [ "${1%% *}" = REG_DWORD ] && [ $((${1#* })) -ge "$2" ] && [ $((${1#* })) -le $(($2 + 4)) ]
}

# Every line ends with CR LF.
has_crlf_lines() {
    [ -s "$1" ] && ! tr -d '\r' <"$1" | cmp -s - "$1" && [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ]
}

# lacks FILE PATTERN-OPTIONS...: no line of the file matches (case ignored).
lacks() {
    local file=$1
    shift
    ! grep -q -i "$@" "$file"
}

check_zip() {
    local zip files=$2 listed unpacked
    zip=$(realpath "$1")
    listed=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
    check "the zip holds exactly Skarn/LICENSE.txt, Skarn/README.txt, Skarn/skarn.exe ($listed)" \
        test "$listed" = "Skarn/LICENSE.txt Skarn/README.txt Skarn/skarn.exe "
    unpacked=$(mktemp -d)
    (cd "$unpacked" && cmake -E tar xf "$zip")
    local name
    for name in skarn.exe README.txt LICENSE.txt; do
        check "the zip's $name is the build's" cmp -s "$unpacked/Skarn/$name" "$files/$name"
    done
    check "the zip's skarn.exe is a 64-bit Windows program" is_pe64 "$unpacked/Skarn/skarn.exe"
    check "README.txt has Windows line ends" has_crlf_lines "$unpacked/Skarn/README.txt"
    check "LICENSE.txt has Windows line ends" has_crlf_lines "$unpacked/Skarn/LICENSE.txt"
    check "README.txt is the Windows README" grep -q '^Skarn for Windows' "$unpacked/Skarn/README.txt"
    # Nothing of the Linux set-up, and no picture that the zip does not hold.
    check "README.txt names no Linux set-up" lacks "$unpacked/Skarn/README.txt" -e 'apt ' -e debian -e xdg
    check "README.txt links no picture" lacks "$unpacked/Skarn/README.txt" -e '\.png' -e ']('
    rm -rf "$unpacked"
}

if [ "${1:-}" = zip ]; then
    check_zip "$2" "$3"
    exit $status
fi

if [ -z "${SKARN_WINETEST:-}" ]; then
    echo "The installer test runs under Wine through tools/winetest BUILD_DIR [CTEST_ARGS...]" >&2
    exit 1
fi

MODE=$1
PROBE=$2
SETUP=$3
INSTDIR_WIN='C:\Program Files\Skarn'
INSTDIR=$WINEPREFIX/drive_c/Program\ Files/Skarn
SHORTCUT=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Skarn.lnk
UNINSTKEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Skarn'
RUNKEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
SETTINGS='Software\Fennrake\Skarn'
# The main window's caption while disconnected, from the resource data.
MAIN_WINDOW='Velkor - Fennrake'

# wine without the CR of Windows line ends.
win() { wine "$@" 2>/dev/null | tr -d '\r'; }
# The probe's own messages (on stderr) go into the test's output.
probe() { wine "$PROBE" "$@" | tr -d '\r'; }
windows_path() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# reg_value KEY NAME [LISTING]: "TYPE DATA" of a registry value; nothing when it is missing. LISTING,
# the output of an earlier "reg query KEY", saves starting reg again for each value of a key.
reg_value() {
    local listing=${3-$(win reg query "$1")}
    sed -n "s/^    $2    \(REG_[A-Z_]*\)    \(.*\)$/\1 \2/p" <<<"$listing"
}
# reg_is KEY NAME "TYPE DATA" [LISTING]
reg_is() {
    local actual
    actual=$(reg_value "$1" "$2" "${@:4}")
    if [ "$actual" = "$3" ]; then
        ok "$1 $2 is $3"
    else
        fail "$1 $2 is $3 (found: ${actual:-nothing})"
    fi
}
reg_missing() { check "$1 has no value $2" test -z "$(reg_value "$1" "$2")"; }
no_key() { ! wine reg query "$1" >/dev/null 2>&1; }
key_missing() { check "no key $1" no_key "$1"; }

# Leaves nothing of an earlier case behind: no installation, no autostart entry, no settings.
clean_slate() {
    [ -f "$INSTDIR/uninstall.exe" ] && probe wait "$INSTDIR_WIN\\uninstall.exe" /S >/dev/null
    [ -f "$WINEPREFIX/drive_c/Tools/Skarn/uninstall.exe" ] && probe wait 'C:\Tools\Skarn\uninstall.exe' /S >/dev/null
    rm -rf "$INSTDIR" "$WINEPREFIX/drive_c/Tools"
    win reg delete "$RUNKEY" /v Skarn /f >/dev/null
    win reg delete "HKLM\\$SETTINGS" /f >/dev/null
    win reg delete "HKCU\\$SETTINGS" /f >/dev/null
}

# uninstall.exe deleted the copy of the uninstaller that it ran in %TEMP%.
no_uninstaller_copy() {
    local copies
    copies=$(ls "$WINEPREFIX"/drive_c/users/*/Temp/skarn-uninstall-*.exe 2>/dev/null)
    check "no copy of the uninstaller is left in %TEMP% ($copies)" test -z "$copies"
}

case_silent() {
    local files=$1
    clean_slate
    # The settings a user and an administrator made before: the uninstaller must leave them.
    win reg add "HKCU\\$SETTINGS" /v Port /t REG_DWORD /d 7 /f >/dev/null
    win reg add "HKLM\\$SETTINGS" /v Port /t REG_DWORD /d 5 /f >/dev/null

    check "setup.exe /S ends with 0" probe wait "$(windows_path "$SETUP")" /S
    local name
    for name in skarn.exe README.txt LICENSE.txt; do
        check "installed $name is the build's" cmp -s "$INSTDIR/$name" "$files/$name"
    done
    check "installed skarn.exe is a 64-bit Windows program" is_pe64 "$INSTDIR/skarn.exe"
    check "installed uninstall.exe is a 64-bit Windows program" is_pe64 "$INSTDIR/uninstall.exe"
    check "installed uninstall-core.exe is a 64-bit Windows program" is_pe64 "$INSTDIR/uninstall-core.exe"
    check "the Start menu of all users has Skarn.lnk" test -f "$SHORTCUT"
    check "Skarn.lnk points at the installed skarn.exe" \
        grep -a -q -F 'C:\Program Files\Skarn\skarn.exe' "$SHORTCUT"

    local listing
    listing=$(win reg query "$UNINSTKEY")
    local expected
    while IFS='|' read -r name expected; do
        reg_is "$UNINSTKEY" "$name" "$expected" "$listing"
    done <<TABLE
DisplayName|REG_SZ Skarn
DisplayVersion|REG_SZ $VERSION
Publisher|REG_SZ The Skarn developers
URLInfoAbout|REG_SZ https://www.fennrake.example/skarn/
InstallLocation|REG_SZ $INSTDIR_WIN
UninstallString|REG_SZ "$INSTDIR_WIN\uninstall.exe"
QuietUninstallString|REG_SZ "$INSTDIR_WIN\uninstall.exe" /S
DisplayIcon|REG_SZ $INSTDIR_WIN\skarn.exe,0
NoModify|REG_DWORD 0x1
NoRepair|REG_DWORD 0x1
TABLE
    # EstimatedSize is in KiB: the installed files' size.
    local size kib
    size=$(reg_value "$UNINSTKEY" EstimatedSize "$listing")
    kib=$(($(cat "$INSTDIR"/* | wc -c) / 1024))
    check "EstimatedSize ($size) is the folder's size, $kib KiB" is_dword_near "$size" "$kib"
    reg_missing "$RUNKEY" Skarn

    local shown
    shown=$(probe window "$MAIN_WINDOW" close "$INSTDIR_WIN\\skarn.exe")
    check "installed skarn.exe shows its main window ($MAIN_WINDOW) and ends on WM_CLOSE" test $? -eq 0
    echo "$shown" | sed 's/^/      /'

    # A log file the program wrote into its folder, and the uninstaller run as "Apps & features" runs it.
    printf 'E0040100017A3B21\r' >"$INSTDIR/SkarnLog.txt"
    check "uninstall.exe /S ends with 0, and with it the uninstallation" \
        probe wait "$INSTDIR_WIN\\uninstall.exe" /S
    for name in skarn.exe README.txt LICENSE.txt uninstall.exe uninstall-core.exe; do
        check "uninstalled $name" test ! -e "$INSTDIR/$name"
    done
    check "the log file stays, with its record" grep -q -F E0040100017A3B21 "$INSTDIR/SkarnLog.txt"
    check "nothing but the log file is left in the folder" test "$(ls -A "$INSTDIR")" = SkarnLog.txt
    no_uninstaller_copy
    # uninstall.exe ran until the end: moved out of the folder to %TEMP%, it is deleted at the next restart.
    local pending moved
    pending=$(reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager' PendingFileRenameOperations)
    moved=$(grep -o -E '\\\?\?\\C:\\users\\[^\\]+\\Temp\\[^\\]+' <<<"$pending" | head -n 1)
    check "uninstall.exe, moved to %TEMP%, is deleted at the next restart ($pending)" \
        is_pe64 "$(winepath -u "${moved#\\??\\}" 2>/dev/null)"
    check "Skarn.lnk is gone" test ! -e "$SHORTCUT"
    key_missing "$UNINSTKEY"
    reg_is "HKCU\\$SETTINGS" Port "REG_DWORD 0x7"
    reg_is "HKLM\\$SETTINGS" Port "REG_DWORD 0x5"
    clean_slate
}

case_autostart() {
    local files=$1
    clean_slate
    local tools='C:\Tools\Skarn' tools_unix=$WINEPREFIX/drive_c/Tools/Skarn
    # /D= must come last and may not be quoted; Wine quotes an argument with a space, so a folder
    # without one.
    check "setup.exe /S /AUTOSTART /D=$tools ends with 0" probe wait "$(windows_path "$SETUP")" /S /AUTOSTART "/D=$tools"
    check "skarn.exe is in the chosen folder" cmp -s "$tools_unix/skarn.exe" "$files/skarn.exe"
    check "nothing in the default folder" test ! -e "$INSTDIR"
    reg_is "$UNINSTKEY" InstallLocation "REG_SZ $tools"
    reg_is "$RUNKEY" Skarn "REG_SZ \"$tools\\skarn.exe\""
    check "Skarn.lnk points at the chosen folder" grep -a -q -F "$tools\\skarn.exe" "$SHORTCUT"

    # An update without /AUTOSTART: into the installed folder, and the user's autostart entry stays.
    check "setup.exe /S again ends with 0" probe wait "$(windows_path "$SETUP")" /S
    check "the update went into the installed folder" test ! -e "$INSTDIR" -a -f "$tools_unix/skarn.exe"
    reg_is "$RUNKEY" Skarn "REG_SZ \"$tools\\skarn.exe\""

    check "setup.exe /S /NOAUTOSTART ends with 0" probe wait "$(windows_path "$SETUP")" /S /NOAUTOSTART
    reg_missing "$RUNKEY" Skarn
    check "setup.exe /S without the entry ends with 0" probe wait "$(windows_path "$SETUP")" /S
    reg_missing "$RUNKEY" Skarn

    check "setup.exe /S /AUTOSTART ends with 0" probe wait "$(windows_path "$SETUP")" /S /AUTOSTART
    reg_is "$RUNKEY" Skarn "REG_SZ \"$tools\\skarn.exe\""
    check "uninstall.exe /S ends with 0" probe wait "$tools\\uninstall.exe" /S
    reg_missing "$RUNKEY" Skarn
    check "the folder is gone (nothing else was in it)" test ! -e "$tools_unix"
    check "the Tools folder above it stays" test -d "$WINEPREFIX/drive_c/Tools"
    key_missing "$UNINSTKEY"
    clean_slate
}

# during_has OUTPUT LINE...: the probe's "during" output has each line.
during_has() {
    local output=$1 line
    shift
    for line in "$@"; do
        check "$line" grep -q -x -F "$line" <<<"$output"
    done
}

case_running() {
    local files=$1 output
    clean_slate
    check "setup.exe /S ends with 0" probe wait "$(windows_path "$SETUP")" /S
    # The installed program made different from the build's, so that the update must replace it.
    printf 'an earlier version' >>"$INSTDIR/skarn.exe"

    echo "      update while skarn.exe runs:"
    output=$(probe during "$MAIN_WINDOW" "$INSTDIR_WIN\\skarn.exe" -- "$(windows_path "$SETUP")" /S)
    check "skarn.exe showed its main window and setup.exe ended" test $? -eq 0
    echo "$output" | sed 's/^/      /'
    during_has "$output" "command exit code: 0" "program exit code: 0"
    check "the update replaced skarn.exe" cmp -s "$INSTDIR/skarn.exe" "$files/skarn.exe"

    echo "      uninstall while skarn.exe runs:"
    output=$(probe during "$MAIN_WINDOW" "$INSTDIR_WIN\\skarn.exe" -- "$INSTDIR_WIN\\uninstall.exe" /S)
    check "skarn.exe showed its main window and uninstall.exe ended, and with it the uninstallation" test $? -eq 0
    echo "$output" | sed 's/^/      /'
    during_has "$output" "command exit code: 0" "program exit code: 0"
    check "the folder is gone" test ! -e "$INSTDIR"
    key_missing "$UNINSTKEY"

    # A skarn.exe in the folder that the installer cannot close (no main window of the program): an
    # update changes nothing and fails, as does an uninstall. In a folder without a space, for _?=.
    local tools='C:\Tools\Skarn' tools_unix=$WINEPREFIX/drive_c/Tools/Skarn hold='Skarn probe hold'
    check "setup.exe /S /D=$tools ends with 0" probe wait "$(windows_path "$SETUP")" /S "/D=$tools"
    cp "$PROBE" "$tools_unix/skarn.exe"
    printf 'an earlier README' >"$tools_unix/README.txt"
    echo "      update while a skarn.exe that cannot be closed runs:"
    output=$(probe during "$hold" "$tools\\skarn.exe" hold "$hold" -- "$(windows_path "$SETUP")" /S)
    check "the held skarn.exe showed its window and setup.exe ended" test $? -eq 0
    echo "$output" | sed 's/^/      /'
    during_has "$output" "command exit code: 2" "program still running"
    check "skarn.exe is not replaced" cmp -s "$tools_unix/skarn.exe" "$PROBE"
    check "README.txt is not replaced (nothing was installed)" test "$(cat "$tools_unix/README.txt")" = 'an earlier README'

    # As "start /wait" runs it: uninstall.exe itself says that it failed.
    echo "      silent uninstall while a skarn.exe that cannot be closed runs:"
    output=$(probe during "$hold" "$tools\\skarn.exe" hold "$hold" -- "$tools\\uninstall.exe" /S)
    check "the held skarn.exe showed its window and uninstall.exe ended, and with it the uninstallation" test $? -eq 0
    echo "$output" | sed 's/^/      /'
    during_has "$output" "command exit code: 2" "program still running"
    local name
    for name in skarn.exe README.txt LICENSE.txt uninstall.exe uninstall-core.exe; do
        check "$name stays" test -f "$tools_unix/$name"
    done
    check "Skarn.lnk stays" test -f "$SHORTCUT"
    no_uninstaller_copy
    reg_is "$UNINSTKEY" InstallLocation "REG_SZ $tools"

    rm "$tools_unix/skarn.exe"
    clean_slate
}

# The machine may lack the locale (Debian installs only those chosen): then one made for this test,
# which Wine takes as the user's language as it takes an installed one.
with_locale() {
    local locale=$1 dir
    shift
    if locale -a | grep -q -i -x "$(sed 's/\.UTF-8$/.utf8/' <<<"$locale")"; then
        LC_ALL=$locale "$@"
        return
    fi
    dir=$(mktemp -d)
    if ! localedef -i "${locale%%.*}" -f UTF-8 "$dir/$locale"; then
        rm -rf "$dir"
        return 1
    fi
    LOCPATH=$dir LC_ALL=$locale "$@"
    local result=$?
    rm -rf "$dir"
    return $result
}

case_language() {
    local locale=$1 caption=$2 text=$3 shown
    shown=$(with_locale "$locale" probe window "$text" kill "$(windows_path "$SETUP")")
    check "in $locale the installer shows \"$text\"" test $? -eq 0
    echo "$shown" | sed 's/^/      /'
    check "in $locale its caption is \"$caption\"" test "$(echo "$shown" | sed -n 's/^caption: //p')" = "$caption"
}

VERSION=$(sed -n 's/.*skarn-\(.*\)-setup\.exe$/\1/p' <<<"$SETUP")
case "$MODE" in
    silent) case_silent "$4" ;;
    autostart) case_autostart "$4" ;;
    running) case_running "$4" ;;
    language) case_language "$4" "$5" "$6" ;;
    *)
        echo "unknown case $MODE" >&2
        exit 2
        ;;
esac
exit $status
