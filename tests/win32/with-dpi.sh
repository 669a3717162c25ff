#!/bin/sh
# with-dpi.sh DPI COMMAND...: runs the command with the text size of the test prefix set to DPI dots
# per inch (96 is 100 %, 192 is 200 %), then sets 96 again. Wine takes the size from the registry when
# a program starts.
dpi=$1
shift
set_dpi() {
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
set_dpi "$dpi" || exit 1
"$@"
status=$?
set_dpi 96
exit $status
