#!/usr/bin/env bash
# `kx group list` as a whole process under the stand-in host against the
# stand-in service, beside a minimal Go program making the same
# client-certificate GET (bench/goget): the medians, the ratio kx/Go and the
# peak RSS of each (the two group list rows of bench/suite, by address and by
# name, with more runs; as root, see run.sh). It measures, it does not judge.
#
#   bash bench/group_list.sh [build dir, default build/release] [runs, default 200]
set -euo pipefail
build_dir=$(cd "${1:-build/release}" && pwd)
runs=${2:-200}
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out/suite-tools"
go build -o "$out/goget" ./bench/goget
go build -o "$out/suite" ./bench/suite
cc -O2 -Wall -Wextra -Werror -o "$out/rusage" bench/rusage/rusage.c
unshare -m --propagation private "$out/suite" -rusage "$out/rusage" -kx "$build_dir/kx" -goget "$out/goget" -tools "$(pwd)/$out/suite-tools" \
  -only "group list" -runs "$runs" -warmup 20
