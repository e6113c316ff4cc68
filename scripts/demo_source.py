#!/usr/bin/env python3
"""Runs the desktop source on a folder of music, inside a throw-away test
network (run as root; see scripts/demo-source.sh).

The player stand-in (tests/fixtures/pellor.py) is the master on host h2,
OrvaneSource runs on host h1 with its settings and libraries in a temporary
folder. The folder is added as a client would add it; import and sync
progress are shown as they go; then a track URL and a thumbnail URL are
fetched from h2 as a player would. Runs until Ctrl-C, then stops what it
started (by pid) and removes the network.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "network"))
from testnet import TestNetwork  # noqa: E402

SOURCE_IP = "10.213.1.1"
# An idle source that has imported nothing may not have started its first
# scan yet: only after this long is an empty folder taken as imported.
EMPTY_FOLDER_SECONDS = 20
# How long after the folder is added the master may take to hear of the
# tracks the source imported.
MASTER_SECONDS = 60
SEPARATOR = b"\n\n\n"


def log(text):
    print(text, flush=True)


def read_port(config):
    try:
        with open(config) as f:
            for line in f:
                if line.startswith("rpc-port="):
                    return int(line.split("=", 1)[1])
    except OSError:
        pass
    return 0


class Client:
    """One JSON-RPC connection to the source, from inside its host, kept for
    every call: a connection per call would have the source log each
    disconnect, twice a second while progress is polled."""

    def __init__(self, net, port, host="h1"):
        self.net = net
        self.port = port
        self.host = host
        self.peer = None
        self.error = ""  # why the last call has no answer

    def connect(self):
        self.peer = self.net.popen(self.host, [sys.executable,
                                          os.path.join(ROOT, "tests/source/server/source_peer.py"),
                                          "rpc", "127.0.0.1", str(self.port)],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL,
                                   # Ctrl-C stops the demo, not a call half made.
                                   start_new_session=True)

    def call(self, method, params):
        if self.peer is None or self.peer.poll() is not None:
            self.connect()
        try:
            self.peer.stdin.write((json.dumps([method, params]) + "\n").encode())
            self.peer.stdin.flush()
            line = self.peer.stdout.readline().decode().strip()
        except OSError as error:
            line = ""
            self.error = str(error)
        answer = json.loads(line) if line else {"closed": True}
        if answer.get("timeout") or answer.get("closed"):
            # A timed-out or closed link is not used again.
            self.error = "timed out" if answer.get("timeout") else "connection closed"
            self.close()
            return None
        self.error = json.dumps(answer["error"]) if answer.get("error") else ""
        return answer.get("result")

    def close(self):
        if self.peer is not None:
            if self.peer.poll() is None:
                self.peer.stdin.close()
                try:
                    self.peer.wait(10)
                except subprocess.TimeoutExpired:
                    os.kill(self.peer.pid, signal.SIGKILL)
                    self.peer.wait()
            self.peer = None


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: demo_source.py ORVANESOURCE MUSIC_FOLDER")
    program, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.path.isdir(folder):
        sys.exit("not a folder: %s" % folder)
    home = tempfile.mkdtemp(prefix="orvane-demo-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
               XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
               XDG_RUNTIME_DIR=home + "/run", TMPDIR=home)
    os.makedirs(home + "/run", mode=0o700)
    started = []
    client = None
    stop = {"now": False}
    signal.signal(signal.SIGINT, lambda *_: stop.update(now=True))
    signal.signal(signal.SIGTERM, lambda *_: stop.update(now=True))
    with TestNetwork({"h1": [0], "h2": [0]}) as net:
        try:
            master_events = open(home + "/master.log", "w")
            master = net.popen("h2", [sys.executable, os.path.join(ROOT, "tests/fixtures/pellor.py"),
                                      "--master", "--name", "Demo Master", "--quiet"],
                               stdin=subprocess.PIPE, stdout=master_events,
                               stderr=subprocess.DEVNULL, env=env)
            started.append(master)
            source_log = open(home + "/source.log", "w")
            source = net.popen("h1", [program], stdout=source_log, stderr=subprocess.STDOUT,
                               env=env)
            started.append(source)
            log("master stand-in on h2 (10.213.1.2), OrvaneSource on h1 (%s), pid %d"
                % (SOURCE_IP, source.pid))
            log("settings, libraries and logs in %s" % home)
            config = home + "/config/orvane/Source.conf"
            port = 0
            deadline = time.time() + 120
            while not port and time.time() < deadline and not stop["now"]:
                if source.poll() is not None:
                    sys.exit("OrvaneSource ended (%d); see %s/source.log" % (source.returncode, home))
                port = read_port(config)
                time.sleep(0.5)
            if not port:
                sys.exit("OrvaneSource did not start; see %s/source.log" % home)
            client = Client(net, port)
            uuid = ""
            while not uuid and time.time() < deadline and not stop["now"]:
                uuid = client.call("addSource", [{"type": "musicfolder", "name": "Demo",
                                                  "path": folder,
                                                  "properties": {"filter-hidef": True}}]) or ""
                if not uuid:
                    time.sleep(1)  # not following the master yet
            if not uuid:
                sys.exit("the source never took the folder; see %s/source.log" % home)
            log("added %s as library %s" % (folder, uuid))
            last = None
            shown = False
            busy = False
            added = time.time()
            while not stop["now"]:
                status = client.call("sourceSyncStatus", [uuid])
                if status != last:
                    # No answer: the source is busy or going.
                    if status is None:
                        if not stop["now"]:
                            log("status: no answer %s" % client.error)
                    else:
                        state = {0: "idle", 1: "importing", 2: "syncing"}.get(status[0], status[0])
                        log("status %s: %s" % (state, status))
                    last = status
                busy = busy or (status is not None and status[0] != 0)
                if status == [0, -1, -1] and not shown:
                    # Idle after the first scan (which comes 2 s after
                    # adding): seen busy, or holding tracks (a small folder
                    # is scanned and sent between two polls), or idle so
                    # long that the folder must hold none.
                    report = client.call("sourceImportReport", [uuid])
                    tracks = int(report.get("tracks", 0)) if isinstance(report, dict) else 0
                    if busy or tracks > 0 or time.time() - added > EMPTY_FOLDER_SECONDS:
                        shown = show_urls(net, home, client, report or {},
                                          time.time() - added > MASTER_SECONDS)
                time.sleep(0.5)
        finally:
            if client is not None:
                client.close()
            for process in reversed(started):
                if process.poll() is None:
                    os.kill(process.pid, signal.SIGTERM)
                    try:
                        process.wait(30)
                    except subprocess.TimeoutExpired:
                        os.kill(process.pid, signal.SIGKILL)
                        process.wait()
    log("stopped; the network is gone (files remain in %s)" % home)


def show_urls(net, home, client, report, late):
    """Says what was imported and fetches a track and its thumbnail as a
    player would; False while the master has yet to hear of the tracks
    the source holds (until late)."""
    track = None
    with open(home + "/master.log") as f:
        for line in f:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "rpc" and event.get("method") == "sourceResyncTrack":
                candidate = event["params"][1]
                if track is None or ("image_id" in candidate and "image_id" not in track):
                    track = candidate
    if track is None and report.get("tracks", 0) > 0 and not late:
        return False
    if track is None:
        log("no track reached the master (is the folder empty?)")
        return True
    log("%d tracks, %d files left out" % (report.get("tracks", 0), len(report.get("filtered", []))))
    url = track["url"].split("//", 1)[1].split("/", 1)[1]
    url = "http://%s:50003/%s" % (SOURCE_IP, url)
    fetch(net, "track", url)
    if "image_id" in track:
        fetch(net, "thumbnail", "http://%s:50003/thumbs256/%s" % (SOURCE_IP, track["image_id"]))
    else:
        log("the track has no artwork")
    log("running; Ctrl-C stops")
    return True


def fetch(net, what, url):
    log("%s: %s" % (what, url))
    log("  fetch it with: ip netns exec %s curl -g -r 0- -o out '%s'" % (net.netns("h2"), url))
    done = net.run("h2", ["curl", "-g", "-s", "-r", "0-", "-o", "-", "-w", "\n%{http_code}", url],
                   stdout=subprocess.PIPE, timeout=60)
    body, _, code = done.stdout.rpartition(b"\n")
    text = "  status %s, %d bytes" % (code.decode(), len(body))
    if what == "thumbnail" and body:
        size = jpeg_size(body)
        if size:
            text += ", image %dx%d" % size
    log(text)


def jpeg_size(data):
    at = 2
    while at + 9 < len(data):
        if data[at] != 0xFF:
            return None
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return (int.from_bytes(data[at + 7:at + 9], "big"),
                    int.from_bytes(data[at + 5:at + 7], "big"))
        at += 2 + length
    return None


if __name__ == "__main__":
    main()
