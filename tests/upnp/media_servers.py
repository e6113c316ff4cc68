#!/usr/bin/env python3
"""Real media servers for the tests that run on a test network: generated,
tagged tracks and minidlna (or rygel) serving them. Standard library, sox
and the servers' own programs only.

  media_servers.py tracks DIR COUNT
      writes COUNT short FLAC files with title, artist, album and track
      number tags into DIR, and DIR/manifest.json describing each (file,
      title, artist, album, track, seconds, size).
  media_servers.py minidlna --media DIR --work DIR --address A [--port P] [--expect N]
      runs minidlnad in the foreground on the interface that has address
      A, waits until its "All Music" container holds N tracks, prints
      "READY <description URL>" and runs until stdin closes or it is
      terminated, then stops the server.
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
import urllib.request


def tags(i):
    return {"title": "Track %03d" % i, "artist": "Artist %d" % (i % 5), "album": "Album %d" % (i % 10),
            "track": i % 25 + 1, "seconds": 1 + i % 3}


def make_tracks(folder, count):
    os.makedirs(folder, exist_ok=True)
    manifest = []
    for i in range(count):
        t = tags(i)
        name = "track%03d.flac" % i
        path = os.path.join(folder, name)
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16",
                        "--comment", "TITLE=" + t["title"], "--add-comment", "ARTIST=" + t["artist"],
                        "--add-comment", "ALBUM=" + t["album"],
                        "--add-comment", "TRACKNUMBER=%d" % t["track"],
                        path, "synth", str(t["seconds"]), "sine", str(200 + i)], check=True)
        t["file"] = name
        t["size"] = os.path.getsize(path)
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


def serve(child, location):
    print("READY " + location, flush=True)

    def stop(*_args):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    threading.Thread(target=lambda: (sys.stdin.read(), stop()), daemon=True).start()
    child.wait()
    stop()


def run_minidlna(args):
    os.makedirs(args.work, exist_ok=True)
    conf = os.path.join(args.work, "minidlna.conf")
    iface = subprocess.run(["ip", "-o", "-4", "addr", "show", "to", args.address],
                           stdout=subprocess.PIPE, text=True).stdout.split()[1]
    with open(conf, "w") as f:
        f.write("media_dir=A,%s\nport=%d\nnetwork_interface=%s\nfriendly_name=Test minidlna\n"
                "db_dir=%s\nlog_dir=%s\ninotify=no\nnotify_interval=%d\n"
                "uuid=4d696e69-444c-164e-9d41-000000000001\n"
                % (args.media, args.port, iface, os.path.join(args.work, "db"),
                   args.work, args.notify_interval))
    child = subprocess.Popen(["minidlnad", "-f", conf, "-P", os.path.join(args.work, "pid"), "-S", "-R"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    location = "http://%s:%d/rootDesc.xml" % (args.address, args.port)
    control = "http://%s:%d/ctl/ContentDir" % (args.address, args.port)

    def scanned():
        found = re.search(r"TotalMatches>(\d+)<", soap_browse(control, "1$4"))
        return found and int(found.group(1)) >= args.expect

    if not wait_until(scanned, 60):
        child.kill()
        print("FAILED minidlna did not finish its scan", flush=True)
        return 1
    serve(child, location)


NOTIFIER_DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
<friendlyName>Short-lived server</friendlyName><UDN>uuid:%s</UDN></device></root>
"""


def run_notifier(args):
    """One advertisement with a short max-age from a host of its own, and
    the description it points at."""
    import socket
    from http.server import BaseHTTPRequestHandler, HTTPServer

    body = (NOTIFIER_DESCRIPTION % args.uuid).encode()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = HTTPServer((args.address, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    location = "http://%s:%d/desc.xml" % (args.address, server.server_address[1])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.address))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 4)
    message = ("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=%d\r\n"
               "LOCATION: %s\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
               "USN: uuid:%s::upnp:rootdevice\r\nSERVER: test/1 UPnP/1.0 notifier/1\r\n\r\n"
               % (args.max_age, location, args.uuid))
    for line in sys.stdin:
        if line.strip() == "send":
            sock.sendto(message.encode(), ("239.255.255.250", 1900))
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
    n = sub.add_parser("notifier")
    n.add_argument("--address", required=True)
    n.add_argument("--max-age", type=int, default=2)
    n.add_argument("--uuid", default="5e5e5e5e-0000-4000-8000-000000000002")
    args = parser.parse_args()
    if args.cmd == "notifier":
        return run_notifier(args)
    if args.cmd == "tracks":
        make_tracks(args.folder, args.count)
        return 0
    return run_minidlna(args)


if __name__ == "__main__":
    sys.exit(main())
