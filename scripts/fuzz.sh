#!/usr/bin/env bash
# Runs every fuzz target of a build directory: "smoke" for a few seconds each,
# or a number of seconds each. Targets run side by side, one per core
# (FUZZ_JOBS overrides). Each starts from its seeds in fuzz/corpus/<target>
# and from what earlier runs kept in build/corpus/<target>; a finding is saved
# in the build directory's fuzz-findings/ and fails the run; logs go to its
# fuzz-logs/. Ends with one line of figures per target.
#
#   scripts/fuzz.sh build/fuzz smoke
#   FUZZ_JOBS=9 scripts/fuzz.sh build/fuzz 600
set -euo pipefail
build_dir=$(cd "$1" && pwd)
mode=${2:-smoke}
cd "$(dirname "$0")/.."
seconds=$mode
[ "$mode" = smoke ] && seconds=5
case $seconds in '' | *[!0-9]*) echo "usage: $0 <build dir> smoke|SECONDS" >&2; exit 2 ;; esac

shopt -s nullglob
targets=("$build_dir"/*_fuzzer)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build_dir (build with -DKX_FUZZ=ON)" >&2; exit 1; }
findings="$build_dir/fuzz-findings"
logs="$build_dir/fuzz-logs"
mkdir -p "$findings" "$logs"
slots=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

run_target() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus="build/corpus/$name"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  # Leak checks stay on; the RSS limit catches unbounded growth long before
  # the machine notices.
  "$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2560 \
    -artifact_prefix="$findings/$name-" "$corpus" "${seeds[@]}" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.status"
}

echo "== fuzz ${#targets[@]} targets for ${seconds}s each, $slots at a time"
names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  name=$(basename "$target")
  rm -f "$logs/$name.status"
  (set +e; run_target "$target") &
  names+=("$name")
done
wait

failed=0
printf '%-28s %12s %8s %8s %10s %8s\n' target executions cov features corpus rss_mb
for name in "${names[@]}"; do
  log="$logs/$name.log"
  if [ "$(cat "$logs/$name.status" 2>/dev/null)" != 0 ]; then
    failed=1
    echo "!! $name found a fault; the input is in $findings/, the log in $log:"
    tail -40 "$log"
    continue
  fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  read -r runs cov ft corp rss < <(sed -E 's/^#([0-9]+).*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*rss: ([0-9]+)Mb.*/\1 \2 \3 \4 \5/' <<<"$done_line")
  printf '%-28s %12s %8s %8s %10s %8s\n' "$name" "$runs" "$cov" "$ft" "$corp" "$rss"
done
exit $failed
