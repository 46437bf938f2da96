#!/usr/bin/env bash
# check-format.sh: every C and C++ source is as clang-format (Debian's, version 14) lays it out
# with the project's .clang-format. Lists the files that are not, and how to fix them.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format-14 >/dev/null || { echo "check-format: clang-format-14 is not installed: run tools/setup.sh"; exit 1; }
# Tracked files and new ones not yet added alike; what .gitignore leaves out (build/) is not ours.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "check-format: no sources found (not a git checkout?)"; exit 1; }
bad=()
for f in "${files[@]}"; do
  clang-format-14 --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'check-format: not formatted: %s\n' "${bad[@]}"
  echo "check-format: run: clang-format-14 -i ${bad[*]}"
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
