#!/bin/sh
# skarn-readersim ends at Ctrl+C (SIGINT), with status 0, both while it waits for the next line typed on its
# standard input and while it sends generated records without end (nobody reading the pseudo-terminal), also
# each record in one piece at a line's pace.
set -u
sim="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0

# The simulator's standard input: a named pipe that this shell holds open and never writes to.
mkfifo "$dir/in"
exec 3<>"$dir/in"

# name, then the simulator's arguments.
check() {
    name="$1"
    shift
    "$sim" "$@" <"$dir/in" >"$dir/out" 2>&1 &
    pid=$!
    i=0
    while [ ! -s "$dir/out" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    sleep 0.3
    kill -INT "$pid"
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: $name: still running 5 s after SIGINT"
        kill -KILL "$pid"
        status=1
    elif wait "$pid"; then
        echo "ok: $name"
    else
        echo "FAIL: $name: ended with a failure status"
        status=1
    fi
}

check "waiting for a typed line" --term cr
check "sending without end" --term cr --generate 5 --repeat 0
check "sending whole records at a line's pace without end" --term cr --generate 5 --repeat 0 --baud 9600 --whole
exec 3>&-
exit $status
