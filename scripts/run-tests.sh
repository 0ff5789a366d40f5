#!/usr/bin/env bash
# Runs the unit tests and the black-box tests against the kx binary of one build directory.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

echo "== unit tests ($build_dir)"
(cd "$build_dir" && ctest --output-on-failure)

echo "== black-box tests ($build_dir)"
export KX_BIN="$build_dir/kx"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
go test -count=1 ./testbed/... ./tests/e2e/...
