#!/bin/sh
# Runs a test program's compile or link, its output in LOG: one that fails is an
# answer, not a failure of the build, which goes on to the other test programs.
# Usage: launch.sh LOG COMMAND...
log=$1
shift
"$@" >"$log" 2>&1
echo "Status: $?" >>"$log"
exit 0
