#!/usr/bin/env bash
# Builds the OpenSSL that the fully static release binary links: Debian's own
# source package, fetched and checked by apt-get against the signed indices
# of the machine's Debian archive, configured without what a static binary
# must not carry:
#   no-dso no-engine no-module  nothing is loaded with dlopen: engines,
#                               providers and configuration modules are
#                               built in or absent
#   no-sock                     no socket BIOs, whose address lookups call
#                               getaddrinfo and gethostbyname (kx makes its
#                               own connections)
#   no-autoload-config          no openssl.cnf is read when OpenSSL starts
#
#   bash scripts/static-openssl.sh build/release/openssl
#
# Installs headers and static libraries in <dir>/install and keeps a stamp
# there: the options, the version built, and the newest openssl version the
# machine's package lists offered at the time. A later run returns at once,
# without the network, while the options and that offered version stay the
# same; once `apt-get update` brings a newer one (a security update, say), it
# fetches the newest source the mirror has and builds it if it is not the one
# built already. A version the lists name but the mirror lacks gives way to an
# older one, and does not bring a rebuild on every run.
# To rebuild by hand: rm -rf <dir>/install, then run again (or reconfigure).
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$out/install
options=(no-shared no-dso no-engine no-module no-sock no-autoload-config no-tests)
stamp="$prefix/kx-openssl-stamp"
stamped() { sed -n "s/^$1=//p" "$stamp" 2>/dev/null || true; }

# The newest version of openssl in the machine's own package lists; empty
# where apt knows none (lists removed, as in slim images).
offered=$({ apt-cache madison openssl 2>/dev/null || true; } | awk -F'|' '{gsub(/ /, "", $2); print $2}' |
  sort -rV | sed -n 1p)
same_options=false
[ "$(stamped options)" = "${options[*]}" ] && [ -f "$prefix/lib/libcrypto.a" ] && same_options=true
if $same_options && [ -n "$offered" ] && [ "$(stamped offered)" = "$offered" ]; then
  exit 0
fi

# A private apt state holding the source twins of the machine's own Debian
# entries, so that the system's apt configuration is left as it is.
apt_dir=$out/apt
rm -rf "$apt_dir" "$out/source"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources" "$out/source"
shopt -s nullglob
for file in /etc/apt/sources.list.d/*.sources; do
  sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$file"
done >"$apt_dir/sources/from-lists.list"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::Archives="$apt_dir/archives"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)

echo "== OpenSSL for the static release build: Debian's source package"
# A source that cannot be reached shows in apt's warnings; only a missing
# openssl source below stops the build.
apt-get "${apt_options[@]}" -qq update || true
# Newest first; a version whose files the mirror does not have gives way to
# the next.
mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc openssl 2>/dev/null |
  sed -n 's/^Version: //p' | sort -rV | uniq)
[ ${#versions[@]} -gt 0 ] || { echo "static-openssl: no openssl source package found" >&2; exit 1; }
fetched=
for version in "${versions[@]}"; do
  rm -f "$out/source"/openssl_*
  if (cd "$out/source" && apt-get "${apt_options[@]}" -qq source --download-only "openssl=$version" >/dev/null 2>&1); then
    fetched=$version
    break
  fi
  echo "static-openssl: openssl $version could not be fetched; trying an older one" >&2
done
[ -n "$fetched" ] || { echo "static-openssl: no openssl source could be fetched" >&2; exit 1; }
write_stamp() {
  printf 'options=%s\nbuilt=%s\noffered=%s\n' "${options[*]}" "$fetched" "$offered" >"$stamp"
}
if $same_options && [ "$(stamped built)" = "$fetched" ]; then
  echo "== OpenSSL $fetched is built already"
  write_stamp
  exit 0
fi
rm -rf "$out/build" "$prefix"
# dpkg-source checks every file against the checksums of the .dsc, whose own
# checksum apt checked against the signed index.
if ! dpkg-source -x "$out/source"/openssl_*.dsc "$out/source/openssl" >"$out/source/unpack.log" 2>&1; then
  cat "$out/source/unpack.log" >&2
  exit 1
fi

echo "== building OpenSSL $fetched (${options[*]})"
mkdir -p "$out/build"
cd "$out/build"
log=$out/build/build.log
if ! { "$out/source/openssl/Configure" linux-x86_64 "${options[@]}" --prefix="$prefix" --libdir=lib \
       --openssldir=/usr/lib/ssl && make -j"$(nproc)" build_libs && make install_dev; } >"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "static-openssl: the build failed; the whole log is $log" >&2
  exit 1
fi
write_stamp
