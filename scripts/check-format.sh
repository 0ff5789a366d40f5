#!/usr/bin/env bash
# Fails, naming the files, when a C++ file under src/, tests/ or fuzz/ differs
# from the project's .clang-format. `make format` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*.cc' 'src/*.h' 'tests/*.cc' \
  'tests/*.h' 'fuzz/*.cc' 'fuzz/*.h')
differing=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    differing+=("$file")
  fi
done
if [ ${#differing[@]} -gt 0 ]; then
  echo "These files differ from .clang-format (run make format):"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "== formatting: ${#files[@]} files as .clang-format has them"
