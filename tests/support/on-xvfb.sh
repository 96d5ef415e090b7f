#!/usr/bin/env bash
# on-xvfb.sh COMMAND... -- run COMMAND on a private X server (Xvfb on a free
# display) with Qt's X11 platform, for tests of what the X server itself
# draws. The server goes when COMMAND ends, however it ends. Without Xvfb it
# fails on CI (CI=true) and exits 77 elsewhere, so ctest counts a skip.
set -uo pipefail

refuse() {
    echo "on-xvfb: $1" >&2
    if [ "${CI:-}" = "true" ]; then exit 1; fi
    exit 77
}
command -v Xvfb >/dev/null || refuse "Xvfb is not installed"

FD_FILE=$(mktemp)
# -displayfd: the server picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$FD_FILE" 2>/dev/null &
XPID=$!
cleanup() { kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null; rm -f "$FD_FILE"; }
trap cleanup EXIT
for _ in $(seq 1 100); do
    [ -s "$FD_FILE" ] && break
    kill -0 "$XPID" 2>/dev/null || refuse "Xvfb did not start"
    sleep 0.05
done
[ -s "$FD_FILE" ] || refuse "Xvfb gave no display"
export DISPLAY=":$(head -n1 "$FD_FILE")"
export QT_QPA_PLATFORM=xcb
"$@"
