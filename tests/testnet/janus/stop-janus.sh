#!/usr/bin/env bash
# stop-janus.sh DIR -- stop the Janus that start-janus.sh started in DIR, by its PID.
set -uo pipefail
DIR=$1
[ -s "$DIR/janus.pid" ] || exit 0
PID=$(cat "$DIR/janus.pid")
kill "$PID" 2>/dev/null || exit 0
for _ in $(seq 1 50); do
    kill -0 "$PID" 2>/dev/null || exit 0
    sleep 0.1
done
kill -9 "$PID" 2>/dev/null || true
