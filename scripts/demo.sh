#!/usr/bin/env bash
# A short session with kx under the stand-in host against the stand-in service.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
echo "Built $build_dir/kx. The demo session arrives with the stand-in host and service."
