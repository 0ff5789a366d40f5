#!/usr/bin/env bash
# The benchmarks in one run and one table (what `make bench` runs): kx's
# start-up to the metadata answer and its seven host questions against a
# minimal Go plugin, `group list` against a minimal Go client-certificate GET
# (by address, and by a name that a stand-in DNS server answers after 20 ms,
# also with a stand-in that drops repeated queries from one source port),
# `info` against 2·D, and the peak memory of each, then kx's peak memory for
# 64 MiB replies of newlines, spaces, one string and small numbers (see
# bench/suite). The single scripts beside this one look closer at each with
# hyperfine.
#
# Run as root: the by-name row serves DNS on port 53 and gives both programs
# its own resolv.conf and hosts file by bind mounts, in the private mount
# namespace that `unshare -m` makes for the suite (the machine's files stay).
#
#   bash bench/run.sh [build dir, default build/release] [runs, default 100]
set -euo pipefail
build_dir=$(cd "${1:-build/release}" && pwd)
runs=${2:-100}
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out/suite-tools"
go build -o "$out/gorpc" ./bench/gorpc
go build -o "$out/goget" ./bench/goget
go build -o "$out/suite" ./bench/suite
# A curl that prints nothing keeps the version check of info off the network.
go build -o "$out/suite-tools/curl" ./testbed/fakecurl
cc -O2 -Wall -Wextra -Werror -o "$out/rusage" bench/rusage/rusage.c
unshare -m --propagation private "$out/suite" -rusage "$out/rusage" -kx "$build_dir/kx" -gorpc "$out/gorpc" -goget "$out/goget" \
  -tools "$(pwd)/$out/suite-tools" -runs "$runs"
