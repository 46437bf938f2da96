#!/usr/bin/env bash
# Runs every test: set-up, the four builds, then side by side (a few more at once than there
# are cores, the longest first) the format and docs checks, the native tests (sanitizers),
# the x86, x64 and ARM64 builds under Wine in lanes that each have a prefix, a virtual
# display and a wineserver of their own (ARM64 in the emulated arm64 Wine, a shorter list,
# see docs/building.md), the fault cases that need mounts, and the release checks.
# Each lane's output is printed when all have ended.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
start=$SECONDS
bash tools/setup.sh
bash tools/build.sh x86 x64 arm64 native

logs=build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
runs=(format native x86 x86-soak x64 x64-soak arm64 arm64-2 arm64-3 mounts release real-editor)
# At most two lanes more than there are cores run at once, the longest started first: on a
# machine with few cores, a dozen Wine lanes at once took longer than a few at a time.
limit=${QUORVEL_TEST_LANES:-$(($(nproc) + 2))}
run() { # name command...
  while [ "$(jobs -rp | wc -l)" -ge "$limit" ]; do wait -n || true; done
  run_lane "$@" &
}
run_lane() {
  local name=$1 began=$SECONDS rc=0
  shift
  "$@" >"$logs/$name.log" 2>&1 </dev/null || rc=$?
  echo "$rc $((SECONDS - began))" >"$logs/$name.status"
}
lane() { # lane arch preset ctest-args...
  local name=$1 arch=$2
  shift 2
  run "$name" env QUORVEL_WINE_LANE="$name" QUORVEL_WINE_ARCH="$arch" bash tools/wine-ctest.sh "$@"
}
# The soak is a lane of its own, and the emulated ARM64 tests are split in three of about
# the same length, each shorter than the soak; a test not named here runs in the third.
arm64_first='^(portable|wine_InsertTable|wine_Host|dll_pe_check.*)$'
arm64_second='^(wine_Windows|wine_Plugin|wine_CommandTable)$'
lane arm64-3 arm64 arm64 -- -E "$arm64_first|$arm64_second"
lane arm64-2 arm64 arm64 -- -R "$arm64_second"
lane arm64 arm64 arm64 -- -R "$arm64_first"
# The packages as released: held to the record of every release, the release checks, the
# same bytes built again from a copy elsewhere, and the readers' check of a downloaded zip.
run release bash -c 'bash tools/release/package.sh && bash tests/release_record_test.sh \
  && /usr/bin/python3 tests/release_record_unit_test.py && /usr/bin/python3 tests/check_release_test.py dist \
  && bash tests/reproducible_test.sh && bash tests/verify_release_test.sh'
# The plugin inside Notepad++ itself, when QUORVEL_NOTEPADPP names the editor's zips.
run real-editor bash -c 'bash tests/real_editor_lane_test.sh && bash tools/real-editor.sh'
lane x86-soak x86 x86 -- -R '^wine_Soak$'
lane x64-soak x64 x64 -- -R '^wine_Soak$'
run native ctest --preset native -j 4
lane x86 x86 x86 -- -E '^wine_Soak$'
lane x64 x64 x64 -- -E '^wine_Soak$'
run format bash -c 'bash tools/check-format.sh && /usr/bin/python3 tests/docs_test.py \
  && /usr/bin/python3 tests/layout_test.py && /usr/bin/python3 tests/notices_test.py build'
run mounts bash tests/mount_faults_test.sh
wait

status=0
for name in "${runs[@]}"; do
  echo "== $name"
  cat "$logs/$name.log"
done
echo "== summary"
for name in "${runs[@]}"; do
  read -r rc took <"$logs/$name.status" || { rc=1 took=?; }
  if [ "$rc" = 0 ]; then echo "$name: passed in $took s"
  elif [ "$rc" = 77 ]; then echo "$name: skipped: $(tail -n 1 "$logs/$name.log")"
  else echo "$name: FAILED (exit $rc) after $took s"; status=1; fi
done
echo "tests took $((SECONDS - start)) s"
exit $status
