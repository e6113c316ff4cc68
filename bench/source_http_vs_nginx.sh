#!/usr/bin/env bash
# The desktop source's track file and artwork providers (with the source
# manager, over a library whose rows name the files) behind HTTPServer on
# 127.0.0.1, beside nginx serving the same folder in the same run:
#  - a 1 GiB track fetched with curl (MB/s), against nginx;
#  - random 64 KiB ranges of it over keep-alive with wrk (requests/s),
#    against nginx with one worker;
#  - 1,000 stored 600x600 covers fetched in turn as "/thumbs256"
#    (thumbnails/s), against ImageMagick's mogrify scaling the same 1,000
#    in one process and one thread.
# Each comparison runs three times, the two sides in turn, and its RATIO is
# the median of the three.
# Needs: curl, wrk, nginx, python3, ImageMagick (Debian: apt-get install
# curl wrk nginx-light python3 imagemagick). Builds bench_source_http in
# build-bench/ (Release, no sanitizers) unless BENCH_SOURCE_SERVER names one.
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/nginx_common.sh
need_tools curl wrk nginx python3 convert mogrify
server=$(bench_program BENCH_SOURCE_SERVER bench_source_http)

make_work

mkdir -p "$work/files" "$work/covers" "$work/db" "$work/scaled"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$work/files/track.mp3"
chmod -R a+rX "$work"
cat "$work/files/track.mp3" >/dev/null
# 1,000 covers, ten pictures over again under their own names.
for i in $(seq 0 9); do
  convert -seed "$i" -size 600x600 "plasma:" "$work/covers/seed$i.jpg"
done
for i in $(seq -w 0 999); do
  cp "$work/covers/seed$((10#$i % 10)).jpg" "$work/covers/c$i.jpg"
done
rm "$work/covers"/seed*.jpg

start_nginx_pair

# The master stand-in, kept on its standard input until the end.
mkfifo "$work/master.in"
python3 tests/fixtures/pellor.py --silent --port 0 --rpc-host 127.0.0.1 --quiet --master \
  <"$work/master.in" >"$work/master.out" &
master_pid=$!
exec 9>"$work/master.in"
for _ in $(seq 100); do grep -q '"ready"' "$work/master.out" 2>/dev/null && break; sleep 0.1; done
read -r master_port master_uuid < <(python3 -c '
import json, sys
for line in open(sys.argv[1]):
    e = json.loads(line)
    if e.get("event") == "ready":
        print(e["rpc-port"], e["uuid"]); break' "$work/master.out")

QT_LOGGING_RULES="*.debug=false" "$server" "$work/db" "$master_port" "$master_uuid" \
  "$work/files/track.mp3" "$work/covers" >"$work/ours.out" 2>"$work/ours.err" &
ours_pid=$!
for _ in $(seq 6000); do
  [ -s "$work/ours.out" ] && break
  kill -0 "$ours_pid" 2>/dev/null || { cat "$work/ours.err" >&2; exit 1; }
  sleep 0.1
done
read -r ours_port source_uuid master_id first_image images <"$work/ours.out"
track="http://127.0.0.1:$ours_port/tracks/$source_uuid/1.mp3"

cat >"$work/ranges.lua" <<'LUA'
local size = 1024 * 1024 * 1024
local span = 64 * 1024
math.randomseed(os.time())
request = function()
  local first = math.random(0, size / span - 1) * span
  return wrk.format("GET", nil, { ["Range"] = "bytes=" .. first .. "-" .. (first + span - 1) })
end
LUA
range_rate() {
  wrk -t 2 -c 16 -d 5s -s "$work/ranges.lua" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

# Thumbnails in turn over one kept-alive connection, against mogrify on one
# thread scaling the same covers one after another.
thumbs_rate() {
  python3 - "$ours_port" "$master_id" "$work/db/image-ids.txt" <<'PY'
import http.client, sys, time
port, master = int(sys.argv[1]), int(sys.argv[2])
ids = [int(line) for line in open(sys.argv[3]) if line.strip()]
count = len(ids)
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
start = time.monotonic()
for image in ids:
    conn.request("GET", "/thumbs256/%d/%d" % (master, image))
    response = conn.getresponse()
    body = response.read()
    assert response.status == 200 and body[:2] == b"\xff\xd8", response.status
print(round(count / (time.monotonic() - start), 1))
PY
}
magick_rate() {
  local start end
  rm -f "$work/scaled"/*.jpg
  start=$(date +%s.%N)
  MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 mogrify -limit thread 1 -path "$work/scaled" \
    -resize 256x256 -format jpg "$work/covers"/*.jpg
  end=$(date +%s.%N)
  python3 -c "print(round(1000 / ($end - $start), 1))"
}

# Three rounds, each side measured in turn within a round, so that both see
# the same load; each ratio is the median of the three rounds' ratios.
median() { python3 -c "import statistics, sys; print(statistics.median(float(v) for v in sys.argv[1:]))" "$@"; }
rounds=3
large_ratios=() range_ratios=() thumbs_ratios=()
printf '%-6s %-44s %12s %12s %8s\n' "round" "" "ours" "reference" "ratio"
for round in $(seq "$rounds"); do
  nginx_large=$(large_rate "http://127.0.0.1:$nginx_port/track.mp3")
  ours_large=$(large_rate "$track")
  nginx1_ranges=$(range_rate "http://127.0.0.1:$nginx1_port/track.mp3")
  ours_ranges=$(range_rate "$track")
  ours_thumbs=$(thumbs_rate)
  magick_thumbs=$(magick_rate)
  large_ratios+=("$(ratio "$ours_large" "$nginx_large")")
  range_ratios+=("$(ratio "$ours_ranges" "$nginx1_ranges")")
  thumbs_ratios+=("$(ratio "$ours_thumbs" "$magick_thumbs")")
  printf '%-6s %-44s %12s %12s %8s\n' "$round" "1 GiB track, curl (MB/s; nginx)" "$ours_large" \
    "$nginx_large" "${large_ratios[-1]}"
  printf '%-6s %-44s %12s %12s %8s\n' "$round" "64 KiB ranges, wrk (req/s; nginx 1 worker)" \
    "$ours_ranges" "$nginx1_ranges" "${range_ratios[-1]}"
  printf '%-6s %-44s %12s %12s %8s\n' "$round" "thumbs256 (per s; mogrify, 1 thread)" \
    "$ours_thumbs" "$magick_thumbs" "${thumbs_ratios[-1]}"
done
echo "RATIO source_track_mbps $(median "${large_ratios[@]}")"
echo "RATIO source_range_rps $(median "${range_ratios[@]}")"
echo "RATIO source_thumbs_per_s $(median "${thumbs_ratios[@]}")"
