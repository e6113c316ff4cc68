#!/usr/bin/env bash
# The firmware update manager's file server (UpdateProvider on the
# manager's HTTPServer) against nginx on 127.0.0.1, both serving the same
# 100 MB rootfs in the same run: 1, 4 and 10 curl clients fetching it at
# once (aggregate MB/s), while a 4000 ms main-thread timer of ours reports
# how late it fires.
# Needs: curl, nginx, python3 (Debian: apt-get install curl nginx-light).
# Builds bench_firmware_serve in build-bench/ (Release, no sanitizers)
# unless BENCH_FIRMWARE names a built one.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/nginx_common.sh
need_tools curl nginx python3
server=$(bench_program BENCH_FIRMWARE bench_firmware_serve)

make_work

mkdir -p "$work/files/R" "$work/ours"
head -c $((100 * 1000 * 1000)) /dev/urandom >"$work/files/R/rootfs"
head -c $((3 * 1000 * 1000)) /dev/urandom >"$work/files/R/kernel"
chmod -R a+rX "$work"

nginx_port=$(free_port)
start_nginx all auto "$nginx_port"

QT_LOGGING_RULES="*.debug=false" "$server" "$work/ours" "$work/files/R/kernel" \
  "$work/files/R/rootfs" >"$work/ours.port" 2>"$work/ours.log" &
ours_pid=$!

for _ in $(seq 200); do
  [ -s "$work/ours.port" ] && curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/R/kernel" && break
  sleep 0.1
done
ours_port=$(head -n1 "$work/ours.port")
# Both servers read the file from the page cache.
find "$work/files/R" "$work/ours" -type f -name 'rootfs*' -exec cat {} + >/dev/null

# n clients at once; aggregate MB/s over the time until the last one ends.
clients_rate() { # url n
  python3 - "$1" "$2" <<'PY'
import subprocess, sys, time
url, n = sys.argv[1], int(sys.argv[2])
start = time.monotonic()
procs = [subprocess.Popen(["curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-w",
                           "%{size_download}", url], stdout=subprocess.PIPE) for _ in range(n)]
total = sum(int(p.communicate()[0] or 0) for p in procs)
elapsed = time.monotonic() - start
if total != n * 100 * 1000 * 1000:
    sys.exit("short download: %d bytes" % total)
print(round(total / elapsed / 1e6, 1))
PY
}

# Best of three, in turns, so a busy moment of the machine hits both.
best_rate() { # url n
  local best=0 rate
  for _ in 1 2 3; do
    rate=$(clients_rate "$1" "$2")
    best=$(python3 -c "print(max($best, $rate))")
  done
  echo "$best"
}

printf '%-32s %12s %12s\n' "100 MB rootfs, aggregate MB/s" "ours" "nginx"
for n in 1 4 10; do
  nginx_rate=$(best_rate "http://127.0.0.1:$nginx_port/R/rootfs" "$n")
  ours_rate=$(best_rate "http://127.0.0.1:$ours_port/R/rootfs" "$n")
  printf '%-32s %12s %12s\n' "$n client(s)" "$ours_rate" "$nginx_rate"
done
late=$(awk '/^late / { if ($2 > max) max = $2 } END { print max + 0 }' "$work/ours.log")
ticks=$(grep -c '^late ' "$work/ours.log" || true)
echo "4000 ms main-thread timer: $ticks ticks, latest by $late ms"
echo "RATIO firmware_serve_vs_nginx $(ratio "$ours_rate" "$nginx_rate")"
