#!/usr/bin/env bash
# The whole system on a throw-away test network: OrvaneSource sharing a
# music folder, a master and a second player standing in for the rooms'
# players (they fetch and decode what they are told to play), and the
# client Orvane showing it all. Run as root (network namespaces).
#   scripts/demo.sh [--headless] [--audio] [--client=PROGRAM] [MUSIC_FOLDER]
# Without MUSIC_FOLDER it makes a small folder of generated tracks under
# TMPDIR (default /tmp), removed when the demo stops; a folder given is
# only read.
# --headless runs the client under a private Xvfb even when a display is
# there; --audio sends the players' sound to this machine's output;
# --client=PROGRAM runs PROGRAM offscreen in the client's place (a test of
# the client's window on this network; see scripts/demo.py).
# ORVANE_BUILD_DIR (default build) is where the programs are built;
# ORVANE_DEMO_BUILD=0 uses what is built there as it stands;
# ORVANE_DEMO_LOCK is the file that keeps a second demo from starting.
# Ctrl-C or SIGTERM (to this script alone, as a process manager or `kill`
# sends it) stops it at any moment with one line that starts "stopped".
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-folder.sh
. scripts/lib/steps.sh

# The build and the music's generation run as steps (scripts/lib/steps.sh):
# a signal stops the demo at once, whatever the step, which ends with it.
# Ctrl-C or SIGTERM before the demo program runs, during the build or the
# music's generation: one line; the music folder made for this run and the
# demo's folder (nothing in it yet but the build's run-time folder) go.
generated=
home=
# shellcheck disable=SC2317  # called by the traps on_stop sets
stop_early() {
  [ -z "$home" ] || rm -rf -- "$home"
  if [ -n "$generated" ]; then
    rm -rf -- "$generated"
    echo "stopped; removed the generated music in $generated"
  else
    echo "stopped"
  fi
  exit "$1"
}
# The steps' sessions are their own: the terminal's hangup reaches this
# script alone, which ends them as it ends.
on_stop stop_early

usage() {
  echo "usage: $0 [--headless] [--audio] [--client=PROGRAM] [MUSIC_FOLDER]" >&2
  exit 2
}
options=()
folder=
for argument in "$@"; do
  case "$argument" in
    --headless | --audio | --client=?*) options+=("$argument") ;;
    -h | --help) usage ;;
    -*) echo "$0: unknown option $argument" >&2; usage ;;
    *)
      [ -z "$folder" ] || usage
      folder=$argument
      ;;
  esac
done
if [ -n "$folder" ]; then
  if [ ! -d "$folder" ] || [ ! -r "$folder" ] || [ ! -x "$folder" ]; then
    echo "$0: not a readable folder: $folder" >&2
    exit 2
  fi
  folder=$(realpath "$folder")
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root (it makes network namespaces)" >&2
  exit 1
fi

# One demo at a time: the lock is held by this process (and the Python
# program it becomes) until it ends.
lock=${ORVANE_DEMO_LOCK:-/run/orvane-demo.lock}
exec 9<>"$lock"
if ! flock -n 9; then
  echo "$0: a demo is already running (pid $(head -n 1 "$lock" 2>/dev/null || echo "?")); stop it with Ctrl-C first" >&2
  exit 1
fi
echo $$ >"$lock"

# The demo's folder: settings, databases, logs and run-time folders of
# every program it runs, the build's included (Qt programs run during the
# build want a run-time folder, and without XDG_RUNTIME_DIR make one in
# TMPDIR). Removed if this script ends before the demo program runs.
home=$(mktemp -d -t orvane-demo-XXXXXXXX)
trap 'rm -rf -- "$home" ${generated:+"$generated"}' EXIT
mkdir -m 700 -p "$home/build/run"

build=${ORVANE_BUILD_DIR:-build}
if [ "${ORVANE_DEMO_BUILD:-1}" != 0 ]; then
  ./scripts/install-deps.sh demo
  # A folder whose first configure was stopped is configured again.
  if ! build_folder_generated "$build"; then
    echo "demo: first build of Orvane and OrvaneSource into $build/: this takes long (25 minutes was seen on six busy cores); Ctrl-C stops it"
    run_step --quiet env XDG_RUNTIME_DIR="$home/build/run" ./scripts/configure.sh "$build"
  else
    echo "demo: bringing $build/ up to date"
  fi
  run_step env XDG_RUNTIME_DIR="$home/build/run" \
    cmake --build "$build" -j "$(nproc)" --target Orvane OrvaneSource
fi
bin=$(realpath "$build/bin")
for program in Orvane OrvaneSource; do
  [ -x "$bin/$program" ] || { echo "$0: $bin/$program is missing" >&2; exit 1; }
done

if [ -z "$folder" ]; then
  # Under TMPDIR (else /tmp); the demo removes it when it stops, and this
  # script does if it ends before the demo starts.
  generated=$(mktemp -d -t orvane-demo-music-XXXXXX)
  echo "demo: generating a small music folder in $generated"
  # Both signals blocked until the generator's handlers are in place: one
  # that comes as it starts waits for them; it then ends its encoders and
  # dies of it. It exits 0 only with every file made.
  if ! run_step --quiet env --block-signal=INT --block-signal=TERM \
      /usr/bin/python3 scripts/demo_music.py "$generated"; then
    rm -rf -- "$generated"
    echo "$0: the music could not be generated; removed $generated" >&2
    exit 1
  fi
  folder=$generated
  options+=(--generated)
fi
# The same for the demo program: a signal that comes as it starts is held
# until it can stop the demo, which then says "stopped" itself. From here
# the demo's folder and the generated music are the demo program's.
trap - EXIT
exec env --block-signal=INT --block-signal=TERM \
  /usr/bin/python3 scripts/demo.py "${options[@]}" --home="$home" "$bin" "$folder"
