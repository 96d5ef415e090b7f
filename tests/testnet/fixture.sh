#!/usr/bin/env bash
# fixture.sh start|stop STATE_DIR -- the ctest fixture around the local test
# network: "start" stops a network a previous run left in STATE_DIR (by its
# recorded PIDs), clears STATE_DIR and starts a fresh one there; "stop" stops
# it and withdraws testnet.env so no test talks to a network that is gone.
# The logs stay in STATE_DIR until the next start.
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

case "$CMD" in
start)
    if [ -d "$STATE" ]; then
        if ! looks_like_state "$STATE"; then
            echo "[testnet] $STATE exists and is not a test network folder; not touching it" >&2
            exit 1
        fi
        if ! bash "$HERE/stop.sh" "$STATE"; then
            echo "[testnet] a previous network in $STATE could not be stopped" >&2
            exit 1
        fi
        rm -rf "$STATE"
    fi
    exec bash "$HERE/start.sh" "$STATE"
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
