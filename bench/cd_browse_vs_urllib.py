#!/usr/bin/env python3
"""Time to browse a 10,000-item minidlna container completely with the
ContentDirectory client (bench_cd_browse: Browse requests of 100 items
each, DIDL-Lite read into objects), beside the time Python's urllib takes
for the same SOAP Browse requests (same StartingIndex, RequestedCount and
Filter; bytes fetched, nothing parsed), the floor set by the server. Both
run in the same namespace of a throw-away test network, minidlna on a
second host; best of ROUNDS each, the two taking turns.

  sudo ./bench/cd_browse_vs_urllib.py        (from the source tree)

Environment: BENCH_PROGRAM names a built bench_cd_browse (otherwise it is
built in build-bench/ as a Release build), BENCH_ITEMS (10000), BENCH_ROUNDS (5).
Needs root, minidlna, sox, iproute2.
"""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "network"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "upnp"))
import testnet  # noqa: E402

CONTAINER = "1$4"  # minidlna's "All Music"
PAGE = 100
# The client's Filter argument, sent by the reference too.
FILTER = ("@refID,@restricted,dc:title,@childCount,dc:date,res,res@protocolInfo,res@duration,"
          "res@resolution,upnp:album,upnp:albumArtURI,upnp:artist,upnp:genre,"
          "upnp:originalTrackNumber")


def browse_page(control, start):
    body = ('<?xml version="1.0" encoding="utf-8"?>'
            '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            '<ObjectID>%s</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>'
            '<Filter>%s</Filter><StartingIndex>%d</StartingIndex>'
            '<RequestedCount>%d</RequestedCount><SortCriteria></SortCriteria>'
            '</u:Browse></s:Body></s:Envelope>' % (CONTAINER, FILTER, start, PAGE))
    request = urllib.request.Request(control, data=body.encode(), method="POST", headers={
        "Content-Type": 'text/xml; charset="utf-8"',
        "SOAPACTION": '"urn:schemas-upnp-org:service:ContentDirectory:1#Browse"'})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return reply.read()


def reference(control, items):
    """One complete browse with urllib; prints the time. Runs on the
    client's host."""
    start = time.perf_counter()
    fetched = 0
    while fetched < items:
        page = browse_page(control, fetched)
        returned = int(re.search(rb"NumberReturned>(\d+)<", page).group(1))
        if returned == 0:
            break
        fetched += returned
    ms = (time.perf_counter() - start) * 1000
    print("urllib %d items %.1f ms" % (fetched, ms), flush=True)
    return 0 if fetched == items else 1


def build():
    program = os.environ.get("BENCH_PROGRAM")
    if program:
        return program
    build_dir = os.path.join(SOURCE, "build-bench")
    subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DORVANE_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", "4", "--target", "bench_cd_browse"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bench", "bench_cd_browse")


def milliseconds(lines, who, items):
    times = []
    for line in lines.splitlines():
        found = re.match(r"%s (\d+) items ([\d.]+) ms" % who, line)
        if found:
            if int(found.group(1)) != items:
                sys.exit("%s browsed %s items, not %d" % (who, found.group(1), items))
            times.append(float(found.group(2)))
    return times


def needs(name):
    """None when this bench can run here, else its exit code (77, skipped),
    with the reason said."""
    if os.geteuid() != 0:
        sys.stderr.write("%s: needs root for network namespaces\n" % name)
        return 77
    for tool in ("minidlnad", "sox", "ip"):
        if not shutil.which(tool, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin"):
            sys.stderr.write("%s: %s is not installed\n" % (name, tool))
            return 77
    return None


@contextlib.contextmanager
def minidlna_network(items, tag):
    """A throw-away test network of a client host and a server host, the
    latter running minidlna over `items` generated tracks; gives the
    network, the server's description URL and its address."""
    work = tempfile.mkdtemp(prefix="minidlna_bench_")
    script = os.path.join(SOURCE, "tests", "upnp", "media_servers.py")
    try:
        media = os.path.join(work, "media")
        subprocess.run([sys.executable, script, "tracks", media, str(items)], check=True)
        with testnet.TestNetwork({"client": [0], "server": [0]}, tag=tag) as net:
            address = net.address("server", 0)
            server = net.popen("server", [
                sys.executable, script, "minidlna", "--media", media, "--work",
                os.path.join(work, "minidlna"), "--address", address, "--expect", str(items),
                "--scan-timeout", "600"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                ready = server.stdout.readline().strip()
                if not ready.startswith("READY "):
                    sys.exit("minidlna did not come up: " + ready)
                yield net, ready[6:], address
            finally:
                server.stdin.close()
                server.wait(30)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "reference":
        return reference(sys.argv[2], int(sys.argv[3]))
    skip = needs("cd_browse_vs_urllib")
    if skip:
        return skip
    items = int(os.environ.get("BENCH_ITEMS", "10000"))
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    program = os.path.abspath(build())
    with minidlna_network(items, "b") as (net, location, address):
        control = "http://%s:8200/ctl/ContentDir" % address
        ours, floor = [], []
        for _ in range(rounds):
            done = net.run("client", [sys.executable, __file__, "reference", control,
                                      str(items)], stdout=subprocess.PIPE, text=True)
            floor += milliseconds(done.stdout, "urllib", items)
            done = net.run("client", [program, location, CONTAINER, "1"],
                           stdout=subprocess.PIPE, text=True)
            if done.returncode != 0:
                sys.exit("bench_cd_browse failed")
            ours += milliseconds(done.stdout, "ours", items)
    print("browse of %d items in pages of %d, best of %d rounds:" % (items, PAGE, rounds))
    print("  ContentDirectory client  %8.1f ms   (rounds: %s)"
          % (min(ours), ", ".join("%.0f" % t for t in ours)))
    print("  urllib, same requests    %8.1f ms   (rounds: %s)"
          % (min(floor), ", ".join("%.0f" % t for t in floor)))
    print("RATIO cd_browse_10000_vs_urllib %.3f" % (min(floor) / min(ours)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
