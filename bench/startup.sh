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
done | awk '{print $4}' | sort -n | awk '{a[NR]=$1} END {
  t = "  objetivo: ≤ 300 ms (mediana del arranque en frío)"
  if (NR == 0) { print "no run showed its window"; print t " · sin medida · missed"; exit 1 }
  m = a[int((NR+1)/2)]; printf "min %d ms, median %d ms, max %d ms over %d runs\n", a[1], m, a[NR], NR
  printf "%s · medido %d ms · %s\n", t, m, m <= 300 ? "cumplido" : "missed"}'
