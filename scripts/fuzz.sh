#!/usr/bin/env bash
# Runs every fuzz target: "smoke" for a few seconds each, or a number of seconds each.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
mode=${2:-smoke}
cd "$(dirname "$0")/.."
seconds=$mode
[ "$mode" = smoke ] && seconds=5
shopt -s nullglob
for target in "$build_dir"/*_fuzzer; do
  name=$(basename "$target")
  corpus="build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== fuzz $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>build/fuzz-$name.log \
    || { tail -50 build/fuzz-$name.log; exit 1; }
done
