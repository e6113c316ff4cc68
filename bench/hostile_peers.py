#!/usr/bin/env python3
"""Hostile peers against our JSON-RPC and HTTP servers (bench_hostile_target,
a Release build of the hostile-peer test's program) and the same HTTP attacks
against nginx, in the same run, on 127.0.0.1.

Per attack it prints the good client's worst answer time (several good
requests while the attack holds and once it is gone; goal: under 1 s) and
the server's peak resident memory (ours: the process; nginx: master and
worker together), then one RATIO line per HTTP attack: nginx's worst answer
time over ours (higher is better). The attacks are those of
tests/upnp/hostile_peers.py, with its bounds; the descriptor rows run both
servers under 1,024 descriptors.

Usage: bench/hostile_peers.py [BENCH_HOSTILE_TARGET]
Builds build-bench/bench/bench_hostile_target (Release) unless given one.
Needs nginx and python3 (Debian: apt-get install nginx-light python3).
"""
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "upnp"))
import hostile_peers as hp  # noqa: E402

GOOD_ROUNDS = 5


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tree_rss_mib(pid):
    total = hp.rss_mib(pid)
    try:
        children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
    except OSError:
        children = []
    for child in children:
        try:
            total += hp.rss_mib(int(child))
        except OSError:
            pass
    return total


class Nginx:
    """nginx serving "ok" at /ok, one worker (as our server answers on one
    thread), optionally under a descriptor limit."""

    def __init__(self, folder, nofile=None):
        os.makedirs(os.path.join(folder, "www"))
        with open(os.path.join(folder, "www", "ok"), "w") as f:
            f.write("ok")
        self.http = free_port()
        self.rpc = None
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write("""daemon off; user root; worker_processes 1; pid %(d)s/nginx.pid;
error_log %(d)s/error.log;
events { worker_connections 4096; }
http { access_log off; keepalive_timeout 30s;
  client_body_temp_path %(d)s/body; proxy_temp_path %(d)s/proxy;
  fastcgi_temp_path %(d)s/fastcgi; uwsgi_temp_path %(d)s/uwsgi; scgi_temp_path %(d)s/scgi;
  server { listen 127.0.0.1:%(p)d; root %(d)s/www; } }
""" % {"d": folder, "p": self.http})
        cmd = ["nginx", "-c", conf, "-p", folder + "/"]
        if nofile:
            cmd = ["prlimit", "--nofile=%d" % nofile] + cmd
        self.proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                hp.good_http(self.http)
                return
            except (OSError, RuntimeError):
                time.sleep(0.1)
        raise RuntimeError("nginx did not start")

    def rss(self):
        return tree_rss_mib(self.proc.pid)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def measure(server, attack, kinds):
    _, peak, worst, failed = hp.under_attack(server, attack, kinds, rounds=GOOD_ROUNDS)
    # A good client that got no answer counts as one that waited the limit.
    if failed:
        worst = max(worst, hp.GOOD_CLIENT_LIMIT)
    return worst, peak, failed


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else ""
    if not target:
        build = os.path.join(ROOT, "build-bench")
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DORVANE_TESTS=OFF", "-DORVANE_BENCH=ON"],
                              stdout=subprocess.DEVNULL)
        subprocess.check_call(["cmake", "--build", build, "-j4", "--target",
                               "bench_hostile_target"], stdout=subprocess.DEVNULL)
        target = os.path.join(build, "bench", "bench_hostile_target")
    if not shutil.which("nginx") or not shutil.which("prlimit"):
        sys.exit("needs nginx and prlimit")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))

    ratios = []
    print("%-24s %14s %14s %14s %14s" % ("attack", "ours worst ms", "ours peak MiB",
                                         "nginx worst ms", "nginx peak MiB"))
    with tempfile.TemporaryDirectory() as folder:
        for sub in ("limited", "free"):
            os.makedirs(os.path.join(folder, sub))
        ours = {"limited": hp.Target(target, os.path.join(folder, "limited"), nofile=1024),
                "free": hp.Target(target, os.path.join(folder, "free"))}
        nginx = {"limited": Nginx(os.path.join(folder, "nginx-limited"), nofile=1024),
                 "free": Nginx(os.path.join(folder, "nginx-free"))}
        try:
            for server in ours.values():
                hp.warm_up(server)
            for name, kind, attack, kinds, _ in hp.ATTACKS:
                worst, peak, failed = measure(ours[kind], attack, kinds)
                ref = "-"
                ref_peak = "-"
                if kinds == ("http",):
                    ref_worst, ref_peak_mib, ref_failed = measure(nginx[kind], attack, kinds)
                    ref = "%d" % (ref_worst * 1000)
                    ref_peak = "%.1f" % ref_peak_mib
                    ratios.append((name, ref_worst / max(worst, 1e-3)))
                    if ref_failed:
                        ref += " (%s)" % ref_failed[0]
                note = " (%s)" % failed[0] if failed else ""
                print("%-24s %14d %14.1f %14s %14s%s" % (name, worst * 1000, peak, ref, ref_peak,
                                                         note), flush=True)
        finally:
            for server in list(ours.values()) + list(nginx.values()):
                server.stop()
    for name, value in ratios:
        print("RATIO hostile_%s_worst_answer %.3f" % (name.replace("-", "_"), value))


if __name__ == "__main__":
    main()
