#!/usr/bin/env bash
# Cold start to the first frame of the window, measured by the client itself
# (`--quit-after-shown` prints "ventana mostrada en N ms" and exits).
# Usage: bench/startup.sh <build dir> [runs]
set -euo pipefail
build="${1:?build dir}"
runs="${2:-10}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for _ in $(seq "$runs"); do
  "$build/src/app/tertulia" --quit-after-shown 2>/dev/null
done | awk '{print $4}' | sort -n | awk '{a[NR]=$1} END {printf "min %d ms, median %d ms, max %d ms over %d runs\n", a[1], a[int((NR+1)/2)], a[NR], NR}'
