# Sourced by the benches that set a server of ours beside nginx on
# 127.0.0.1. Call make_work first: it makes $work (nginx serves $work/files)
# and, on exit, kills the processes whose ids the bench puts in $ours_pid,
# $master_pid and $nginx_pids, then removes $work.

need_tools() { # tool...
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
  done
}

# The server program to measure: the one the variable names, or the target
# built in build-bench/ (Release, no sanitizers).
bench_program() { # variable target
  if [ -n "${!1:-}" ]; then
    echo "${!1}"
    return
  fi
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
  cmake --build build-bench -j 4 --target "$2" >/dev/null
  echo "build-bench/bench/$2"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start_nginx() { # name workers port
  local dir="$work/nginx-$1"
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
user root;
worker_processes $2;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 30s;
  keepalive_requests 1000000;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen 127.0.0.1:$3;
    root $work/files;
  }
}
CONF
  nginx -c "$dir/nginx.conf" -p "$dir/" &
  nginx_pids="$nginx_pids $!"
}

# nginx twice: with a worker process per core (its usual set-up) on
# $nginx_port, and with one worker, the like of HTTPServer, which hands
# every request to its one server thread, on $nginx1_port.
start_nginx_pair() {
  nginx_port=$(free_port)
  nginx1_port=$(free_port)
  start_nginx all auto "$nginx_port"
  start_nginx one 1 "$nginx1_port"
}

# Best of three curl runs, bytes per second -> MB/s.
large_rate() {
  local best=0 rate
  for _ in 1 2 3; do
    rate=$(curl -s -g -o /dev/null -w '%{speed_download}' "$1")
    best=$(python3 -c "print(max($best, $rate))")
  done
  python3 -c "print(round($best / 1e6, 1))"
}

ratio() { python3 -c "print(round($1 / $2, 3))"; }

make_work() {
  work=$(mktemp -d)
  ours_pid=
  master_pid=
  nginx_pids=
  trap cleanup_work EXIT
}

cleanup_work() {
  for pid in $ours_pid $master_pid $nginx_pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
