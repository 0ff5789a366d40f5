#!/usr/bin/env bash
# Runs the unit tests and the black-box tests against the kx binary of one build directory.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

# What the build directory was configured as: ON or OFF.
configured() { sed -n "s/^$1:\(BOOL\|INTERNAL\)=//p" "$build_dir/CMakeCache.txt"; }

# The black-box tests of the static binary run on this build's kx alone.
if [ "$(configured KX_LINKED_STATIC)" = ON ]; then
  export KX_STATIC_BINARY=1
fi

if [ "$(configured KX_TSAN)" = ON ]; then
  # ThreadSanitizer holds back a signal that arrives during read(2) until the
  # read returns, so the interrupted password prompt never ends under it.
  export GTEST_FILTER=${GTEST_FILTER:--Password.InterruptRestoresEchoAndExitsTwo}
fi

echo "== unit tests ($build_dir)"
(cd "$build_dir" && ctest --output-on-failure)

echo "== black-box tests ($build_dir)"
export KX_BIN="$build_dir/kx"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# go test's own limit of 10 minutes a package is no test of speed; a slow
# machine running the sanitizer builds must not turn it into a failure.
go test -count=1 -timeout 60m ./testbed/... ./tests/e2e/...
