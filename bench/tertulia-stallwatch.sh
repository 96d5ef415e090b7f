#!/bin/sh
# The client with the UI thread's watchdog loaded (bench/stall_watch), its
# stderr appended to $TERTULIA_STALL_LOG (default /tmp/tertulia-stalls.log).
# TERTULIA_STALL_BUILD names the build folder (default: build/release here).
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TERTULIA_STALL_BUILD:-$here/build/release}
export QT_PLUGIN_PATH="$build/bench/stall_watch"
export QT_QPA_GENERIC_PLUGINS=tertuliastallwatch
exec "$build/src/app/tertulia" "$@" 2>>"${TERTULIA_STALL_LOG:-/tmp/tertulia-stalls.log}"
