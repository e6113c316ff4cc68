#!/usr/bin/env python3
"""Hostile peers against the JSON-RPC and HTTP servers of one program
(hostile_target), on 127.0.0.1 only, each attack bounded in count and time.

For every attack (one row of ATTACKS): while it runs and after it, a
well-behaved client must be answered within GOOD_CLIENT_LIMIT seconds, the
server's resident memory must stay within the attack's bound above where it
started, and come back within AFTER_SLACK_MIB once the attackers have gone.
The descriptor attacks run against a target limited to 1,024 descriptors.

Usage: hostile_peers.py <hostile_target> [--rows name,name]
Prints one line per attack: ROW <name> <worst good answer ms> <peak growth
MiB> <growth after MiB> OK|FAIL <why>. Exit status 0 when every row is OK.
"""
import json
import os
import resource
import socket
import subprocess
import sys
import tempfile
import threading
import time

GOOD_CLIENT_LIMIT = 10.0
AFTER_SLACK_MIB = 32
SEP = b"\n\n\n"
MIB = 1024 * 1024

SETTINGS = """[network]
rpc-max-receive-buffer=%d
rpc-max-send-queue=%d
rpc-max-total-receive=%d

[http-server]
max-total-body=%d
""" % (16 * MIB, 4 * MIB, 32 * MIB, 32 * MIB)


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class Target:
    def __init__(self, binary, folder, nofile=None):
        ini = os.path.join(folder, "settings.ini")
        with open(ini, "w") as f:
            f.write(SETTINGS)
        env = dict(os.environ)
        # Freed memory goes back to the system soon, so resident memory
        # shows what the server holds rather than the sanitizer's quarantine.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=4"
                               ":allocator_release_to_os_interval_ms=100:detect_leaks=0")
        # Out of descriptors, the dynamic-type check of the undefined-behaviour
        # sanitizer can't look at memory and reports every object: not fatal.
        env["UBSAN_OPTIONS"] = "halt_on_error=0:print_stacktrace=0"
        env["XDG_CONFIG_HOME"] = env["XDG_DATA_HOME"] = env["XDG_CACHE_HOME"] = folder
        env["HOME"] = folder
        cmd = [binary, ini]
        if nofile:
            cmd = ["prlimit", "--nofile=%d" % nofile] + cmd + ["--keep-limit"]
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env)
        line = self.proc.stdout.readline().split()
        if len(line) != 3 or line[0] != b"ports":
            raise RuntimeError("target did not start: %r" % line)
        self.rpc, self.http = int(line[1]), int(line[2])

    def rss(self):
        return rss_mib(self.proc.pid)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def connect(port, timeout=5.0):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.settimeout(timeout)
    return s


def good_rpc(port):
    start = time.monotonic()
    s = connect(port, GOOD_CLIENT_LIMIT)
    s.sendall(b'{"id": 1, "method": "add", "params": [2, 3]}' + SEP)
    buf = b""
    while SEP not in buf:
        data = s.recv(65536)
        if not data:
            raise RuntimeError("closed without an answer")
        buf += data
    s.close()
    if json.loads(buf.split(SEP)[0]).get("result") != 5:
        raise RuntimeError("wrong answer %r" % buf)
    return time.monotonic() - start


def good_http(port):
    start = time.monotonic()
    s = connect(port, GOOD_CLIENT_LIMIT)
    s.sendall(b"GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    buf = b""
    while True:
        data = s.recv(65536)
        if not data:
            break
        buf += data
    s.close()
    if not buf.startswith(b"HTTP/1.1 200") or not buf.endswith(b"ok"):
        raise RuntimeError("wrong answer %r" % buf[:80])
    return time.monotonic() - start


def open_many(port, count, first_bytes=b""):
    """Connections that the kernel takes (the server may not accept them)."""
    socks = []
    failures = 0
    for _ in range(count):
        s = socket.socket()
        try:
            s.settimeout(0.5)
            s.connect(("127.0.0.1", port))
            if first_bytes:
                s.sendall(first_bytes)
            socks.append(s)
        except OSError:
            s.close()
            # The backlog is full: the server takes no more for now.
            failures += 1
            if failures >= 10:
                break
    return socks


def close_all(socks):
    for s in socks:
        try:
            s.close()
        except OSError:
            pass


# --- attacks: each returns a function that undoes it (closes its peers)

def fd_exhaustion(port):
    def attack(target):
        socks = open_many(port, 1100)
        time.sleep(1.0)
        close_all(socks)
        return lambda: None
    return attack


def idle_and_slowloris(target):
    idle = open_many(target.http, 1000)
    slow = open_many(target.http, 100, b"GET /ok HTTP/1.1\r\nHost: x\r\nX-Slow: ")
    return lambda: close_all(idle + slow)


def rpc_never_reads(target):
    s = connect(target.rpc)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    text = "x" * 65536
    request = (json.dumps({"id": 1, "method": "echo", "params": [text]}).encode() + SEP)
    deadline = time.monotonic() + 20
    try:
        # About 128 MiB of answers, none of them read.
        for _ in range(2048):
            if time.monotonic() > deadline:
                break
            s.sendall(request)
    except OSError:
        pass  # disconnected by the server: what it should do
    return lambda: s.close()


def rpc_receive_buffers(target):
    socks = []
    chunk = b"x" * MIB
    deadline = time.monotonic() + 30
    for _ in range(8):
        s = connect(target.rpc)
        socks.append(s)
        try:
            for _ in range(12):
                if time.monotonic() > deadline:
                    break
                s.sendall(chunk)
        except OSError:
            pass
    return lambda: close_all(socks)


def http_bodies(path):
    return lambda target: send_bodies(target, path)


def send_bodies(target, path):
    socks = []
    chunk = b"x" * MIB
    deadline = time.monotonic() + 30
    for _ in range(32):
        try:
            s = connect(target.http)
            socks.append(s)
            s.sendall(b"POST " + path + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 16000000\r\n\r\n")
            for _ in range(16):
                if time.monotonic() > deadline:
                    break
                s.sendall(chunk)
        except OSError:
            pass  # answered and closed before the body was in
    return lambda: close_all(socks)


# name, target kind ("limited" runs under 1,024 descriptors), attack,
# good clients, peak growth allowed (MiB)
ATTACKS = [
    ("rpc-descriptors", "limited", lambda t: fd_exhaustion(t.rpc)(t), ("rpc",), 64),
    ("http-descriptors", "limited", lambda t: fd_exhaustion(t.http)(t), ("http",), 64),
    ("http-idle-slowloris", "free", idle_and_slowloris, ("http",), 96),
    ("rpc-never-reads", "free", rpc_never_reads, ("rpc",), 64),
    ("rpc-receive-buffers", "free", rpc_receive_buffers, ("rpc",), 96),
    ("http-unaccepted-bodies", "free", http_bodies(b"/nothing"), ("http",), 64),
    # Bodies a provider takes: held against the server's total (32 MiB here).
    ("http-accepted-bodies", "free", http_bodies(b"/ok"), ("http",), 96),
]


def good(target, kinds):
    worst = 0.0
    for kind in kinds:
        worst = max(worst, good_rpc(target.rpc) if kind == "rpc" else good_http(target.http))
    return worst


def warm_up(target):
    # The HTTP server keeps its pool threads: grow the pool to its cap first
    # so that its threads do not count as memory held for attackers.
    socks = open_many(target.http, 300)
    time.sleep(1.0)
    close_all(socks)
    for _ in range(50):
        good(target, ("rpc", "http"))
    time.sleep(1.0)


def under_attack(target, attack, kinds, rounds=1):
    """Runs the attack on the target (anything with rss()) with `rounds`
    good clients while it holds and one once it is gone. Returns the target's
    memory at the start and at its peak (MiB), the good client's worst answer
    time and what went wrong ("during: ..." or "after: ...")."""
    base = target.rss()
    peak = [base]
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            try:
                peak[0] = max(peak[0], target.rss())
            except OSError:
                return
            time.sleep(0.05)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    worst = 0.0
    why = []
    try:
        undo = attack(target)
        for _ in range(rounds):
            try:
                worst = max(worst, good(target, kinds))
            except (OSError, RuntimeError) as e:
                why.append("during: %s" % e)
        undo()
        time.sleep(0.5)
        try:
            worst = max(worst, good(target, kinds))
        except (OSError, RuntimeError) as e:
            why.append("after: %s" % e)
    finally:
        stop.set()
        sampler.join()
    return base, peak[0], worst, why


def run_row(row, targets):
    name, kind, attack, kinds, peak_allowed = row
    target = targets[kind]
    base, peak, worst, why = under_attack(target, attack, kinds)
    after = target.rss() - base
    deadline = time.monotonic() + 10
    while after > AFTER_SLACK_MIB and time.monotonic() < deadline:
        time.sleep(0.2)
        after = target.rss() - base
    growth = peak - base
    if not target.alive():
        why.append("server died")
    if worst > GOOD_CLIENT_LIMIT:
        why.append("good client waited %.1f s" % worst)
    if growth > peak_allowed:
        why.append("peak growth %.0f MiB over %d" % (growth, peak_allowed))
    if after > AFTER_SLACK_MIB:
        why.append("still %.0f MiB above the start" % after)
    print("ROW %s %d %.1f %.1f %s %s" % (name, worst * 1000, growth, after,
                                         "FAIL" if why else "OK", "; ".join(why)), flush=True)
    return not why


def main():
    binary = sys.argv[1]
    rows = ATTACKS
    if "--rows" in sys.argv:
        wanted = sys.argv[sys.argv.index("--rows") + 1].split(",")
        rows = [r for r in ATTACKS if r[0] in wanted]
    # The attackers need more descriptors than the limited target has.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "limited"))
        os.makedirs(os.path.join(folder, "free"))
        targets = {"limited": Target(binary, os.path.join(folder, "limited"), nofile=1024),
                   "free": Target(binary, os.path.join(folder, "free"))}
        try:
            for target in targets.values():
                warm_up(target)
            for row in rows:
                ok = run_row(row, targets) and ok
        finally:
            for target in targets.values():
                target.stop()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
