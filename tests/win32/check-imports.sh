#!/bin/sh
# check-imports.sh OBJDUMP PROGRAM...: every program imports Windows' own DLLs only, none of the
# compiler's runtime (libstdc++, libgcc, libwinpthread), so that it runs without a DLL beside it.
objdump=$1
shift
status=0
for program in "$@"; do
    runtime=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -i '^lib')
    if [ -n "$runtime" ]; then
        echo "$program needs: $runtime"
        status=1
    else
        echo "$program: Windows' own DLLs only"
    fi
done
exit $status
