#!/usr/bin/env bash
# Installs what is missing, builds Tertulia with its tests and runs every test
# (unit, widget and the integration tests against a local IRC network).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TERTULIA_BUILD_DIR:-$root/build/test}"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTERTULIA_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
exec ctest --output-on-failure -j "$(nproc)" "$@"
