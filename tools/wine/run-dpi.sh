#!/usr/bin/env bash
# run-dpi.sh DPI PROGRAM ARGS...: runs the program with the prefix's DPI set, then puts 96 back.
set -u
dpi=$1; shift
here=$(dirname "$0")
key='HKCU\Control Panel\Desktop'
"$here/run.sh" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
"$here/run.sh" "$@"
rc=$?
"$here/run.sh" reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
exit $rc
