#!/usr/bin/env bash
# Runs every benchmark of a release build and prints its figures.
set -euo pipefail
dir=${1:-build/release}
shopt -s nullglob
found=0
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ $found -eq 1 ] || echo "no benchmarks built yet"
