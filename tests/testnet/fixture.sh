#!/usr/bin/env bash
# fixture.sh start|stop STATE_DIR -- the ctest fixture around the local test
# network: "start" stops a network a previous run left in STATE_DIR (by its
# recorded PIDs), clears STATE_DIR and starts a fresh one there; "stop" stops
# it and withdraws testnet.env so no test talks to a network that is gone.
# The logs stay in STATE_DIR until the next start.
#
# When the daemons could not use STATE_DIR itself (a path the configs cannot
# take, or, as root, a folder the unprivileged daemon user cannot reach, where
# ZNC would be left out), the network lives in a temporary folder and
# STATE_DIR is a symbolic link to it.
set -u

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -ne 2 ]; then
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
fi
CMD=$1
STATE=$2

case "$STATE" in
    ''|/) echo "[testnet] refusing state dir '$STATE'" >&2; exit 2 ;;
esac

# Only a folder this fixture made may be removed: empty, or with the
# network's layout in it.
looks_like_state() {
    [ -d "$1" ] || return 0
    [ -z "$(ls -A "$1")" ] && return 0
    [ -d "$1/pids" ] || [ -f "$1/testnet.env" ] || [ -f "$1/testnet.env.stopped" ] || [ -d "$1/logs" ]
}

# Stops the network an earlier run left in folder $1 and removes the folder;
# a folder this fixture did not make is refused with $2 and left alone.
clear_previous() {
    if ! looks_like_state "$1"; then
        echo "[testnet] $2; not touching it" >&2
        exit 1
    fi
    if ! bash "$HERE/stop.sh" "$1"; then
        echo "[testnet] a previous network in $1 could not be stopped" >&2
        exit 1
    fi
    rm -rf "$1"
}

usable_here() {
    local parent
    parent="$(dirname "$1")"
    mkdir -p "$parent" || return 1
    parent="$(cd "$parent" && pwd -P)"
    case "$parent/$(basename "$1")" in *[!A-Za-z0-9._/+-]*) return 1 ;; esac
    if [ "$(id -u)" -eq 0 ] && [ "${TESTNET_USER:-nobody}" != root ] && command -v setpriv >/dev/null \
        && id "${TESTNET_USER:-nobody}" >/dev/null 2>&1; then
        local who="${TESTNET_USER:-nobody}"
        setpriv --reuid="$(id -u "$who")" --regid="$(id -g "$who")" --clear-groups test -x "$parent" 2>/dev/null \
            || return 1
    fi
    return 0
}

case "$CMD" in
start)
    if [ -L "$STATE" ]; then
        real="$(readlink -f "$STATE" || true)"
        if [ -n "$real" ] && [ -d "$real" ]; then
            clear_previous "$real" "$STATE points to $real, which is not a test network folder"
        fi
        rm -f "$STATE"
    elif [ -d "$STATE" ]; then
        clear_previous "$STATE" "$STATE exists and is not a test network folder"
    fi
    if usable_here "$STATE"; then
        exec bash "$HERE/start.sh" "$STATE"
    fi
    real="$(mktemp -d "${TMPDIR:-/tmp}/tertulia-testnet.XXXXXX")"
    ln -s "$real" "$STATE"
    echo "[testnet] $STATE cannot hold the network itself; it links to $real"
    exec bash "$HERE/start.sh" "$real"
    ;;
stop)
    [ -f "$STATE/testnet.env" ] && mv -f "$STATE/testnet.env" "$STATE/testnet.env.stopped"
    exec bash "$HERE/stop.sh" "$STATE"
    ;;
*)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
