#!/usr/bin/env bash
# in-netns.sh COMMAND... -- run COMMAND inside a network namespace of its
# own: loopback up and one dummy interface with an address of a private test
# range, so Janus has an interface other than loopback to gather ICE
# candidates on while nothing can leave the machine (a veth pair with both
# ends inside where the kernel offers no dummy links). The namespace, and
# whatever still runs in it, goes when COMMAND ends, however it ends.
#
# Exports TERTULIA_NETNS_IFACE and TERTULIA_NETNS_ADDRESS to COMMAND.
# Where a namespace cannot be made (not root, no ip) it fails with the
# reason; off CI (CI unset) it exits 77 so ctest counts a skip.
set -uo pipefail

refuse() {
    echo "in-netns: $1" >&2
    if [ "${CI:-}" = "true" ]; then exit 1; fi
    exit 77
}
[ "$(id -u)" = 0 ] || refuse "media tests need root to create a network namespace"
command -v ip >/dev/null || refuse "media tests need the ip tool (iproute2)"

NS="tertulia-media-$$"
IFACE=tmedia0
OCTET=$(( ($$ % 250) + 1 ))
ADDRESS="10.213.$OCTET.1"

cleanup() {
    # What the command left running in the namespace is ours: end it by id.
    for pid in $(ip netns pids "$NS" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    sleep 0.2
    for pid in $(ip netns pids "$NS" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns delete "$NS" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$NS" || refuse "could not create the network namespace $NS"
# A dummy link where the kernel has one, else a veth pair with both ends inside.
ip -n "$NS" link set lo up || { echo "in-netns: could not set up $NS" >&2; exit 1; }
if ! ip -n "$NS" link add "$IFACE" type dummy 2>/dev/null; then
    ip -n "$NS" link add "$IFACE" type veth peer name "${IFACE}p" &&
        ip -n "$NS" link set "${IFACE}p" up || { echo "in-netns: could not add a link to $NS" >&2; exit 1; }
fi
ip -n "$NS" addr add "$ADDRESS/24" dev "$IFACE" &&
    ip -n "$NS" link set "$IFACE" up || { echo "in-netns: could not set up $NS" >&2; exit 1; }

export TERTULIA_NETNS_IFACE="$IFACE" TERTULIA_NETNS_ADDRESS="$ADDRESS"
ip netns exec "$NS" "$@"
rc=$?
exit $rc
