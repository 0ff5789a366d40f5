#!/usr/bin/env bash
# kx's cost under the host against a minimal Go plugin making the same calls
# (bench/gorpc): the install-time metadata request, and a command run that
# asks the host's seven questions. Each run is a whole process started by the
# stand-in host, which costs both sides the same. Prints medians and the
# ratio kx/Go; it measures, it does not judge.
#
#   bash bench/host_protocol.sh [build dir, default build/release]
set -euo pipefail
build_dir=$(cd "${1:-build/release}" && pwd)
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"
go build -o "$out/host" ./testbed/host
go build -o "$out/gorpc" ./bench/gorpc
kx="$build_dir/kx"

# A first word other than "kx" makes kx ask all seven questions and stop;
# it reads the service host from the configuration file first.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.vor"
printf '[DEFAULT]\ntkr_host = containers.bench.example\n' >"$home/.vor/vor-cfg.ini"
export HOME="$home" NIMBARA_COLOR=false
unset CF_TRACE

host="$out/host -logged-in -endpoint https://api.bench.example -token 'bearer a.b.c' -space-guid s-1 -space-name dev"
host+=" -org-guid o-1 -org-name acme -user ann -api-version 3.99.0 --"

median() { grep -o '"median": *[0-9.e+-]*' "$1" | sed -n "$2p" | sed 's/.*: *//'; }

compare() {
  local name=$1 words=$2
  for plugin in "$kx" "$out/gorpc"; do
    if ! eval "$host $plugin $words" >/dev/null 2>&1; then
      echo "$name: skipped, $(basename "$plugin") $words does not exit 0 under the host"
      return
    fi
  done
  local json="$out/host_protocol_$name.json"
  # The host running a plugin that makes no call at all: what both share.
  hyperfine -N --warmup 20 --min-runs 200 --style none --export-json "$json" \
    "$host $kx $words" "$host $out/gorpc $words" "$host $(command -v true)" >/dev/null
  local kx_median go_median host_median
  kx_median=$(median "$json" 1)
  go_median=$(median "$json" 2)
  host_median=$(median "$json" 3)
  awk -v name="$name" -v k="$kx_median" -v g="$go_median" -v h="$host_median" 'BEGIN {
    printf "%-10s kx %6.2f ms  Go %6.2f ms  kx/Go %.2f   less the host alone (%.2f ms): kx/Go %.2f\n",
      name, k * 1000, g * 1000, k / g, h * 1000, (k - h) / (g - h) }'
}

compare metadata SendMetadata
compare questions bench
