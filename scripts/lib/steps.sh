# shellcheck shell=bash
# Sourced by the scripts that run long steps and stop at any moment on a
# signal (demo.sh, screenshots.sh).
#
# A step (a build, the music's generation, the screens' drawing) runs in
# the background, in a session and process group of its own, while the
# script waits for it: a signal's trap runs at once, not when the step ends
# (a cold build takes many minutes). The terminal's Ctrl-C and hangup reach
# the script alone, which ends the step's group (end_step) as it stops.

step=
step_before=

# run_step [--quiet | --log FILE] COMMAND...: runs COMMAND as a step and
# returns its exit status; --quiet sends its standard output away, --log
# its output and errors to the end of FILE. (Redirected around the call,
# the script's own line when a signal stops it would go there too: the
# trap runs inside this function.)
run_step() {
  # A signal that comes between the start and the line after it finds
  # "starting" here, and the step's pid in $! (see end_step).
  step_before=${!:-}
  step=starting
  # Without the scripts' lock on descriptor 9 (demo.sh): a step left
  # running must not hold it.
  case $1 in
    --quiet)
      shift
      setsid "$@" >/dev/null 9>&- &
      ;;
    --log)
      local output=$2
      shift 2
      setsid "$@" >>"$output" 2>&1 9>&- &
      ;;
    *) setsid "$@" 9>&- & ;;
  esac
  step=$!
  local status=0
  wait "$step" || status=$?
  step=
  return "$status"
}

# step_group_runs: whether a process of the step's group runs (a zombie
# does not: the step itself stays one, and its group ours, until waited for).
step_group_runs() {
  local stat rest
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue
    # After the command's name (which may hold spaces): state, ppid, pgrp.
    rest=${rest##*) }
    [ "${rest%% *}" != Z ] || continue
    rest=${rest#* }
    rest=${rest#* }
    [ "${rest%% *}" != "$step" ] || return 0
  done
  return 1
}

# on_stop FUNCTION: Ctrl-C, SIGTERM or a hangup ends the step that runs,
# then calls FUNCTION with the exit status the signal calls for (130, 143
# or 129); FUNCTION says its line, removes what the script made and exits.
# A second signal while stopping changes nothing.
on_stop() {
  # shellcheck disable=SC2064  # the function's name is fixed now
  trap "_stop_with $1 130" INT
  # shellcheck disable=SC2064
  trap "_stop_with $1 143" TERM
  # shellcheck disable=SC2064
  trap "_stop_with $1 129" HUP
}

# shellcheck disable=SC2317  # called by the traps on_stop sets
_stop_with() {
  trap '' INT TERM HUP
  trap - EXIT
  end_step
  "$1" "$2"
}

# end_step: ends the step that runs, if one does, and returns once none of
# its group runs. SIGTERM to the group first: its programs end their own
# (ninja its compilers, the X server its socket) and may take a
# moment; whatever of it is left after 10 s is killed.
end_step() {
  if [ "$step" = starting ]; then
    step=
    [ "${!:-}" = "$step_before" ] || step=$!
  fi
  [ -n "$step" ] || return 0
  kill -TERM -- "-$step" 2>/dev/null || kill -TERM "$step" 2>/dev/null || true
  local tenths=0
  while step_group_runs; do
    if [ "$tenths" -eq 100 ]; then
      kill -KILL -- "-$step" 2>/dev/null || true
    elif [ "$tenths" -ge 150 ]; then
      break
    fi
    sleep 0.1
    tenths=$((tenths + 1))
  done
  wait "$step" 2>/dev/null || true
  step=
}
