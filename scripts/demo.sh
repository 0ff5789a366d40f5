#!/usr/bin/env bash
# A short session with kx under the stand-in cf host against the stand-in
# container service, both on this machine's loopback interface: no Cloud
# Foundry account and no network needed.
#
#   bash scripts/demo.sh build/release      (what `make demo` runs)
#
# State lives under .demo/ in the repository and is made afresh on each run.
set -euo pipefail
build_dir=$(cd "${1:-build/release}" && pwd)
kx="$build_dir/kx"
cd "$(dirname "$0")/.."
[[ -x "$kx" ]] || { echo "demo: $kx is missing; run 'make build' first" >&2; exit 1; }

demo=$PWD/.demo
# Any address in 127.0.0.0/8 reaches this machine; this one is the demo's.
service_addr=${KX_DEMO_ADDR:-127.0.77.1}
rm -rf "$demo"
mkdir -p "$demo/bin" "$demo/tools" "$demo/home"

echo "Building the stand-in host, service, docker and curl..."
go build -o "$demo/bin/host" ./testbed/host
go build -o "$demo/bin/service" ./testbed/service
# kx runs docker during init and curl for its version check: the stand-ins
# answer at once and quietly, so the demo needs neither a daemon nor a network.
go build -o "$demo/tools/docker" ./testbed/fakedocker
go build -o "$demo/tools/curl" ./testbed/fakecurl

# What the stand-in service answers during the session.
cat >"$demo/service-case.json" <<'EOF'
{"routes": [
  {"method": "GET", "path": "/v3/containers/groups",
   "headers": [["Content-Type", "application/json"]],
   "body_json": [
     {"Id": "6c0a1f2e-web", "Name": "web", "Status": "CREATE_COMPLETE",
      "Creation_time": "2016-05-01T10:00:00Z", "Updated_time": "2016-05-02T08:30:00Z", "Port": 8080},
     {"Id": "91d4b7c3-worker", "Name": "worker", "Status": "UPDATE_IN_PROGRESS",
      "Creation_time": "2016-05-03T14:12:00Z", "Updated_time": "", "Port": 0}]},
  {"method": "GET", "path": "/v3/containers/groups/web",
   "headers": [["Content-Type", "application/json"]],
   "body": "{\"Id\":\"6c0a1f2e-web\",\"Name\":\"web\",\"Memory\":256,\"Port\":8080,\"Autorecovery\":\"false\",\"NumberInstances\":{\"Desired\":2,\"Min\":1,\"Max\":4},\"Route_Status\":{\"in_progress\":false,\"successful\":true}}"},
  {"method": "GET", "path": "/v3/containers/json", "query": "group=web",
   "headers": [["Content-Type", "application/json"]],
   "body_json": [
     {"Id": "a41f09c2", "Name": "web_1", "Group": {"Id": "6c0a1f2e-web", "Name": "web"},
      "Image": "registry.demo.ostrel.example/acme/web:1", "Created": 1462096800,
      "ContainerState": "Running", "NetworkSettings": {"IpAddress": "172.31.0.5", "PublicIpAddress": ""},
      "Ports": [8080], "Memory": 256, "Names": ["/web_1"], "Command": "", "ImageId": "", "SizeRootFs": 0,
      "SizeRw": 0, "Status": "", "VCPU": 1},
     {"Id": "b7730e5d", "Name": "web_2", "Group": {"Id": "6c0a1f2e-web", "Name": "web"},
      "Image": "registry.demo.ostrel.example/acme/web:1", "Created": 1462100400,
      "ContainerState": "Running", "NetworkSettings": {"IpAddress": "172.31.0.6", "PublicIpAddress": ""},
      "Ports": [8080, 8443], "Memory": 256, "Names": ["/web_2"], "Command": "", "ImageId": "", "SizeRootFs": 0,
      "SizeRw": 0, "Status": "", "VCPU": 1}]},
  {"method": "DELETE", "path": "/v3/containers/groups/worker", "status": 204},
  {"method": "GET", "path": "/v3/registry/namespaces", "body": "{\"namespace\":\"acme\"}"}
]}
EOF

# The stand-in service; it hands out client certificates to `cf kx init`.
"$demo/bin/service" -addr "$service_addr" -case "$demo/service-case.json" \
  -enrol -reg-host registry.demo.ostrel.example -ca "$demo/ca.pem" \
  >"$demo/service.out" 2>"$demo/service.err" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q '^service ' "$demo/service.out" 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$demo/service.err" >&2; exit 1; }
  sleep 0.1
done
grep -q '^service ' "$demo/service.out" || { echo "demo: the stand-in service did not start" >&2; exit 1; }
echo "Stand-in service at $(sed -n 's/^service //p' "$demo/service.out"), HOME=$demo/home"

# What the stand-in host answers: a logged-in user with a target.
host=("$demo/bin/host" -logged-in -endpoint https://api.demo.ostrel.example
  -token "bearer demo.access.token" -space-guid 5f0e-dev -space-name dev
  -org-guid 2b7c-acme -org-name acme -user ann@demo.ostrel.example -api-version 3.99.0 --)

session() {
  echo
  echo "\$ cf $*"
  # SSL_CERT_FILE trusts the stand-in's CA for the certificate request.
  HOME="$demo/home" PATH="$demo/tools:$PATH" SSL_CERT_FILE="$demo/ca.pem" \
    "${host[@]}" "$kx" "$@" || echo "(exit status $?)"
}

unset CF_TRACE KX_FAKE_DOCKER_CASE KX_FAKE_DOCKER_LOG KX_FAKE_CURL_CASE KX_FAKE_CURL_LOG
session kx init --host "$service_addr"
session kx group list
session kx group inspect web
session kx group instances web
session kx group rm worker
