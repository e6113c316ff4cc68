#!/usr/bin/env bash
# Renders every registered window, page and dialog of the client to a PNG.
#   scripts/screenshots.sh [OUTPUT-DIR [SCREEN-NAME...]]
# OUTPUT-DIR defaults to <build>/screenshots; ORVANE_BUILD_DIR picks the build
# folder (default build/); ORVANE_SCREENSHOTS_WIDTH=W draws every screen W
# pixels wide where it can be (one that cannot is drawn at the nearest width
# it allows, said on one line). The program runs under a private Xvfb, inside
# a network namespace of its own with loopback and a veth pair only, so
# nothing a screen builds can reach the network (the first-run wizard's
# screens start the players' stand-in there and walk to each page), and with
# its own empty home and settings. The first run builds the program (with
# the client's libraries when the build folder is new).
# The terminal shows only the script's own lines: where the screens and the
# log go, each screen drawn at another width than asked, the count written
# and the exit status; what the programs print (the build, Qt's debug and
# warning lines, the X server) goes to the log, OUTPUT-DIR.log.
# Ctrl-C, SIGTERM or SIGHUP (to this script alone, as a process manager or
# `kill` sends it) stops it at any moment: the build or the drawing ends,
# with all it started, and it says one line that starts "screenshots:
# stopped"; the screens written so far stay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/lib/steps.sh

# The configure, the build and the drawing run as steps (scripts/lib/
# steps.sh): a signal ends the one that runs, then this run's folder in
# TMPDIR goes.
work=
drawing=
# shellcheck disable=SC2317  # called by the traps on_stop sets
stop() {
  local said="screenshots: stopped"
  [ -z "$drawing" ] || said+="; $(written) screens written to $out/"
  [ -z "$work" ] || rm -rf -- "$work"
  echo "$said"
  exit "$1"
}
on_stop stop

./scripts/install-deps.sh demo

build=${ORVANE_BUILD_DIR:-build}
out=${1:-$build/screenshots}
shift || true
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Everything the programs print (the build, Qt's debug and warning lines,
# the X server) goes here; the terminal shows this script's own lines and
# the screen program's notes.
log=$out.log
: >"$log"
echo "screenshots: screens go to $out/; the programs' output to $log"

program=$(mkdir -p "$build" && cd "$build" && pwd)/tools/screenshots/orvane_screenshots
if [ -x "$program" ]; then
  echo "screenshots: bringing orvane_screenshots in $build/ up to date"
else
  echo "screenshots: building orvane_screenshots in $build/ (the first time the client's libraries too: several minutes)"
fi
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
# Qt programs run during the build want a run-time folder: this run's, not
# one they would make in TMPDIR and leave there.
mkdir -m 700 "$work/build-runtime"
# A folder whose first configure was stopped is configured again.
if ! run_step --log "$log" env XDG_RUNTIME_DIR="$work/build-runtime" ./scripts/configure.sh "$build" \
   || ! run_step --log "$log" env XDG_RUNTIME_DIR="$work/build-runtime" \
    cmake --build "$build" --target orvane_screenshots -j "$(nproc)"; then
  echo "screenshots: the build failed; see $log" >&2
  exit 1
fi

# Runs inside the namespace: loopback up, a private X server, the program.
cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
work=$1; program=$2; shift 2
ip link set lo up
# An interface that broadcasts, for the first-run wizard's walk on the
# players' stand-in; its broadcasts stay inside this namespace.
ip link add orvshots0 type veth peer name orvshots1
ip addr add 10.213.250.1/24 brd + dev orvshots0
ip link set orvshots1 up
ip link set orvshots0 up
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
       XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
read -r -t 30 display <"$work/display" || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
# No screen draws with OpenGL: without the GLX integration no GL driver is
# loaded (Mesa's keeps a buffer for the program's life, which a sanitized
# build reports as a leak at exit).
DISPLAY=:$display QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none "$program" "$@"
INSIDE
chmod +x "$work/inside.sh"

# The X platform brings libraries whose leaks at exit are not ours: the
# tests' suppressions apply to a sanitized build here too.
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
if [ "$(id -u)" -eq 0 ]; then
  inside=(unshare --net -- "$work/inside.sh")
else
  inside=(unshare --map-root-user --net -- "$work/inside.sh")
fi
# The program says on its error output, after "orvane_screenshots: ", what
# went otherwise (a screen drawn at another width than asked, one it could
# not write); only those lines and this script's own come to the terminal.
# The screens written are counted in the folder: the PNGs this run wrote
# (the program's own lines naming them share the log with everything else
# the programs print, and a line of one can be cut by a line of another).
written() {
  find "$out" -maxdepth 1 -type f -name '*.png' -newer "$work/started" | wc -l
}
touch "$work/started"
drawing=yes
status=0
# shellcheck disable=SC2016
run_step bash -c 'log=$1; shift
  "$@" 2>&1 | tee -a "$log" | grep --line-buffered -E "^(orvane_)?screenshots: "
  exit "${PIPESTATUS[0]}"' draw "$log" "${inside[@]}" "$work" "$program" "$out" "$@" || status=$?
written=$(written)
echo "screenshots: $written screens written to $out/"
if [ "$status" -eq 0 ]; then
  echo "screenshots: done (exit status 0)"
else
  echo "screenshots: failed (exit status $status); see $log" >&2
fi
exit "$status"
