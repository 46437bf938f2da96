# Sourced by tools/setup.sh: how a set-up step runs, and the stamps that let a second run
# skip it.
#
# step NAME DIR FUNCTION [INPUT...] runs FUNCTION (its output in build/setup-logs/NAME.log)
# unless DIR/.quorvel-stamp holds the key of what the step stands for: the code of FUNCTION
# and of the helpers it names, and the INPUTs (pinned versions, the contents of scripts it
# runs, the stamps of the steps it builds on). Changing any of them redoes the step and
# the steps that build on it, and nothing else. The stamp goes before the step starts and
# comes back only when it succeeds, so an interrupted step is redone too.

setup_logs=${setup_logs:?}

stamp_of() { cat "$1/.quorvel-stamp" 2>/dev/null || echo none; }

step() {
  local name=$1 dir=$2 fn=$3
  shift 3
  local key
  key=$({ declare -f "$fn" ${step_helpers[$fn]:-}; printf '%s\n' "$@"; } | sha256sum | cut -c1-32)
  [ "$(stamp_of "$dir")" = "$key" ] && return 0
  mkdir -p "$setup_logs"
  local log=$setup_logs/$name.log start=$SECONDS
  echo "setup: $name ..."
  rm -f "$dir/.quorvel-stamp"
  # Not in a condition: there bash would ignore set -e inside the step. The log ends with
  # the processor time the step took (what counts on a machine with few cores).
  (trap 'echo "processor time (user, system) of the step, then of what it ran:"; times' EXIT; "$fn") >"$log" 2>&1 </dev/null &
  if wait $!; then
    mkdir -p "$dir" && echo "$key" >"$dir/.quorvel-stamp"
    echo "setup: $name done in $((SECONDS - start)) s"
  else
    echo "setup: $name FAILED after $((SECONDS - start)) s; the end of ${log#"$top"/}:" >&2
    tail -n 15 "$log" | sed 's/^/    /' >&2
    return 1
  fi
}

# Helpers a step function calls, so that a change to them counts as a change to the step.
declare -A step_helpers=()

# in_background NAME COMMAND...: runs a chain of steps as a job; finish waits for them all.
declare -a setup_jobs=() setup_job_names=()
in_background() {
  local name=$1
  shift
  "$@" &
  setup_jobs+=($!)
  setup_job_names+=("$name")
}
finish() {
  local i status=0
  for i in "${!setup_jobs[@]}"; do
    wait "${setup_jobs[$i]}" || { echo "setup: ${setup_job_names[$i]} did not complete" >&2; status=1; }
  done
  setup_jobs=() setup_job_names=()
  return $status
}

# Background jobs tell each other that a step has ended through marker files.
mark() { # name ok|failed
  mkdir -p "$setup_logs" && : >"$setup_logs/.$1.$2"
}
await() { # name: true once marked ok, false once marked failed
  until [ -e "$setup_logs/.$1.ok" ] || [ -e "$setup_logs/.$1.failed" ]; do sleep 0.2; done
  [ -e "$setup_logs/.$1.ok" ]
}
