#!/usr/bin/env bash
# start-janus.sh DIR -- start a Janus media server for the call tests in DIR
# (created if missing): its own configuration, free loopback ports, the test
# CA's certificate on its wss listener, stored-token authentication, the
# admin API on loopback only, and ICE gathering on the loopback interface
# only, so every media packet stays on this machine (JANUS_ICE_ENFORCE names
# another interface or address, such as a test namespace's own).
#
# Needs TESTNET_CERT and TESTNET_KEY (PEM files of a certificate for
# 127.0.0.1). Writes DIR/janus.env with JANUS_WSS_PORT, JANUS_ADMIN_PORT,
# JANUS_ADMIN_SECRET and JANUS_PID. stop-janus.sh DIR stops it by its PID.
set -euo pipefail

DIR=$1
mkdir -p "$DIR"
JANUS=${JANUS_BIN:-/usr/bin/janus}
PLUGINS=${JANUS_PLUGINS:-/usr/lib/x86_64-linux-gnu/janus}
[ -x "$JANUS" ] || { echo "janus not installed" >&2; exit 3; }
: "${TESTNET_CERT:?certificate PEM needed}" "${TESTNET_KEY:?key PEM needed}"

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}
WSS_PORT=$(free_port)
ADMIN_PORT=$(free_port)
while [ "$ADMIN_PORT" = "$WSS_PORT" ]; do ADMIN_PORT=$(free_port); done
SECRET=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
RTP_MIN=$(( 20000 + (RANDOM % 200) * 100 ))

only() { # the plugins of a kind that are not wanted
    local kind=$1 keep=$2
    (cd "$PLUGINS/$kind" && ls lib*.so 2>/dev/null | grep -v "^$keep\$" | paste -sd, -)
}

cat > "$DIR/janus.jcfg" <<CFG
general: {
    configs_folder = "$DIR"
    plugins_folder = "$PLUGINS/plugins"
    transports_folder = "$PLUGINS/transports"
    events_folder = "$PLUGINS/events"
    loggers_folder = "$PLUGINS/loggers"
    debug_level = ${JANUS_DEBUG_LEVEL:-4}
    admin_secret = "$SECRET"
    token_auth = true
    session_timeout = 60
    server_name = "TertuliaTest"
}
certificates: {
    cert_pem = "$TESTNET_CERT"
    cert_key = "$TESTNET_KEY"
}
media: {
    rtp_port_range = "$RTP_MIN-$((RTP_MIN + 99))"
}
nat: {
    ice_enforce_list = "${JANUS_ICE_ENFORCE:-127.0.0.1}"
    ignore_mdns = true
}
plugins: {
    disable = "$(only plugins libjanus_videoroom.so)"
}
transports: {
    disable = "$(only transports 'libjanus_\(websockets\|http\).so')"
}
loggers: {
    disable = "$(only loggers none)"
}
events: {
    broadcast = false
    disable = "$(only events none)"
}
CFG

cat > "$DIR/janus.transport.websockets.jcfg" <<CFG
general: {
    json = "compact"
    ws = false
    wss = true
    wss_port = $WSS_PORT
    wss_ip = "127.0.0.1"
}
admin: {
    admin_ws = false
    admin_wss = false
}
certificates: {
    cert_pem = "$TESTNET_CERT"
    cert_key = "$TESTNET_KEY"
}
CFG

cat > "$DIR/janus.transport.http.jcfg" <<CFG
general: {
    json = "compact"
    http = false
    https = false
}
admin: {
    admin_base_path = "/admin"
    admin_http = true
    admin_port = $ADMIN_PORT
    admin_ip = "127.0.0.1"
    admin_https = false
}
CFG

cat > "$DIR/janus.plugin.videoroom.jcfg" <<CFG
general: {
    string_ids = true
}
CFG

"$JANUS" -C "$DIR/janus.jcfg" -F "$DIR" -b -p "$DIR/janus.pid" -L "$DIR/janus.log" -N -o >/dev/null 2>&1 || true
for _ in $(seq 1 100); do
    if [ -s "$DIR/janus.pid" ] && python3 - "$WSS_PORT" "$ADMIN_PORT" <<'PY' 2>/dev/null
import socket, sys
for p in sys.argv[1:]:
    socket.create_connection(("127.0.0.1", int(p)), 0.5).close()
PY
    then
        cat > "$DIR/janus.env" <<ENV
JANUS_WSS_PORT=$WSS_PORT
JANUS_ADMIN_PORT=$ADMIN_PORT
JANUS_ADMIN_SECRET=$SECRET
JANUS_PID=$(cat "$DIR/janus.pid")
ENV
        exit 0
    fi
    sleep 0.1
done
echo "janus did not come up" >&2
tail -n 30 "$DIR/janus.log" >&2 || true
[ -s "$DIR/janus.pid" ] && kill "$(cat "$DIR/janus.pid")" 2>/dev/null || true
exit 1
