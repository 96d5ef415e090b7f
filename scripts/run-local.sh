#!/usr/bin/env bash
# run-local.sh [BUILD_DIR] -- try Tertulia against its own local IRC network
# (InspIRCd + Anope services, ZNC where installed) on loopback, with no
# outside network. Starts the network in a temporary folder, points the
# client at it through TERTULIA_CONFIG, and stops the network by its PIDs
# when the client ends, however it ends.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${TERTULIA_BUILD_DIR:-$ROOT/build/release}}"
APP="$BUILD/src/app/tertulia"
TESTNET="$ROOT/tests/testnet"

if [ $# -gt 1 ]; then
    echo "uso: $0 [carpeta de compilación]" >&2
    exit 2
fi
# Same preparation as run.sh: what is missing is installed, the client built.
bash "$ROOT/scripts/deps.sh"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTERTULIA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" --target tertulia -j "$(nproc)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tertulia-local.XXXXXX")"
# Run as root, the daemons drop to an unprivileged user, who must be able to
# reach the network's folder inside this one.
chmod 711 "$WORK"
NET="$WORK/net"
APP_PID=""

cleanup() {
    trap - EXIT INT TERM HUP
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -TERM "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    if [ -d "$NET" ]; then
        echo "Deteniendo la red local..."
        bash "$TESTNET/stop.sh" "$NET" >/dev/null || echo "Aviso: algún proceso de la red no se detuvo (ver $NET)." >&2
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "Arrancando la red IRC local..."
if ! bash "$TESTNET/start.sh" "$NET" >"$WORK/start.log" 2>&1; then
    cat "$WORK/start.log" >&2
    echo "No se pudo arrancar la red local." >&2
    exit 1
fi

envval() { sed -n "s/^$1=\"\{0,1\}\([^\"]*\)\"\{0,1\}\$/\1/p" "$NET/testnet.env"; }
PLAIN_PORT="$(envval TESTNET_PLAIN_PORT)"
TLS_PORT="$(envval TESTNET_TLS_PORT)"
ZNC_PORT="$(envval TESTNET_ZNC_PORT)"
# The client reaches the bouncer over TLS only.
ZNC_TLS_PORT="$(envval TESTNET_ZNC_TLS_PORT)"
CA_FILE="$(envval TESTNET_CA_FILE)"
# Without ZNC, and for the web services, a loopback port nothing listens on:
# those features fail at once instead of reaching the outside network.
CLOSED_PORT="$(python3 "$TESTNET/probe.py" freeports 1)"

CONFIG="$WORK/config.json"
python3 "$TESTNET/local_config.py" "$ROOT/src/core/Config.h" "$CONFIG" "$PLAIN_PORT" "$TLS_PORT" \
    "${ZNC_TLS_PORT:-$CLOSED_PORT}" "$CA_FILE" "$CLOSED_PORT"

echo "Red local lista: TLS 127.0.0.1:$TLS_PORT, sin cifrar 127.0.0.1:$PLAIN_PORT"
if [ -n "$ZNC_PORT" ]; then
    echo "  bouncer ZNC 127.0.0.1:$ZNC_TLS_PORT con TLS (usuario $(envval TESTNET_ZNC_USER), contraseña $(envval TESTNET_ZNC_PASS))"
else
    echo "  ZNC no está en marcha: el bouncer no estará disponible."
fi
echo "  IRCop: /OPER $(envval TESTNET_OPER_NAME) $(envval TESTNET_OPER_PASS)"
echo "Iniciando el cliente ($APP)..."

# In the background so a signal to this script is handled at once (a
# foreground child would delay the traps until it ends).
TERTULIA_CONFIG="$CONFIG" "$APP" &
APP_PID=$!
set +e
wait "$APP_PID"
RC=$?
set -e
APP_PID=""
exit "$RC"
