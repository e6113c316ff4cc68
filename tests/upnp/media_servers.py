#!/usr/bin/env python3
"""Real media servers for the tests that run on a test network: generated,
tagged tracks and minidlna (or rygel) serving them. Standard library, sox
and the servers' own programs only.

  media_servers.py tracks DIR COUNT
      writes COUNT short FLAC files (1 to 3 s of a tone) with title, artist, album and track
      number tags into DIR, and DIR/manifest.json describing each (file,
      title, artist, album, track, seconds, size).
  media_servers.py minidlna --media DIR --work DIR --address A [--port P] [--expect N]
      runs minidlnad in the foreground on the interface that has address
      A, waits until its "All Music" container holds N tracks, prints
      "READY <description URL>" and runs until stdin closes or it is
      terminated, then stops the server.
  media_servers.py browse --control URL --id ID
  media_servers.py search --control URL --id ID --criteria TEXT
      print, as JSON, the items and containers of the server's answer
      ({id, title, class, res, container}) in its order: all children of
      the container, or the first 200 results of the search.
  media_servers.py rygel --media DIR --work DIR --address A [--port P] [--expect N]
      the same with rygel's MediaExport plugin, in a D-Bus session of its
      own; its configuration, cache and UDN file live under DIR (work).
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request


def tags(i):
    return {"title": "Track %03d" % i if i < 1000 else "Track %05d" % i,
            "artist": "Artist %d" % (i % 5), "album": "Album %d" % (i % 10),
            "track": i % 25 + 1, "seconds": 1 + i % 3}


def flac_with_tags(template, fields):
    """The FLAC file `template` (bytes) with its Vorbis comment block
    replaced by one holding `fields`: cheaper than one sox run a file."""
    assert template[:4] == b"fLaC"
    blocks, pos, last = [], 4, False
    while not last:
        header = template[pos]
        last = bool(header & 0x80)
        length = int.from_bytes(template[pos + 1:pos + 4], "big")
        if header & 0x7F not in (1, 4):  # padding and comments are rewritten
            blocks.append((header & 0x7F, template[pos + 4:pos + 4 + length]))
        pos += 4 + length
    vendor = b"media_servers.py"
    comments = [("%s=%s" % item).encode() for item in fields.items()]
    body = len(vendor).to_bytes(4, "little") + vendor + len(comments).to_bytes(4, "little")
    for comment in comments:
        body += len(comment).to_bytes(4, "little") + comment
    blocks.append((4, body))
    out = bytearray(b"fLaC")
    for index, (kind, data) in enumerate(blocks):
        out.append(kind | (0x80 if index == len(blocks) - 1 else 0))
        out += len(data).to_bytes(3, "big") + data
    return bytes(out) + template[pos:]


def make_tracks(folder, count):
    os.makedirs(folder, exist_ok=True)
    templates = {}
    for seconds in (1, 2, 3):
        path = os.path.join(folder, ".template%d.flac" % seconds)
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path,
                        "synth", str(seconds), "sine", "440"], check=True)
        with open(path, "rb") as f:
            templates[seconds] = f.read()
        os.remove(path)
    manifest = []
    for i in range(count):
        t = tags(i)
        name = "track%05d.flac" % i if count > 1000 else "track%03d.flac" % i
        path = os.path.join(folder, name)
        data = flac_with_tags(templates[t["seconds"]], {
            "TITLE": t["title"], "ARTIST": t["artist"], "ALBUM": t["album"],
            "TRACKNUMBER": str(t["track"])})
        with open(path, "wb") as f:
            f.write(data)
        t["file"] = name
        t["size"] = len(data)
        manifest.append(t)
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f)


def soap_browse(control, object_id, start=0, count=1):
    body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            '<ObjectID>%s</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>'
            '<StartingIndex>%d</StartingIndex><RequestedCount>%d</RequestedCount>'
            '<SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>' % (object_id, start, count))
    request = urllib.request.Request(control, data=body.encode(), method="POST", headers={
        "Content-Type": 'text/xml; charset="utf-8"',
        "SOAPACTION": '"urn:schemas-upnp-org:service:ContentDirectory:1#Browse"'})
    with urllib.request.urlopen(request, timeout=5) as reply:
        return reply.read().decode()


def soap_search(control, container, criteria, count=1):
    from xml.sax.saxutils import escape
    body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:Search xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            '<ContainerID>%s</ContainerID><SearchCriteria>%s</SearchCriteria><Filter>*</Filter>'
            '<StartingIndex>0</StartingIndex><RequestedCount>%d</RequestedCount>'
            '<SortCriteria></SortCriteria></u:Search></s:Body></s:Envelope>'
            % (container, escape(criteria), count))
    request = urllib.request.Request(control, data=body.encode(), method="POST", headers={
        "Content-Type": 'text/xml; charset="utf-8"',
        "SOAPACTION": '"urn:schemas-upnp-org:service:ContentDirectory:1#Search"'})
    with urllib.request.urlopen(request, timeout=5) as reply:
        return reply.read().decode()


def interface_of(address):
    return subprocess.run(["ip", "-o", "-4", "addr", "show", "to", address],
                          stdout=subprocess.PIPE, text=True).stdout.split()[1]


def wait_until(check, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            if check():
                return True
        except OSError:
            pass
        time.sleep(0.2)
    return False


class Server:
    """The server's processes, in a process group of their own so that a
    stop reaches all of them (rygel runs under dbus-run-session with its
    own bus daemon). Stopped on SIGTERM, SIGINT, the end of stdin, or when
    this script ends, also before the server is ready."""

    def __init__(self, argv, main=None, **kwargs):
        self.child = subprocess.Popen(argv, start_new_session=True, **kwargs)
        # The program that serves, when it runs under a helper: stopped on
        # its own first, so that it says bye-bye while its helpers (its bus)
        # are still there.
        self.main = main
        signal.signal(signal.SIGTERM, self.stop)
        signal.signal(signal.SIGINT, self.stop)

    def _wait(self, seconds):
        deadline = time.time() + seconds
        while self.child.poll() is None and time.time() < deadline:
            time.sleep(0.1)
        return self.child.poll() is not None

    def _main_pids(self):
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            if comm == self.main and int(fields[2]) == self.child.pid:
                pids.append(int(entry))
        return pids

    def _stop_main(self, seconds):
        if not self.main:
            return
        for pid in self._main_pids():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.time() + seconds
        while self._main_pids() and time.time() < deadline:
            time.sleep(0.1)

    def _signal(self, signum):
        try:
            os.killpg(self.child.pid, signum)
        except ProcessLookupError:
            pass

    def stop(self, *_args):
        # Runs in the main thread only (the stdin watcher signals it), and
        # never blocks in Popen.wait, whose lock the interrupted main
        # thread may hold.
        self._stop_main(10)
        self._signal(signal.SIGTERM)
        self._wait(10)
        self._signal(signal.SIGKILL)
        self._wait(5)
        os._exit(0)

    def serve(self, location):
        print("READY " + location, flush=True)
        threading.Thread(target=lambda: (sys.stdin.read(), os.kill(os.getpid(), signal.SIGTERM)),
                         daemon=True).start()
        while self.child.poll() is None:
            time.sleep(0.2)
        self.stop()

    def fail(self, message):
        print("FAILED " + message, flush=True)
        self._signal(signal.SIGKILL)
        self._wait(5)
        return 1


def run_minidlna(args):
    os.makedirs(args.work, exist_ok=True)
    conf = os.path.join(args.work, "minidlna.conf")
    iface = interface_of(args.address)
    with open(conf, "w") as f:
        f.write("media_dir=A,%s\nport=%d\nnetwork_interface=%s\nfriendly_name=Test minidlna\n"
                "db_dir=%s\nlog_dir=%s\ninotify=no\nnotify_interval=%d\n"
                "uuid=4d696e69-444c-164e-9d41-000000000001\n"
                # Debian's build names no album art files by default.
                "album_art_names=cover.jpg/Cover.jpg/folder.jpg/Folder.jpg\n"
                % (args.media, args.port, iface, os.path.join(args.work, "db"),
                   args.work, args.notify_interval))
    server = Server(["minidlnad", "-f", conf, "-P", os.path.join(args.work, "pid"), "-S", "-R"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    location = "http://%s:%d/rootDesc.xml" % (args.address, args.port)
    control = "http://%s:%d/ctl/ContentDir" % (args.address, args.port)

    def scanned():
        found = re.search(r"TotalMatches>(\d+)<", soap_browse(control, "1$4"))
        return found and int(found.group(1)) >= args.expect

    if not wait_until(scanned, args.scan_timeout):
        return server.fail("minidlna did not finish its scan")
    server.serve(location)


RYGEL_CONF = """[general]
upnp-enabled=true
interface=%(iface)s
port=%(port)d
enable-transcoding=false
log-level=*:3
[MediaExport]
enabled=true
title=%(title)s
uris=%(media)s
monitor-changes=false
[Tracker]
enabled=false
[Tracker3]
enabled=false
[External]
enabled=false
[MPRIS]
enabled=false
[Playbin]
enabled=false
[GstLaunch]
enabled=false
"""


def rygel_udn(config_home):
    """The UDN rygel writes into its configuration folder on its first
    start; it names the description's path."""
    import xml.etree.ElementTree as ET
    path = os.path.join(config_home, "Rygel", "MediaExport.xml")
    for element in ET.parse(path).iter():
        if element.tag.endswith("UDN") and element.text:
            return element.text.strip()
    return None


def run_rygel(args):
    os.makedirs(args.work, exist_ok=True)
    iface = interface_of(args.address)
    env = dict(os.environ)
    for name in ("CONFIG", "CACHE", "DATA"):
        env["XDG_%s_HOME" % name] = os.path.join(args.work, name.lower())
        os.makedirs(env["XDG_%s_HOME" % name], exist_ok=True)
    # rygel reads its settings from the user's configuration; -c alone
    # leaves the plugins' own (title, folders) at their defaults.
    conf = os.path.join(env["XDG_CONFIG_HOME"], "rygel.conf")
    with open(conf, "w") as f:
        f.write(RYGEL_CONF % {"iface": iface, "port": args.port, "title": args.title,
                              "media": args.media})
    log = open(os.path.join(args.work, "rygel.log"), "w")
    # A D-Bus session of its own: rygel wants one, and it ends with rygel.
    server = Server(["dbus-run-session", "--", "rygel", "-n", iface, "-p", str(args.port),
                     "-c", conf], main="rygel", env=env, stdout=log, stderr=subprocess.STDOUT)
    state = {}

    def described():
        if "location" not in state:
            udn = rygel_udn(env["XDG_CONFIG_HOME"])
            if not udn:
                return False
            state["location"] = "http://%s:%d/%s.xml" % (args.address, args.port, udn[5:])
        with urllib.request.urlopen(state["location"], timeout=5) as reply:
            text = reply.read().decode()
        found = re.search(r"<controlURL>([^<]*ContentDirectory[^<]*)</controlURL>", text)
        if found:
            state["control"] = urllib.parse.urljoin(state["location"], found.group(1))
        return "control" in state

    def scanned():
        # Every track, wherever MediaExport files it.
        found = re.search(r"TotalMatches>(\d+)<", soap_search(
            state["control"], "0", 'upnp:class derivedfrom "object.item.audioItem"'))
        return found and int(found.group(1)) >= args.expect

    if not (wait_until(lambda: server.child.poll() is None and described(), 60)
            and wait_until(scanned, 120)):
        return server.fail("rygel did not come up or did not finish its scan")
    server.serve(state["location"])


def didl_objects(text):
    import xml.etree.ElementTree as ET
    result = re.search(r"<Result>(.*)</Result>", text, re.S).group(1)
    from html import unescape
    root = ET.fromstring(unescape(result))
    out = []
    for element in root:
        tag = element.tag.split("}")[-1]
        fields = {"id": element.get("id"), "container": tag == "container"}
        for child in element:
            name = child.tag.split("}")[-1]
            if name in ("title", "class", "res") and name not in fields:
                fields[name] = child.text or ""
        out.append(fields)
    total = int(re.search(r"TotalMatches>(\d+)<", text).group(1))
    return out, total


def run_browse(args):
    objects, start = [], 0
    while True:
        page, total = didl_objects(soap_browse(args.control, args.id, start, 100))
        objects += page
        start += len(page)
        if not page or start >= total:
            break
    print(json.dumps(objects))


def run_search(args):
    print(json.dumps(didl_objects(soap_search(args.control, args.id, args.criteria, 200))[0]))


NOTIFIER_DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
<friendlyName>%s</friendlyName><modelName>%s</modelName><manufacturerURL>%s</manufacturerURL>
<UDN>uuid:%s</UDN></device></root>
"""


def run_notifier(args):
    """Advertisements with a short max-age from a host of its own, and the
    descriptions they point at: --count servers, numbered from 1 in their
    friendly names (when more than one) and in their UUIDs' last digits.
    "send" advertises them all, "bye" says bye-bye for them all."""
    import socket
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
    from xml.sax.saxutils import escape

    servers = []
    for i in range(args.count):
        uuid = args.uuid if args.count == 1 else args.uuid[:-4] + "%04x" % (int(args.uuid[-4:], 16) + i)
        name = args.friendly_name if args.count == 1 else "%s %03d" % (args.friendly_name, i + 1)
        servers.append((uuid, (NOTIFIER_DESCRIPTION % (escape(name), escape(args.model_name),
                                                       escape(args.manufacturer_url), uuid)).encode()))

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def do_GET(self):
            found = re.match(r"/desc(\d+)\.xml$", self.path)
            if not found or int(found.group(1)) >= len(servers):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = servers[int(found.group(1))][1]
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = ThreadingHTTPServer((args.address, 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.address))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 4)

    def message(index, uuid, nts):
        location = "http://%s:%d/desc%d.xml" % (args.address, server.server_address[1], index)
        return ("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=%d\r\n"
                "LOCATION: %s\r\nNT: upnp:rootdevice\r\nNTS: %s\r\n"
                "USN: uuid:%s::upnp:rootdevice\r\nSERVER: test/1 UPnP/1.0 notifier/1\r\n\r\n"
                % (args.max_age, location, nts, uuid)).encode()

    for line in sys.stdin:
        command = line.strip()
        if command in ("send", "bye"):
            for index, (uuid, _) in enumerate(servers):
                sock.sendto(message(index, uuid, "ssdp:alive" if command == "send" else "ssdp:byebye"),
                            ("239.255.255.250", 1900))
                if index % 16 == 15:
                    time.sleep(0.05)
            print("SENT", flush=True)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("tracks")
    t.add_argument("folder")
    t.add_argument("count", type=int)
    m = sub.add_parser("minidlna")
    m.add_argument("--media", required=True)
    m.add_argument("--work", required=True)
    m.add_argument("--address", required=True)
    m.add_argument("--port", type=int, default=8200)
    m.add_argument("--expect", type=int, default=0)
    m.add_argument("--notify-interval", type=int, default=900)
    m.add_argument("--scan-timeout", type=int, default=60)
    r = sub.add_parser("rygel")
    r.add_argument("--media", required=True)
    r.add_argument("--work", required=True)
    r.add_argument("--address", required=True)
    r.add_argument("--port", type=int, default=8201)
    r.add_argument("--expect", type=int, default=0)
    r.add_argument("--title", default="Test rygel")
    n = sub.add_parser("notifier")
    n.add_argument("--address", required=True)
    n.add_argument("--max-age", type=int, default=2)
    n.add_argument("--uuid", default="5e5e5e5e-0000-4000-8000-000000000002")
    n.add_argument("--friendly-name", default="Short-lived server")
    n.add_argument("--model-name", default="notifier")
    n.add_argument("--manufacturer-url", default="http://notifier.invalid/")
    n.add_argument("--count", type=int, default=1)
    for name in ("browse", "search"):
        b = sub.add_parser(name)
        b.add_argument("--control", required=True)
        b.add_argument("--id", required=True)
        if name == "search":
            b.add_argument("--criteria", required=True)
    args = parser.parse_args()
    if args.cmd == "notifier":
        return run_notifier(args)
    if args.cmd == "browse":
        return run_browse(args)
    if args.cmd == "search":
        return run_search(args)
    if args.cmd == "tracks":
        make_tracks(args.folder, args.count)
        return 0
    if args.cmd == "rygel":
        return run_rygel(args)
    return run_minidlna(args)


if __name__ == "__main__":
    sys.exit(main())
