#!/usr/bin/env bash
# daemon.sh stop|start DIR NAME -- take one daemon of the network that
# start.sh started in DIR (NAME: inspircd, anope or znc) down and bring it
# back, for tests of what a client does when its server goes away mid-session.
#
# "stop" signals only the PID recorded in DIR/pids/NAME.pid, and only while
# that process's command line still names DIR (as stop.sh does); before that
# it keeps the command line, user, group and HOME of the process in
# DIR/pids/NAME.cmd. "start" launches the same command again, the way
# start.sh does (own session, no core dumps, cwd DIR/run, output appended to
# DIR/logs/NAME.out), and records the new PID. Readiness is the caller's to
# check (its own client connects until the port answers).
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 stop|start DIR NAME" >&2
    exit 2
fi
CMD=$1
DIR="$(cd "$2" && pwd -P)" || exit 2
NAME=$3
case "$NAME" in inspircd|anope|znc) ;; *) echo "[testnet] unknown daemon '$NAME'" >&2; exit 2 ;; esac
PIDFILE="$DIR/pids/$NAME.pid"
SAVED="$DIR/pids/$NAME.cmd"
WAIT=${TESTNET_STOP_WAIT:-10}

ours() { # ours PID -> true if PID is alive and was started for DIR
    [ -r "/proc/$1/cmdline" ] || return 1
    tr '\0' ' ' < "/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$DIR/"
}

case "$CMD" in
stop)
    [ -f "$PIDFILE" ] || { echo "[testnet] $NAME: no recorded PID in $DIR" >&2; exit 1; }
    pid="$(cat "$PIDFILE")"
    case "$pid" in ''|*[!0-9]*) echo "[testnet] $NAME: bad PID file" >&2; exit 1 ;; esac
    ours "$pid" || { echo "[testnet] $NAME (pid $pid) is not running" >&2; exit 1; }
    uid="$(awk '/^Uid:/ { print $2 }' "/proc/$pid/status")"
    gid="$(awk '/^Gid:/ { print $2 }' "/proc/$pid/status")"
    home="$(tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | sed -n 's/^HOME=//p' | head -n 1)"
    {
        printf '%s\n%s\n%s\n' "$uid" "$gid" "$home"
        tr '\0' '\n' < "/proc/$pid/cmdline"
    } > "$SAVED"
    kill -TERM "$pid" 2>/dev/null || true
    end=$(( $(date +%s%N) / 1000000 + WAIT * 1000 ))
    while ours "$pid"; do
        if [ $(( $(date +%s%N) / 1000000 )) -ge "$end" ]; then
            kill -KILL "$pid" 2>/dev/null || true
            sleep 0.2
            break
        fi
        sleep 0.05
    done
    if ours "$pid"; then
        echo "[testnet] FAILED to stop $NAME (pid $pid)" >&2
        exit 1
    fi
    rm -f "$PIDFILE"
    echo "[testnet] stopped $NAME=$pid"
    ;;
start)
    [ -f "$SAVED" ] || { echo "[testnet] $NAME was not stopped by this script" >&2; exit 1; }
    if [ -f "$PIDFILE" ] && ours "$(cat "$PIDFILE")"; then
        echo "[testnet] $NAME is already running" >&2
        exit 1
    fi
    mapfile -t lines < "$SAVED"
    uid=${lines[0]}; gid=${lines[1]}; home=${lines[2]}
    argv=("${lines[@]:3}")
    [ ${#argv[@]} -gt 0 ] || { echo "[testnet] $NAME: no saved command" >&2; exit 1; }
    RUNAS=()
    if [ "$uid" != "$(id -u)" ] || [ "$gid" != "$(id -g)" ]; then
        if [ "$uid" != "$(id -u)" ]; then
            RUNAS=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
        else
            RUNAS=(setpriv --regid="$gid" --clear-groups)
        fi
    fi
    ENVSET=()
    [ -n "$home" ] && ENVSET=(env HOME="$home")
    (
        ulimit -c 0 2>/dev/null || true
        ulimit -H -c 0 2>/dev/null || true
        cd "$DIR/run"
        exec setsid "${RUNAS[@]}" "${ENVSET[@]}" "${argv[@]}" >>"$DIR/logs/$NAME.out" 2>&1 </dev/null
    ) &
    pid=$!
    disown "$pid" 2>/dev/null || true
    echo "$pid" > "$PIDFILE"
    rm -f "$SAVED"
    sleep 0.1
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "[testnet] $NAME exited at once; see $DIR/logs/$NAME.out" >&2
        exit 1
    fi
    echo "[testnet] started $NAME=$pid"
    ;;
*)
    echo "usage: $0 stop|start DIR NAME" >&2
    exit 2
    ;;
esac
