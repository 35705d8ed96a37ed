#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from .clang-format; prints the files that do.
# With "fix", rewrites them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: these files differ from .clang-format (scripts/check-format.sh fix rewrites them):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
