#!/bin/sh
# The emulator of the Windows test programs: wine, but only in the environment that tools/winetest
# makes (its own prefix, X server and serial line). Anywhere else wine would set up ~/.wine instead.
if [ -z "$SKARN_WINETEST" ]; then
    echo "The Windows tests run under Wine through tools/winetest BUILD_DIR [CTEST_ARGS...]" >&2
    exit 1
fi
exec wine "$@"
