#!/usr/bin/env bash
# Cold start to the first frame of the window, measured by the client itself
# (`--quit-after-shown` prints "ventana mostrada en N ms" and exits).
# Usage: bench/startup.sh <build dir> [runs]
# Target: median under 300 ms; the line after the figures says whether it is met.
set -euo pipefail
build="${1:?build dir}"
runs="${2:-10}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for _ in $(seq "$runs"); do
  "$build/src/app/tertulia" --quit-after-shown 2>/dev/null
done | awk '{print $4}' | sort -n | awk '{a[NR]=$1} END {m = a[int((NR+1)/2)]; printf "min %d ms, median %d ms, max %d ms over %d runs\n", a[1], m, a[NR], NR
  printf "  objetivo: ≤ 300 ms (mediana) · medido %d ms · %s\n", m, (NR > 0 && m <= 300) ? "cumplido" : "missed"}'
