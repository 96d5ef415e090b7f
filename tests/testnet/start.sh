#!/usr/bin/env bash
# start.sh DIR -- start the local IRC test network (InspIRCd 3 + Anope 2
# services + optional ZNC) from the configs next to this script, laid out in
# DIR (which must be empty or not exist yet, e.g. "$(mktemp -d)").
#
# Everything binds to 127.0.0.1 only; nothing under /etc is read and
# systemd is not involved.  stop.sh DIR stops exactly the processes that
# were started here, by PID.  Exit status 0 only when every daemon is up and
# answering; otherwise an error, the last log lines, and everything that was
# started is stopped again.
#
# Environment (all optional):
#   TESTNET_PLAIN_PORT   plain-text client port        (default: a free port)
#   TESTNET_TLS_PORT     TLS client port               (default: a free port)
#   TESTNET_LINK_PORT    services link port (loopback) (default: a free port)
#   TESTNET_ZNC_PORT     ZNC client port               (default: a free port)
#   TESTNET_ZNC_TLS_PORT ZNC TLS client port           (default: a free port)
#                        Free ports are bind-tested on 127.0.0.1 at start.
#   TESTNET_ZNC          auto (start if znc is installed) | 1 (required) | 0
#   TESTNET_ZNC_USER / TESTNET_ZNC_PASS    ZNC login (default tester / testpass)
#   TESTNET_THRESHOLD    fakelag penalty threshold     (default 10, InspIRCd's)
#   TESTNET_COMMANDRATE  fakelag drain, 1000 = 1 cmd/s (default 1000, InspIRCd's)
#   TESTNET_FAKELAG      yes | no                      (default yes)
#   TESTNET_DEFAULTMODES modes of new channels         (default "notH 100:1d":
#                        creator gets +o, +n +t, history +H 100 lines/1 day)
#   TESTNET_USER         when run as root, the user the daemons run as
#                        (default nobody; "root" keeps them as root)
#   TESTNET_WAIT         seconds allowed per readiness step (default 20)
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
T0=$(date +%s.%N)

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR   (DIR: a fresh, empty directory, e.g. \"\$(mktemp -d)\")" >&2
    exit 2
fi

PLAIN_PORT=${TESTNET_PLAIN_PORT:-}
TLS_PORT=${TESTNET_TLS_PORT:-}
LINK_PORT=${TESTNET_LINK_PORT:-}
ZNC_PORT=${TESTNET_ZNC_PORT:-}
ZNC_TLS_PORT=${TESTNET_ZNC_TLS_PORT:-}
WANT_ZNC=${TESTNET_ZNC:-auto}
ZNC_USER=${TESTNET_ZNC_USER:-tester}
ZNC_PASS=${TESTNET_ZNC_PASS:-testpass}
ZNC_NICK=zncuser
THRESHOLD=${TESTNET_THRESHOLD:-10}
COMMANDRATE=${TESTNET_COMMANDRATE:-1000}
FAKELAG=${TESTNET_FAKELAG:-yes}
DEFAULTMODES=${TESTNET_DEFAULTMODES:-notH 100:1d}
WAIT=${TESTNET_WAIT:-20}
OPER_NAME=testoper
OPER_PASS=testpass

INSPIRCD=${TESTNET_INSPIRCD:-/usr/sbin/inspircd}
ANOPE=${TESTNET_ANOPE:-/usr/sbin/anope}
ZNC_BIN=${TESTNET_ZNC_BIN:-$(command -v znc || true)}

elapsed() { awk -v a="$T0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
say() { printf '[testnet] %s\n' "$*"; }
err() { printf '[testnet] ERROR: %s\n' "$*" >&2; }

STARTED=0
fail() {
    err "$*"
    if [ "$STARTED" = 1 ]; then
        for f in "$DIR"/logs/*.out "$DIR"/inspircd/logs/ircd.log "$DIR"/anope/logs/services.log*; do
            [ -f "$f" ] || continue
            echo "----- last lines of $f" >&2
            tail -n 15 "$f" >&2
        done
        bash "$HERE/stop.sh" "$DIR" >&2 || true
    fi
    exit 1
}

# ------------------------------------------------------------------ checks
for v in PLAIN_PORT TLS_PORT LINK_PORT ZNC_PORT ZNC_TLS_PORT; do
    case "${!v}" in *[!0-9]*) err "TESTNET_$v must be a number"; exit 2 ;; esac
done
for v in THRESHOLD COMMANDRATE WAIT; do
    case "${!v}" in ''|*[!0-9]*) err "$v must be a number"; exit 2 ;; esac
done
case "$FAKELAG" in yes|no) ;; *) err "TESTNET_FAKELAG must be yes or no"; exit 2 ;; esac
[ -x "$INSPIRCD" ] || { err "inspircd not found at $INSPIRCD (apt-get install inspircd)"; exit 1; }
[ -x "$ANOPE" ] || { err "anope not found at $ANOPE (apt-get install anope)"; exit 1; }
command -v openssl >/dev/null || { err "openssl not found (apt-get install openssl)"; exit 1; }
command -v python3 >/dev/null || { err "python3 not found"; exit 1; }
HAVE_ZNC=0
[ -n "$ZNC_BIN" ] && [ -x "$ZNC_BIN" ] && HAVE_ZNC=1
case "$WANT_ZNC" in
    auto) USE_ZNC=$HAVE_ZNC ;;
    1|yes) [ "$HAVE_ZNC" = 1 ] || { err "znc not installed (apt-get install znc) but TESTNET_ZNC=$WANT_ZNC"; exit 1; }
           USE_ZNC=1 ;;
    *) USE_ZNC=0 ;;
esac

mkdir -p "$1"
DIR="$(cd "$1" && pwd -P)"
case "$DIR" in
    *[!A-Za-z0-9._/+-]*) err "DIR path '$DIR' has characters the configs cannot take; use e.g. \$(mktemp -d)"; exit 2 ;;
esac
if [ -n "$(ls -A "$DIR")" ]; then
    err "$DIR is not empty; give start.sh a fresh directory (e.g. \$(mktemp -d))"
    exit 2
fi

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Ports not given are chosen here: bind-tested free loopback ports, none
# equal to a port that was given.
if [ -z "$PLAIN_PORT" ] || [ -z "$TLS_PORT" ] || [ -z "$LINK_PORT" ] || [ -z "$ZNC_PORT" ] || [ -z "$ZNC_TLS_PORT" ]; then
    if ! FREE="$(python3 "$HERE/probe.py" freeports 8)"; then
        err "could not find free loopback ports: $FREE"; exit 1
    fi
    for v in PLAIN_PORT TLS_PORT LINK_PORT ZNC_PORT ZNC_TLS_PORT; do
        [ -n "${!v}" ] && continue
        for p in $FREE; do
            case " $PLAIN_PORT $TLS_PORT $LINK_PORT $ZNC_PORT $ZNC_TLS_PORT " in *" $p "*) continue ;; esac
            printf -v "$v" '%s' "$p"
            break
        done
    done
fi
PORTS="$PLAIN_PORT $TLS_PORT $LINK_PORT"
[ "$USE_ZNC" = 1 ] && PORTS="$PORTS $ZNC_PORT $ZNC_TLS_PORT"
if [ "$(printf '%s\n' $PORTS | sort -u | wc -l)" -ne "$(printf '%s\n' $PORTS | wc -l)" ]; then
    err "ports must be distinct: $PORTS"; exit 2
fi
for p in $PORTS; do
    if port_busy "$p"; then
        err "127.0.0.1:$p is already in use (another testnet still running? set TESTNET_*_PORT)"
        exit 1
    fi
done

# ------------------------------------------------------------------ user
# The daemons run as the calling user.  As root they run as an unprivileged
# user instead (default nobody), because InspIRCd refuses root without
# --runasroot, ZNC as root sleeps 30 s ("ZNC will start in 30 seconds")
# even with --allow-root, and Anope as uid 0/gid 0 sleeps 3 s after its
# root warning.  If DIR is not reachable by that user (e.g. under /root),
# they stay root: InspIRCd gets --runasroot, Anope runs with uid 0 but gid
# nogroup (its check is "uid 0 AND gid 0"; uid 0 keeps full file access),
# and ZNC is left out.
mkdir -p "$DIR/run"
RUNAS=()
IRCD_ROOT_FLAG=()
ANOPE_RUNAS=()
RUN_UID="$(id -u)"
RUN_USER="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
    want="${TESTNET_USER:-nobody}"
    if [ "$want" != root ] && command -v setpriv >/dev/null && id "$want" >/dev/null 2>&1; then
        uid="$(id -u "$want")"; gid="$(id -g "$want")"
        chown "$uid:$gid" "$DIR" "$DIR/run"
        if setpriv --reuid="$uid" --regid="$gid" --clear-groups test -w "$DIR/run" 2>/dev/null; then
            RUNAS=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
            RUN_USER="$want"; RUN_UID="$uid"
        else
            chown 0:0 "$DIR" "$DIR/run"
            say "note: $DIR is not reachable by user $want; the daemons run as root"
        fi
    fi
    if [ ${#RUNAS[@]} -eq 0 ]; then
        IRCD_ROOT_FLAG=(--runasroot)
        if command -v setpriv >/dev/null && getent group nogroup >/dev/null; then
            ANOPE_RUNAS=(setpriv --regid="$(getent group nogroup | cut -d: -f3)" --clear-groups)
        fi
        if [ "$USE_ZNC" = 1 ]; then
            if [ "$WANT_ZNC" = auto ]; then
                say "note: ZNC is not started (as root it waits 30 s before starting)"
                USE_ZNC=0
            else
                err "TESTNET_ZNC=$WANT_ZNC but ZNC cannot run as root without a 30 s delay; use a DIR reachable by ${TESTNET_USER:-nobody}"
                exit 1
            fi
        fi
    fi
fi

# ------------------------------------------------------------------ layout
mkdir -p "$DIR"/{inspircd/logs,anope/conf,anope/data,anope/logs,tls,pids,logs}
LINK_PASS="link$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
ZNC_SALT="$(od -An -N10 -tx1 /dev/urandom | tr -d ' \n')"
ZNC_HASH="$(printf '%s%s' "$ZNC_PASS" "$ZNC_SALT" | sha256sum | cut -d' ' -f1)"

sed_escape() { printf '%s' "$1" | sed -e 's/[\\&|]/\\&/g'; }
render() { # render SRC DST
    sed -e "s|@DIR@|$(sed_escape "$DIR")|g" \
        -e "s|@PLAIN_PORT@|$PLAIN_PORT|g" \
        -e "s|@TLS_PORT@|$TLS_PORT|g" \
        -e "s|@LINK_PORT@|$LINK_PORT|g" \
        -e "s|@LINK_PASS@|$LINK_PASS|g" \
        -e "s|@ZNC_PORT@|$ZNC_PORT|g" \
        -e "s|@ZNC_TLS_PORT@|$ZNC_TLS_PORT|g" \
        -e "s|@ZNC_USER@|$(sed_escape "$ZNC_USER")|g" \
        -e "s|@ZNC_HASH@|$ZNC_HASH|g" \
        -e "s|@ZNC_SALT@|$ZNC_SALT|g" \
        -e "s|@THRESHOLD@|$THRESHOLD|g" \
        -e "s|@COMMANDRATE@|$COMMANDRATE|g" \
        -e "s|@FAKELAG@|$FAKELAG|g" \
        -e "s|@DEFAULTMODES@|$(sed_escape "$DEFAULTMODES")|g" \
        "$1" > "$2"
}
for f in "$HERE"/inspircd/*; do render "$f" "$DIR/inspircd/$(basename "$f")"; done
for f in "$HERE"/anope/*; do render "$f" "$DIR/anope/conf/$(basename "$f")"; done
if [ "$USE_ZNC" = 1 ]; then
    mkdir -p "$DIR/znc/configs"
    render "$HERE/znc/znc.conf" "$DIR/znc/configs/znc.conf"
fi

# Self-signed TLS certificate (EC P-256, valid for localhost/127.0.0.1,
# CA:TRUE so clients can trust it directly as their CA), plus a client
# certificate for CertFP / SASL EXTERNAL tests.  OPENSSL_CONF=/dev/null: no
# /etc/ssl/openssl.cnf involved.
if ! OPENSSL_CONF=/dev/null openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
        -nodes -days 30 -subj "/O=TestNet/CN=localhost" \
        -addext "subjectAltName=DNS:localhost,DNS:irc.test.local,IP:127.0.0.1" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,digitalSignature,keyCertSign" \
        -addext "extendedKeyUsage=serverAuth" \
        -keyout "$DIR/tls/key.pem" -out "$DIR/tls/cert.pem" >"$DIR/logs/openssl.out" 2>&1 ||
   ! OPENSSL_CONF=/dev/null openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
        -nodes -days 30 -subj "/O=TestNet/CN=testnet-client" \
        -addext "extendedKeyUsage=clientAuth" \
        -keyout "$DIR/tls/client-key.pem" -out "$DIR/tls/client-cert.pem" >>"$DIR/logs/openssl.out" 2>&1; then
    cat "$DIR/logs/openssl.out" >&2
    fail "openssl could not create the certificates"
fi
cat "$DIR/tls/client-cert.pem" "$DIR/tls/client-key.pem" > "$DIR/tls/client.pem"
# ZNC's TLS listener takes certificate and key from one file.
cat "$DIR/tls/cert.pem" "$DIR/tls/key.pem" > "$DIR/tls/znc.pem"
CLIENT_FP="$(OPENSSL_CONF=/dev/null openssl x509 -in "$DIR/tls/client-cert.pem" -noout -fingerprint -sha256 \
    | sed 's/.*=//; s/://g' | tr 'A-F' 'a-f')"
if [ ${#RUNAS[@]} -gt 0 ]; then
    chown -R "$RUN_UID:$(id -g "$RUN_USER")" "$DIR"
fi

# ------------------------------------------------------------------ helpers
probe() { python3 "$HERE/probe.py" "$@"; }

launch() { # launch NAME CMD...   -> sets LAUNCHED_PID, records DIR/pids/NAME.pid
    local name=$1; shift
    # Subshell: core dumps off (soft AND hard limit -- InspIRCd raises the
    # soft limit itself, and its GnuTLS module segfaults on shutdown), cwd
    # inside DIR.  setsid gives the daemon its own session so signals to
    # the caller's process group do not reach it; nothing here forks (a
    # background job of a script is not a process-group leader), so $! is
    # the daemon's own PID.  disown: no "Segmentation fault" job report.
    (
        ulimit -c 0 2>/dev/null || true
        ulimit -H -c 0 2>/dev/null || true
        cd "$DIR/run"
        exec setsid "${RUNAS[@]}" "$@" >"$DIR/logs/$name.out" 2>&1 </dev/null
    ) &
    LAUNCHED_PID=$!
    disown "$LAUNCHED_PID" 2>/dev/null || true
    echo "$LAUNCHED_PID" > "$DIR/pids/$name.pid"
    STARTED=1
}

wait_ready() { # wait_ready NAME "PID..." WHAT probe-args...
    local name=$1 pids=$2 what=$3; shift 3
    local deadline=$(( $(date +%s) + WAIT )) out="" pid
    while :; do
        for pid in $pids; do
            if ! kill -0 "$pid" 2>/dev/null; then
                fail "$name: pid $pid exited while waiting for: $what"
            fi
        done
        if out="$(probe "$@" 2>&1)"; then
            say "+$(elapsed)s $name: $out"
            return 0
        fi
        if [ "$(date +%s)" -ge "$deadline" ]; then
            fail "$name not ready after ${WAIT}s ($what): $out"
        fi
        sleep 0.1
    done
}

# ------------------------------------------------------------------ ircd
launch inspircd "$INSPIRCD" --config "$DIR/inspircd/inspircd.conf" --nofork "${IRCD_ROOT_FLAG[@]}"
IRCD_PID=$LAUNCHED_PID
for _ in $(seq 100); do
    port_busy "$PLAIN_PORT" && break
    kill -0 "$IRCD_PID" 2>/dev/null || break
    sleep 0.02
done
wait_ready inspircd "$IRCD_PID" "ports $PLAIN_PORT/$LINK_PORT/$TLS_PORT" \
    ircd "$PLAIN_PORT" "$LINK_PORT" "$TLS_PORT" "$DIR/tls/cert.pem" 1

# ------------------------------------------------------------------ services + bouncer
# Both only need the ircd, so they start together; ZNC's connection
# (ConnectDelay 1 s + registration) overlaps with the services checks.
launch anope "${ANOPE_RUNAS[@]}" "$ANOPE" --nofork --confdir="$DIR/anope/conf" --dbdir="$DIR/anope/data" \
    --logdir="$DIR/anope/logs" --modulesdir=/usr/lib/anope --localedir=/usr/share/anope/locale
ANOPE_PID=$LAUNCHED_PID
ZNC_PID=""
if [ "$USE_ZNC" = 1 ]; then
    launch znc env HOME="$DIR/znc" "$ZNC_BIN" --datadir="$DIR/znc" --foreground --no-color
    ZNC_PID=$LAUNCHED_PID
fi
wait_ready anope "$ANOPE_PID" "services link + SASL" sasl "$PLAIN_PORT" 2
# The services oper account (see oper{} in anope/services.conf).  Client
# registration on InspIRCd 3 takes ~1 s (it completes in the ircd's
# once-per-second housekeeping pass), so this step costs about a second;
# the same connection then waits for ZNC's nick to come online.
if [ "$USE_ZNC" = 1 ]; then
    wait_ready anope+znc "$ANOPE_PID $ZNC_PID" "NickServ registration of $OPER_NAME, ZNC online" \
        register "$PLAIN_PORT" "$OPER_NAME" "$OPER_PASS" 8 "$ZNC_NICK"
    wait_ready znc "$ZNC_PID" "ZNC login" znc "$ZNC_PORT" "$ZNC_USER" "$ZNC_PASS" "$ZNC_NICK" 5
    port_busy "$ZNC_TLS_PORT" || fail "znc: no TLS listener on 127.0.0.1:$ZNC_TLS_PORT"
else
    wait_ready anope "$ANOPE_PID" "NickServ registration of $OPER_NAME" \
        register "$PLAIN_PORT" "$OPER_NAME" "$OPER_PASS" 5
fi

# ------------------------------------------------------------------ summary
{
    echo "TESTNET_DIR=$DIR"
    echo "TESTNET_HOST=127.0.0.1"
    echo "TESTNET_PLAIN_PORT=$PLAIN_PORT"
    echo "TESTNET_TLS_PORT=$TLS_PORT"
    echo "TESTNET_LINK_PORT=$LINK_PORT"
    echo "TESTNET_CA_FILE=$DIR/tls/cert.pem"
    echo "TESTNET_CLIENT_CERT=$DIR/tls/client.pem"
    echo "TESTNET_CLIENT_CERT_SHA256=$CLIENT_FP"
    echo "TESTNET_SERVER_NAME=irc.test.local"
    echo "TESTNET_SERVICES_NAME=services.test.local"
    echo "TESTNET_OPER_NAME=$OPER_NAME"
    echo "TESTNET_OPER_PASS=$OPER_PASS"
    echo "TESTNET_SERVICES_OPER_ACCOUNT=$OPER_NAME"
    echo "TESTNET_SERVICES_OPER_PASS=$OPER_PASS"
    if [ "$USE_ZNC" = 1 ]; then
        echo "TESTNET_ZNC_PORT=$ZNC_PORT"
        echo "TESTNET_ZNC_TLS_PORT=$ZNC_TLS_PORT"
        echo "TESTNET_ZNC_USER=$ZNC_USER"
        echo "TESTNET_ZNC_PASS=$ZNC_PASS"
        echo "TESTNET_ZNC_NICK=$ZNC_NICK"
    else
        echo "TESTNET_ZNC_PORT="
        echo "TESTNET_ZNC_TLS_PORT="
    fi
    echo "TESTNET_PIDS=\"$(cat "$DIR"/pids/*.pid | tr '\n' ' ' | sed 's/ $//')\""
} > "$DIR/testnet.env"

say "up in $(elapsed)s, daemons running as $RUN_USER, dir $DIR"
say "  plain   127.0.0.1:$PLAIN_PORT"
say "  tls     127.0.0.1:$TLS_PORT   (self-signed; CA file $DIR/tls/cert.pem)"
if [ "$USE_ZNC" = 1 ]; then
    say "  znc     127.0.0.1:$ZNC_PORT   (PASS $ZNC_USER:$ZNC_PASS)"
    say "  znc tls 127.0.0.1:$ZNC_TLS_PORT   (same CA file)"
else
    say "  znc     not started"
fi
say "  link    127.0.0.1:$LINK_PORT   (Anope uplink only)"
say "  oper    /OPER $OPER_NAME $OPER_PASS ; services oper = NickServ account $OPER_NAME / $OPER_PASS"
say "  pids    $(for n in inspircd anope znc; do [ -f "$DIR/pids/$n.pid" ] && printf '%s=%s ' "$n" "$(cat "$DIR/pids/$n.pid")"; done)"
say "  env     $DIR/testnet.env   (stop with: $HERE/stop.sh $DIR)"
