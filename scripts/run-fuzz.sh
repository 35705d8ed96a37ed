#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time, each from its seeds and from what
# earlier runs found. Stops at the first target that finds a crash and names the input.
#   scripts/run-fuzz.sh <fuzz build folder> <seconds per target>
set -euo pipefail
dir=${1:?fuzz build folder}
seconds=${2:-30}
mkdir -p "$dir/corpus" "$dir/crashes"
for target in "$dir"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  inputs=("$corpus")
  [ -d "$dir/seeds/$name" ] && inputs+=("$dir/seeds/$name")
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-")
  dict="tests/fuzz/$name.dict"
  [ -f "$dict" ] || dict="tests/fuzz/${name%Fuzz}.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  echo "== $name (${seconds}s)"
  if ! "$target" "${options[@]}" "${inputs[@]}" >"$dir/$name.log" 2>&1; then
    tail -n 40 "$dir/$name.log"
    echo "run-fuzz: $name failed; the input is in $dir/crashes/ (log: $dir/$name.log)" >&2
    exit 1
  fi
  grep -E "^stat::(number_of_executed_units|new_units_added)" "$dir/$name.log" || true
done
