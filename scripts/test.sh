#!/usr/bin/env bash
# Installs what is missing, then runs the tests in two builds:
#  1. Release, the build users run (run.sh): every test (unit, widget, and the
#     integration tests against a local IRC network);
#  2. AddressSanitizer + UndefinedBehaviorSanitizer (Debug, asserts on): the
#     unit and widget tests, and only their targets are built.
# Extra arguments go to both ctest runs, e.g. `-R login`.
# TERTULIA_JOBS: parallel jobs (default: every core); TERTULIA_SANITIZE=0 skips
# the second build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
release="${TERTULIA_BUILD_DIR:-$root/build/test}"
asan="${TERTULIA_ASAN_BUILD_DIR:-$root/build/asan}"
jobs="${TERTULIA_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh"

cache=()
if command -v ccache >/dev/null; then
    cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
stage() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

stage "Release: compilación"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTERTULIA_BUILD_TESTS=ON "${cache[@]}" >/dev/null
cmake --build "$release" -j "$jobs"
stage "Release: todas las pruebas"
status=0
(cd "$release" && ctest --output-on-failure -j "$jobs" "$@") || status=1

if [ "${TERTULIA_SANITIZE:-1}" = 0 ]; then
    exit "$status"
fi
stage "ASan+UBSan: compilación (pruebas unit y widget)"
# Line tables are enough for the sanitizers' stacks; full debug information
# of every test binary would take tens of gigabytes.
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DTERTULIA_SANITIZE=ON \
    -DTERTULIA_BUILD_TESTS=ON "${cache[@]}" >/dev/null
cmake --build "$asan" -j "$jobs" --target tertulia_tests_unit tertulia_tests_widget
stage "ASan+UBSan: pruebas unit y widget"
# No leak check: a coroutine still suspended when what it waits for is
# destroyed (a test's clock or session at its end) never resumes, and its
# frame is reported as a leak; those reports drown the rest. A later
# ASAN_OPTIONS=detect_leaks=1 in the environment turns it on. The strstr
# check rereads the whole string at each call: speech-dispatcher's library
# parses its voice list that way, minutes instead of a second.
export ASAN_OPTIONS="detect_leaks=0:intercept_strstr=0:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
(cd "$asan" && ctest --output-on-failure -j "$jobs" -L 'unit|widget' "$@") || status=1
stage "hecho"
exit "$status"
