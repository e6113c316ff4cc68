#!/usr/bin/env bash
# HTTPServer against nginx on 127.0.0.1, both serving the same folder in the
# same run: a 1 GiB file fetched with curl (MB/s) and a 4 KiB file with
# wrk -c64 over keep-alive connections (requests/s).
# Needs: curl, wrk, nginx (Debian: apt-get install curl wrk nginx-light).
# Builds bench_http_server in build-bench/ (Release, no sanitizers) unless
# BENCH_SERVER names a built one.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/nginx_common.sh
need_tools curl wrk nginx python3
server=$(bench_program BENCH_SERVER bench_http_server)

make_work

mkdir -p "$work/files"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/files/large.bin"
head -c 4096 /dev/urandom >"$work/files/small.bin"
chmod -R a+rX "$work"
# Both servers read the large file from the page cache.
cat "$work/files/large.bin" >/dev/null

start_nginx_pair

QT_LOGGING_RULES="*.debug=false" "$server" "$work/files" >"$work/ours.port" &
ours_pid=$!

for _ in $(seq 100); do
  [ -s "$work/ours.port" ] && curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/small.bin" \
    && curl -sf -o /dev/null "http://127.0.0.1:$nginx1_port/small.bin" && break
  sleep 0.1
done
ours_port=$(head -n1 "$work/ours.port")

small_rate() {
  wrk -t 4 -c 64 -d 5s "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

# One after another, so a busy moment of the machine hits all of them.
nginx_large=$(large_rate "http://127.0.0.1:$nginx_port/large.bin")
ours_large=$(large_rate "http://127.0.0.1:$ours_port/large.bin")
nginx_small=$(small_rate "http://127.0.0.1:$nginx_port/small.bin")
ours_small=$(small_rate "http://127.0.0.1:$ours_port/small.bin")
nginx1_small=$(small_rate "http://127.0.0.1:$nginx1_port/small.bin")

printf '%-34s %12s %12s %12s\n' "" "HTTPServer" "nginx" "nginx 1 wkr"
printf '%-34s %12s %12s %12s\n' "1 GiB file, curl (MB/s)" "$ours_large" "$nginx_large" "-"
printf '%-34s %12s %12s %12s\n' "4 KiB file, wrk -c64 (requests/s)" "$ours_small" "$nginx_small" \
  "$nginx1_small"
echo "RATIO http_large_file_mbps $(ratio "$ours_large" "$nginx_large")"
echo "RATIO http_small_file_rps $(ratio "$ours_small" "$nginx_small")"
echo "RATIO http_small_file_rps_vs_one_worker $(ratio "$ours_small" "$nginx1_small")"
