#!/usr/bin/env bash
# Every benchmark in bench/, one after the other, against one build directory
# (what `make bench` runs).
set -euo pipefail
build_dir=$(cd "${1:-build/release}" && pwd)
cd "$(dirname "$0")/.."
for script in bench/*.sh; do
  [[ $script == bench/run.sh ]] && continue
  echo "== $script"
  bash "$script" "$build_dir"
done
