#!/usr/bin/env bash
# Installs what is missing, builds Tertulia (Release) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TERTULIA_BUILD_DIR:-$root/build/release}"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTERTULIA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tertulia -j "$(nproc)"
exec "$build/src/app/tertulia" "$@"
