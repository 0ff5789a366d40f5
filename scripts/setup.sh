#!/usr/bin/env bash
# Installs the Debian packages that building, testing, fuzzing and benchmarking need
# (dpkg-dev and perl unpack and build the OpenSSL of the static release binary;
# time, util-linux, mount and strace give the fault tests GNU time, prlimit, unshare, mount
# and a SIGKILL at a chosen system call; iproute2 gives the resolver comparison a link-local
# address on lo; clang-format checks the formatting).
# As root it runs apt-get itself; otherwise it prints the command to run and stops.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev
  libboost-dev libssl-dev zlib1g-dev
  dpkg-dev perl
  golang-go
  clang clang-format
  hyperfine time
  util-linux mount strace iproute2
)

# The fuzz and ThreadSanitizer builds link clang's runtime libraries, which
# come in one package per clang version: take the one of the clang that is
# installed, or of the clang that apt would install.
clang_major() {
  if command -v clang++ >/dev/null; then
    clang++ -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9]*\)$/\1/p' | head -1
  fi
}

missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

install() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run:"
    echo "  sudo apt-get update && sudo apt-get install -y $*"
    exit 1
  fi
  echo "Installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "$@"
}

mapfile -t missing < <(missing_packages "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  install "${missing[@]}"
fi

runtime=libclang-rt-$(clang_major)-dev
mapfile -t missing < <(missing_packages "$runtime")
if [ ${#missing[@]} -gt 0 ]; then
  install "${missing[@]}"
fi
