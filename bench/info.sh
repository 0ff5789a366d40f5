#!/usr/bin/env bash
# `kx info` against a stand-in service that answers each of the report's five
# queries after the same delay D. The four report queries run at once and the
# messages query follows them, so the whole report should take about 2·D
# (queries run one after another would take 5·D). Prints the median and its
# ratio to 2·D; the aim is 1.1 or less. It measures, it does not judge.
#
#   bash bench/info.sh [build dir, default build/release] [D in ms, default 500]
set -euo pipefail
build_dir=$(cd "${1:-build/release}" && pwd)
delay_ms=${2:-500}
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out/info-tools"
go build -o "$out/host" ./testbed/host
go build -o "$out/service" ./testbed/service
# A curl that prints nothing keeps the version check quiet and off the network.
go build -o "$out/info-tools/curl" ./testbed/fakecurl
kx="$build_dir/kx"
hyperfine=$(command -v hyperfine)

work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

route() {  # method path query body
  local query=""
  [ -n "$3" ] && query="\"query\": \"$3\", "
  printf '{"method": "%s", "path": "%s", %s"body_json": %s, "delay_ms": %d}' "$1" "$2" "$query" "$4" "$delay_ms"
}
{
  echo '{"routes": ['
  route GET /v3/containers/version "" '{"Version":"3.1.0","BuildId":"b-1","BuildTime":"2016-05-01"}'; echo ,
  route GET /v3/registry/namespaces "" '{"namespace":"bench"}'; echo ,
  route GET /v3/containers/usage "" '{"Limits":{"containers":8},"Usage":{"containers":1}}'; echo ,
  route GET /v3/containers/floating-ips all=true '[{"IpAddress":"198.51.100.1","Bindings":{"ContainerId":"c"}}]'; echo ,
  route GET /v3/containers/messages "" '[]'
  echo ']}'
} >"$work/case.json"

# A loopback address of its own, so that tests running at the same time do not meet it.
addr="127.0.$((RANDOM % 200 + 30)).$((RANDOM % 200 + 30))"
"$out/service" -addr "$addr" -case "$work/case.json" -home "$work/home" -ca "$work/ca.pem" \
  >"$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 200); do
  grep -q '^ca ' "$work/service.out" 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.out"; exit 1; }
  sleep 0.05
done

export HOME="$work/home" NIMBARA_COLOR=false
unset CF_TRACE
command="$out/host -logged-in -endpoint https://api.bench.example -token 'bearer a.b.c' -space-guid s-1"
command+=" -space-name dev -org-guid o-1 -org-name acme -user ann -api-version 3.99.0 -- $kx kx info"

if ! PATH="$out/info-tools" eval "$command" >"$work/report.txt" 2>&1; then
  echo "kx info does not exit 0 against the stand-in service:"
  cat "$work/report.txt"
  exit 1
fi

json="$out/info.json"
PATH="$out/info-tools" "$hyperfine" -N --warmup 1 --runs 10 --style none --export-json "$json" \
  "$command" >/dev/null
median=$(grep -o '"median": *[0-9.e+-]*' "$json" | head -1 | sed 's/.*: *//')
awk -v m="$median" -v d="$delay_ms" 'BEGIN {
  printf "kx info, each query delayed %d ms: median %.1f ms, %.2fx of 2*D (%d ms); all five in turn would be %.2fx\n",
    d, m * 1000, m * 1000 / (2 * d), 2 * d, 5 / 2 }'
