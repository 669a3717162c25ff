#!/bin/sh
# with-layout.sh LAYOUT COMMAND...: runs the command under that X keyboard layout, then sets "us" again.
layout=$1
shift
setxkbmap -display "$DISPLAY" "$layout" || exit 1
"$@"
status=$?
setxkbmap -display "$DISPLAY" us
exit $status
