#!/bin/sh
# Instructions a frame of a running day, the stable figure on these machines: callgrind counts
# what runs inside BwBenchFrame over BM_DayFrameCounted's fixed number of frames.
# Usage: bench/frame_instructions.sh [BUILD_DIR] [CASE ...]
#   CASE is backend:particles, backend 0 = headless drawing, 1 = headless without drawing,
#   2 = software renderer (the --screenshot path); default: 1:0 (the idle day frame).
# Prints one line a case: "backend:B/particles:P <instructions a frame>".
set -eu
build="${1:-build}"
[ "$#" -gt 0 ] && shift
[ "$#" -eq 0 ] && set -- 1:0
frames=100  # kCountedFrames in bench_frame.cpp
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for c in "$@"; do
  name="BM_DayFrameCounted/backend:${c%%:*}/particles:${c##*:}/iterations:$frames"
  valgrind --tool=callgrind --toggle-collect=BwBenchFrame --callgrind-out-file="$out/cg" \
    "$build/bench/bw_bench" --benchmark_filter="^$name\$" >"$out/log" 2>&1 || { cat "$out/log"; exit 1; }
  grep -q "$name" "$out/log" || { echo "no case $name" >&2; cat "$out/log" >&2; exit 1; }
  total=$(sed -n 's/^summary: *//p;s/^totals: *//p' "$out/cg" | head -n 1 | cut -d' ' -f1)
  echo "backend:${c%%:*}/particles:${c##*:} $((total / frames))"
done
