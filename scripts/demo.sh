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
set -euo pipefail
cd "$(dirname "$0")/.."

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

build=${ORVANE_BUILD_DIR:-build}
if [ "${ORVANE_DEMO_BUILD:-1}" != 0 ]; then
  ./scripts/install-deps.sh
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "demo: first build of Orvane and OrvaneSource into $build/: this takes several minutes"
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVANE_TESTS=OFF >/dev/null
  else
    echo "demo: bringing $build/ up to date"
  fi
  cmake --build "$build" -j "$(nproc)" --target Orvane OrvaneSource
fi
bin=$(realpath "$build/bin")
for program in Orvane OrvaneSource; do
  [ -x "$bin/$program" ] || { echo "$0: $bin/$program is missing" >&2; exit 1; }
done

if [ -z "$folder" ]; then
  # Under TMPDIR (else /tmp); the demo removes it when it stops, and this
  # script does if it ends before the demo starts.
  folder=$(mktemp -d -t orvane-demo-music-XXXXXX)
  trap 'rm -rf -- "$folder"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  echo "demo: generating a small music folder in $folder"
  /usr/bin/python3 scripts/demo_music.py "$folder" >/dev/null
  options+=(--generated)
fi
exec /usr/bin/python3 scripts/demo.py "${options[@]}" "$bin" "$folder"
