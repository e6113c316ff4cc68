#!/usr/bin/env python3
"""The whole system on a throw-away test network (run as root through
scripts/demo.sh, which checks the arguments and builds first).

  demo.py [--headless] [--audio] [--client=PROGRAM] [--generated] [--home=FOLDER]
          BIN_FOLDER MUSIC_FOLDER

Hosts (tests/network/testnet.py; nothing reaches this machine's network):
  source   OrvaneSource sharing MUSIC_FOLDER
  master   the player stand-in as master and room "Living Room": it keeps
           the music database, writes the tracks the source reports into
           it and plays what it is told (fetch by range requests, ffmpeg)
  kitchen  a second player stand-in, room "Kitchen"
  client   Orvane, on this machine's display when one is reachable (and not
           --headless), else under a private Xvfb; with --client, PROGRAM
           in its place, offscreen, told where the demo's files are
           (ORVANE_DEMO_HOME: the players' logs master.log and kitchen.log,
           the master's master.db; ORVANE_DEMO_FOLDER: the music folder).
           The demo ends when it does, with its status.
Every program keeps its settings and files in one temporary folder. Once
the client's replica holds the folder's tracks and the source is idle the
demo says "ready" and saves a screenshot of the window. Runs until Ctrl-C
(or SIGTERM), then stops what it started, by pid, and removes the network;
with --generated (scripts/demo.sh made MUSIC_FOLDER) it removes the music
folder too, and says so. With ORVANE_DEMO_STATE set, what a test needs to
look at (hosts, files, pids) is written there as JSON once ready.
"""
import argparse
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "network"))
from testnet import TestNetwork  # noqa: E402
from demo_source import Client, log, read_port  # noqa: E402
from demo_progress import Progress  # noqa: E402

HOSTS = ("source", "master", "kitchen", "client")
# A folder made by scripts/demo.sh: the only kind of folder the demo removes.
GENERATED_PREFIX = "orvane-demo-music-"
# An idle source that has imported nothing may not have started its first
# scan yet (it comes about 2 s after the folder is added): only after this
# long is an empty folder taken as imported.
EMPTY_FOLDER_SECONDS = 20
PELLOR = os.path.join(ROOT, "tests", "fixtures", "pellor.py")


class Demo:
    def __init__(self, options):
        self.options = options
        self.bin = os.path.abspath(options.bin)
        self.folder = os.path.abspath(options.folder)
        # scripts/demo.sh makes it before its build (the build's run-time
        # folder is there too).
        self.home = (os.path.abspath(options.home) if options.home
                     else tempfile.mkdtemp(prefix="orvane-demo-"))
        self.net = TestNetwork({host: [0] for host in HOSTS})
        self.started = []  # (name, process), stopped in reverse order
        self.stop = False
        self.read_so_far = {}  # log name -> bytes of it read so far
        self.client_connected = False
        self.expected = None  # tracks the source reported, once idle
        self.left_out = ""  # the words for the files it did not import
        self.progress = Progress(log)
        self.status = 0  # the demo's exit status

    # --- processes ----------------------------------------------------------

    def env(self, name, **extra):
        home = os.path.join(self.home, name)
        for sub in ("config", "data", "cache", "run"):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                   XDG_RUNTIME_DIR=home + "/run", TMPDIR=home)
        env.update(extra)
        return env

    def start(self, name, host, argv, env=None, stdin=None):
        output = open(os.path.join(self.home, name + ".log"), "w")
        process = self.net.popen(host, argv, stdin=stdin, stdout=output,
                                 stderr=subprocess.STDOUT, env=env or self.env(name),
                                 start_new_session=True)  # Ctrl-C reaches the demo alone
        self.started.append((name, process))
        return process

    def stop_all(self):
        for _name, process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.started = []

    def alive(self):
        for name, process in self.started:
            if name == "client" and process.poll() == 0:
                log("Orvane was closed; stopping")
                self.stop = True
            elif process.poll() is not None and name == "client" and self.options.client:
                with open(os.path.join(self.home, "client.log"), errors="replace") as output:
                    sys.stdout.write(output.read())
                log("%s ended with %s" % (self.options.client, process.returncode))
                self.status = 1
                self.stop = True
            elif process.poll() is not None:
                sys.exit("%s ended (%s); see %s/%s.log" % (name, process.returncode, self.home,
                                                           name))

    def wait(self, seconds):
        end = time.time() + seconds
        while not self.stop and time.time() < end:
            time.sleep(0.2)
        return not self.stop

    # --- the steps ----------------------------------------------------------

    def run(self):
        try:
            with self.net:
                try:
                    self.steps()
                finally:
                    self.stop_all()
        except Exception:  # noqa: B902
            # A Ctrl-C reaches the helpers that build the network too (they
            # run in the terminal's process group): one that ends of it is
            # no fault once the demo is stopping.
            if not self.stop:
                raise
        finally:
            # Whichever way the demo ends, a folder it generated goes.
            removed = self.remove_generated_folder()
            log("stopped; the network is gone%s (files remain in %s)" % (removed, self.home))

    def remove_generated_folder(self):
        """Removes the music folder scripts/demo.sh generated (never a
        folder the user gave); the words for the stop line."""
        if not self.options.generated:
            return ""
        if not os.path.basename(self.folder).startswith(GENERATED_PREFIX):
            log("not removing %s: not a folder the demo generated" % self.folder)
            return ""
        shutil.rmtree(self.folder, ignore_errors=True)
        if os.path.exists(self.folder):
            return "; could not remove the generated music in %s" % self.folder
        return "; removed the generated music in %s" % self.folder

    def steps(self):
        if self.stop:
            return
        addresses = {host: self.net.address(host, 0) for host in HOSTS}
        log("network up: source %(source)s, master and Living Room %(master)s, "
            "Kitchen %(kitchen)s, client %(client)s" % addresses)
        log("settings, databases and logs in %s" % self.home)
        database = os.path.join(self.home, "master.db")
        player = [sys.executable, PELLOR, "--quiet", "--play", "--library", database]
        if self.options.audio and sound_card():
            player += ["--output", "alsa"]
        elif self.options.audio:
            log("no sound card found (/proc/asound/cards): the players decode to nothing")
            self.options.audio = False
        self.start("master", "master", player + [
            "--master", "--name", "Living Room", "--database", database, "--sync-to-database"],
            stdin=subprocess.PIPE)
        self.start("kitchen", "kitchen", player + ["--name", "Kitchen"], stdin=subprocess.PIPE)
        source = self.start("source", "source", [os.path.join(self.bin, "OrvaneSource")])
        self.share_folder(source)
        if self.stop:
            return
        client = self.start_client()
        log("Orvane started on host client (pid %d) on display %s%s"
            % (client.pid, self.display, " (Xvfb)" if self.xvfb else ""))
        replica = self.wait_for_replica()
        if replica is None:
            return
        # Said the moment it holds; the screenshot comes after.
        log("")
        log("ready: the client's replica holds the folder's %d tracks%s."
            % (self.expected, self.left_out))
        if self.options.client:
            screenshot = None
        else:
            self.wait(3)  # the window shows the albums
            screenshot = self.screenshot()
            if screenshot:
                log("screenshot: %s" % screenshot)
        self.write_state(replica, screenshot)
        self.say_what_to_do()
        while not self.stop:
            self.alive()
            self.follow_players()
            time.sleep(0.5)

    def say_what_to_do(self):
        log("Now, in the Orvane window: pick a room (Living Room or Kitchen) in the")
        log("chooser or the Rooms menu, open Albums and play an album: the room's player")
        log("fetches the tracks from OrvaneSource and decodes them%s; the transport"
            % (" to this machine's sound output" if self.options.audio else ""))
        log("strip and the now-playing panel follow it. For both rooms at once, turn on")
        log('"Enable Party Mode" in Administrative tools (Ctrl+Shift+A): the chooser and')
        log('the Rooms menu then have "all".')
        log("Orvane also starts a desktop source of its own on host client, as on a")
        log('user\'s computer: a "Local Library" added under System > Music Libraries...')
        log("goes to that source, not to the demo's (host source).")
        if self.xvfb:
            log("The window is on the private X server %s, not on a screen here. From a"
                % self.display)
            log("shell on this machine: DISPLAY=%s import -window root shot.png takes a"
                % self.display)
            log("picture of it; a VNC server on that display (x11vnc -display %s -localhost)"
                % self.display)
            log("reached through an SSH tunnel shows it and lets mouse and keys drive it.")
        log("Ctrl-C stops everything.")

    def share_folder(self, source):
        config = os.path.join(self.home, "source", "config", "orvane", "Source.conf")
        port = 0
        deadline = time.time() + 120
        while not port and not self.stop:
            self.alive()
            if time.time() > deadline:
                sys.exit("OrvaneSource did not start; see %s/source.log" % self.home)
            port = read_port(config)
            time.sleep(0.3)
        if self.stop:
            return
        self.rpc = Client(self.net, port, "source")
        uuid = ""
        while not uuid and not self.stop:
            self.alive()
            if time.time() > deadline:
                sys.exit("OrvaneSource never took the folder; see %s/source.log" % self.home)
            uuid = self.rpc.call("addSource", [{"type": "musicfolder", "name": "Demo",
                                                "path": self.folder,
                                                "properties": {"filter-hidef": True}}]) or ""
            if not uuid:
                time.sleep(1)  # not following the master yet
        log("OrvaneSource (pid %d) shares %s" % (source.pid, self.folder))
        self.library = uuid

    def source_progress(self, shown):
        """Shows the source's progress, polled; sets self.expected once the
        source is idle after its scan."""
        status = self.rpc.call("sourceSyncStatus", [self.library])
        if not status:
            return
        # While importing the source knows how many tracks it has read
        # (the third figure) but not how many there will be; while
        # sending it gives what is left to send and the total.
        if status[0] == 1 and status[2] > 0:
            self.progress.count("imported", status[2],
                                "source importing: %d tracks so far" % status[2])
        elif status[0] == 2 and status[2] > 0:
            sent = status[2] - max(status[1], 0)
            self.progress.count("sent", sent,
                                "source sending to the master: %d of %d" % (sent, status[2]))
        if status[0] != 0:
            shown["busy"] = True
            return
        if self.expected is not None:
            return
        report = self.rpc.call("sourceImportReport", [self.library])
        if not isinstance(report, dict):
            return
        tracks = int(report.get("tracks", 0))
        # Idle after its scan: seen busy, or holding tracks (only a scan
        # brings them; a small folder is scanned and sent between two
        # polls), or idle so long that the folder must hold none.
        if (shown.get("busy") or tracks > 0
                or time.time() - shown["since"] > EMPTY_FOLDER_SECONDS):
            self.expected = tracks
            self.left_out = left_out(report)
            log("source idle: %d tracks imported%s" % (tracks, self.left_out))

    def start_client(self):
        settings = os.path.join(self.home, "client", "config", "Orvane")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "ZeduzezIridad.conf"), "w") as f:
            # No first-run wizard; no update checks (the test network has no
            # update feed, and its failure would cover the window).
            f.write("[desktop]\ndone-first-run=true\nauto-update-check=0\n")
        if self.options.client:
            self.display, self.xvfb = "none (offscreen)", False
            self.client_env = self.env("client", QT_QPA_PLATFORM="offscreen",
                                       ORVANE_DEMO_HOME=self.home, ORVANE_DEMO_FOLDER=self.folder)
            return self.start("client", "client", [os.path.abspath(self.options.client)],
                              env=self.client_env)
        extra = {"QT_QPA_PLATFORM": "xcb"}
        self.display = self.reachable_display()
        self.xvfb = self.display is None
        if self.xvfb:
            self.display = self.start_xvfb()
        else:
            auth = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
            if os.path.exists(auth):
                extra["XAUTHORITY"] = auth
        extra["DISPLAY"] = self.display
        self.client_env = self.env("client", **extra)
        return self.start("client", "client", [os.path.join(self.bin, "Orvane")],
                          env=self.client_env)

    def reachable_display(self):
        """The user's display when its socket is a file (the namespace
        cannot reach abstract or TCP sockets of the machine's network)."""
        display = os.environ.get("DISPLAY", "")
        match = re.match(r"^(unix)?:(\d+)(\.\d+)?$", display)
        if self.options.headless or not match:
            if display and not self.options.headless:
                log("display %s is not reachable from the test network: using Xvfb" % display)
            elif not self.options.headless:
                log("no display (DISPLAY is not set; with sudo, keep it with "
                    "sudo --preserve-env=DISPLAY,XAUTHORITY): the client runs under Xvfb")
            return None
        if not os.path.exists("/tmp/.X11-unix/X%s" % match.group(2)):
            return None
        return display

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        xvfb = self.net.popen("client", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                         "1280x860x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        self.started.append(("Xvfb", xvfb))
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        return ":" + number

    def count(self, path):
        if not path or not os.path.exists(path):
            return None
        try:
            with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=2) as db:
                return db.execute("SELECT count(*) FROM track WHERE streamed=-1").fetchone()[0]
        except sqlite3.Error:
            return None

    def replica_path(self):
        cache = os.path.join(self.home, "client", "cache")
        for folder, _dirs, files in os.walk(cache):
            if "database.db" in files:
                return os.path.join(folder, "database.db")
        return None

    def new_events(self, name):
        """The events a stand-in has printed since the last look."""
        with open(os.path.join(self.home, name + ".log"), "rb") as f:
            f.seek(self.read_so_far.get(name, 0))
            data = f.read()
        complete = data[:data.rfind(b"\n") + 1]
        self.read_so_far[name] = self.read_so_far.get(name, 0) + len(complete)
        events = []
        for line in complete.decode("utf-8", "replace").splitlines():
            try:
                events.append(json.loads(line))
            except ValueError:
                pass
        return events

    def read_master_events(self):
        for event in self.new_events("master"):
            self.show_player_event("Living Room", event)
            if (event.get("event") == "rpc-connected" and not self.client_connected
                    and event.get("peer") == self.net.address("client", 0)):
                self.client_connected = True
                log("client connected to the master")

    def show_player_event(self, room, event):
        kind = event.get("event")
        if kind == "playing":
            log("%s: playing %s" % (room, self.title(event.get("track"))))
        elif kind == "played":
            log("%s: played %s (%.1f s decoded, %d bytes in %d range requests)"
                % (room, self.title(event.get("track")), event.get("decoded", 0),
                   event.get("bytes", 0), event.get("ranges", 0)))
        elif kind == "play-failed":
            log("%s: cannot play %s: %s" % (room, event.get("track"), event.get("error")))

    def title(self, track):
        try:
            with sqlite3.connect("file:%s?mode=ro" % os.path.join(self.home, "master.db"),
                                 uri=True, timeout=2) as db:
                row = db.execute("SELECT title FROM track WHERE id=?",
                                 (int(str(track).rpartition(":")[2]),)).fetchone()
            return '"%s"' % row[0] if row else str(track)
        except (sqlite3.Error, ValueError):
            return str(track)

    def wait_for_replica(self):
        """Polls until the source is idle after its scan and the master and
        the client's replica hold every track it imported; the replica's
        path, or None when stopped first."""
        shown = {"since": time.time()}
        while not self.stop:
            self.alive()
            self.source_progress(shown)
            self.read_master_events()
            master_count = self.count(os.path.join(self.home, "master.db"))
            if master_count:
                self.progress.count("master", master_count, (
                    "master synced %d of %d tracks" % (master_count, self.expected)
                    if self.expected is not None else "master holds %d tracks" % master_count))
            replica_count = self.count(self.replica_path())
            if replica_count:
                self.progress.count("replica", replica_count, (
                    "client replica holds %d of %d tracks" % (replica_count, self.expected)
                    if self.expected is not None
                    else "client replica holds %d tracks" % replica_count))
            if (self.expected is not None and master_count == self.expected
                    and replica_count == self.expected):
                return self.replica_path()
            time.sleep(0.5)
        return None

    def screenshot(self):
        path = os.path.join(self.home, "screenshot.png")
        window = "root"
        tree = self.net.run("client", ["xwininfo", "-root", "-tree"], env=self.client_env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        best = 0
        for line in tree.stdout.splitlines():
            found = re.match(r'\s*(0x[0-9a-f]+) "Orvane[^"]*":.*\s(\d+)x(\d+)\+', line)
            if found and int(found.group(2)) * int(found.group(3)) > best:
                best = int(found.group(2)) * int(found.group(3))
                window = found.group(1)
        done = self.net.run("client", ["import", "-window", window, path], env=self.client_env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path if done.returncode == 0 and os.path.exists(path) else None

    def follow_players(self):
        self.read_master_events()
        for event in self.new_events("kitchen"):
            self.show_player_event("Kitchen", event)

    def write_state(self, replica, screenshot):
        path = os.environ.get("ORVANE_DEMO_STATE")
        if not path:
            return
        state = {"pid": os.getpid(), "home": self.home, "folder": self.folder,
                 "replica": replica, "master_db": os.path.join(self.home, "master.db"),
                 "screenshot": screenshot, "tracks": self.expected,
                 "namespaces": {host: self.net.netns(host) for host in HOSTS},
                 "prefix": self.net.prefix,
                 "addresses": {host: self.net.address(host, 0) for host in HOSTS},
                 "players": {"master": os.path.join(self.home, "master.log"),
                             "kitchen": os.path.join(self.home, "kitchen.log")},
                 "pids": [process.pid for _name, process in self.started]}
        with open(path + ".part", "w") as f:
            json.dump(state, f)
        os.replace(path + ".part", path)


def left_out(report):
    """The words for the files of the folder the source did not import
    (its import report lists each with its format: Ogg Vorbis, WMA, a
    protected or high-definition file, one it could not read), or ""."""
    filtered = [entry for entry in report.get("filtered", []) if isinstance(entry, list) and entry]
    if not filtered:
        return ""
    formats = {}
    for entry in filtered:
        formats[str(entry[0])] = formats.get(str(entry[0]), 0) + 1
    return " (%d %s left out, not imported by the source: %s)" % (
        len(filtered), "file" if len(filtered) == 1 else "files",
        ", ".join("%s %d" % (kind, count) for kind, count in sorted(formats.items())))


def sound_card():
    try:
        with open("/proc/asound/cards") as f:
            return re.search(r"^\s*\d+ \[", f.read(), re.M) is not None
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description="the Orvane demo on a test network")
    parser.add_argument("--headless", action="store_true", help="always use a private Xvfb")
    parser.add_argument("--audio", action="store_true",
                        help="the players decode to this machine's sound output")
    parser.add_argument("--client", metavar="PROGRAM",
                        help="run PROGRAM offscreen on the client host in place of Orvane")
    parser.add_argument("--generated", action="store_true",
                        help="MUSIC_FOLDER was generated for this run: remove it at the stop "
                             "(scripts/demo.sh sets it)")
    parser.add_argument("--home", metavar="FOLDER",
                        help="the demo's folder for settings, databases and logs, made already "
                             "(scripts/demo.sh sets it; else one is made under TMPDIR)")
    parser.add_argument("bin", help="the folder of the built programs")
    parser.add_argument("folder", help="the music folder to share")
    options = parser.parse_args()
    demo = Demo(options)

    def on_signal(_signum, _frame):
        demo.stop = True
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    # scripts/demo.sh starts this program with both signals blocked: one
    # that came during its start is held until now, and stops the demo.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT, signal.SIGTERM})
    demo.run()
    sys.exit(demo.status)


if __name__ == "__main__":
    main()
