#!/usr/bin/env bash
# real_editor_lane_test.sh: tools/real-editor.sh counts what it runs. Less than it was asked
# for fails with a message that says what is missing: a folder without an architecture's
# zip, two zips of one architecture, an architecture misspelt, a test binary that runs no
# test, a filter from anywhere but the lane's own option, a release whose checks are not
# counted or that passes fewer than counted; the editor's own zip names are taken beside
# ours; without the folder it is skipped (exit 77) and says why. Needs the x64 build of the tests (tools/build.sh x64).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
work=$top/build/real-editor-lane-test
rm -rf "$work" && mkdir -p "$work"
fails=0
check() { # what, expected exit, text the output must hold, then the command's environment...
  local what=$1 want=$2 text=$3 out rc
  shift 3
  out=$(env "$@" bash tools/real-editor.sh 2>&1)
  rc=$?
  if [ "$rc" = "$want" ] && grep -qF -- "$text" <<<"$out"; then
    echo "ok: $what"
  else
    echo "FAIL: $what: exit $rc (want $want), no '$text' in:"
    echo "$out" | tail -n 20
    fails=$((fails + 1))
  fi
}
# Zips that hold a stand-in for the editor: what the lane does with a folder, not the editor.
fake() { # folder, zip name
  mkdir -p "$1" && (cd "$work" && : >notepad++.exe && /usr/bin/python3 -c "
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.write('notepad++.exe')" "$1/$2")
}

fake "$work/only-x64" notepad++-8.9.7-a6c46fd4-x64.zip
check "a folder with only the x64 zip names the others" 1 "no x86 zip in $work/only-x64" QUORVEL_NOTEPADPP="$work/only-x64"
check "and ARM64's" 1 "no arm64 zip in $work/only-x64" QUORVEL_NOTEPADPP="$work/only-x64"

fake "$work/twice" notepad++-8.9.7-a6c46fd4-x64.zip
fake "$work/twice" npp.8.9.7.portable.x64.zip
check "two zips of one architecture" 1 "two zips for x64 in $work/twice" QUORVEL_NOTEPADPP="$work/twice" \
  QUORVEL_REAL_EDITOR_ARCHS=x64

check "an architecture misspelt" 1 "QUORVEL_REAL_EDITOR_ARCHS names 'x46', which is none of x86 x64 arm64" \
  QUORVEL_NOTEPADPP="$work/twice" QUORVEL_REAL_EDITOR_ARCHS=x46

check "no folder at all" 77 "real editor: skipped, QUORVEL_NOTEPADPP is not set" QUORVEL_NOTEPADPP=

# The editor's own names, and a test binary told to run nothing: the lane says so and fails.
fake "$work/theirs" npp.8.9.7.portable.x64.zip
check "the editor's own zip name is taken; a run of no test fails" 1 "real editor 8.9.7 x64: no test ran" \
  QUORVEL_NOTEPADPP="$work/theirs" QUORVEL_REAL_EDITOR_ARCHS=x64 QUORVEL_REAL_EDITOR_ONLY=NoSuchTest
# A filter from anywhere but the lane's own option is refused, by name.
check "a filter passed as an argument" 1 "narrowed by --gtest_filter=FirstEditor.*, which only the lane's" \
  QUORVEL_NOTEPADPP="$work/theirs" QUORVEL_REAL_EDITOR_ARCHS=x64 "QUORVEL_REAL_EDITOR_ARGS=--gtest_filter=FirstEditor.*"
check "a filter in the environment" 1 "narrowed by --gtest_filter=FirstEditor.*, which only the lane's" \
  QUORVEL_NOTEPADPP="$work/theirs" QUORVEL_REAL_EDITOR_ARCHS=x64 "GTEST_FILTER=FirstEditor.*"
# A release whose checks are not counted fails, and so does one that runs fewer than counted.
fake "$work/unknown" npp.8.1.2.portable.x64.zip
check "a release with no count" 1 "real editor 8.1.2 x64: tools/real-editor.sh counts no checks" \
  QUORVEL_NOTEPADPP="$work/unknown" QUORVEL_REAL_EDITOR_ARCHS=x64
check "a release that passes fewer than counted" 1 "real editor 8.9.7 x64: 0 passed and 0 skipped, where 21 and 0 are meant" \
  QUORVEL_NOTEPADPP="$work/theirs" QUORVEL_REAL_EDITOR_ARCHS=x64

rm -rf "$work"
echo "$fails failed"
[ $fails = 0 ]
