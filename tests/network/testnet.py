#!/usr/bin/env python3
"""A throw-away test network of hosts in Linux network namespaces.

Every host is a namespace of its own with a loopback and one interface
("eth0", "eth1", ...) per LAN it joins. Each LAN is a bridge ("br0",
"br1", ...) in a separate switch namespace, so nothing of it touches the
computer's own interfaces: broadcasts and multicasts stay inside. LAN n
is 10.213.(n+1).0/24 with broadcast 10.213.(n+1).255; the k-th host (from
1) has the address 10.213.(n+1).k on it.

Namespaces are named "ovt<pid>-<host>" and "ovt<pid>-sw" after the process
that made them. Teardown kills what still runs in them and deletes them;
it runs on normal exit, on exceptions and on SIGTERM/SIGINT. A network
whose owner was killed outright is removed by the next "up" or by
"cleanup" (registered as a CTest cleanup fixture).

Command line:
  testnet.py run [--host NAME=LAN[,LAN...]]... [--timeout S] -- COMMAND...
      builds the network, runs COMMAND in the first host's namespace with
      ORVANE_TESTNET (a JSON description, see describe()) and
      ORVANE_TESTNET_HOST in its environment, tears the network down and
      exits with COMMAND's status (124 after the time-out).
  testnet.py cleanup
      removes every test network whose owner process is gone.
  testnet.py datagrams FILE
      prints every UDP datagram of a capture file (tshark) as one JSON line:
      interface, src, dst, sport, dport, size, text (the payload as UTF-8)
      and "canonical": whether the text is exactly the JSON an independent
      writer gives for it with members by key, ", " between items and
      nothing around the colon.

Captures: run tshark in the switch namespace on the bridges, e.g.
  ip netns exec <switch> tshark -q -i br0 -i br1 -w FILE -f "udp port 50002"
Default hosts: h1=0,1 h2=0 h3=0,1 (h1 and h3 on both LANs).

As a module: `with TestNetwork({"h1": [0], "h2": [0]}) as net: net.run("h1", [...])`.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

PREFIX = "ovt"
NAME_PATTERN = re.compile(r"^%s(\d+)-" % PREFIX)


def ip(*args, check=True):
    return subprocess.run(["ip", *args], check=check, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def list_namespaces():
    result = ip("-j", "netns", "list", check=False)
    if result.returncode != 0 or not result.stdout.strip():
        return []
    return [entry["name"] for entry in json.loads(result.stdout)]


def remove_namespace(name):
    """Stops what still runs inside (only processes in our own test
    namespace, by process id) and deletes the namespace."""
    for _ in range(20):
        pids = [int(p) for p in ip("netns", "pids", name, check=False).stdout.split()]
        pids = [p for p in pids if p != os.getpid()]
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM if _ < 10 else signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.1)
    ip("netns", "delete", name, check=False)


def owner_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def cleanup_stale():
    removed = []
    for name in list_namespaces():
        match = NAME_PATTERN.match(name)
        if match and not owner_alive(int(match.group(1))):
            remove_namespace(name)
            removed.append(name)
    return removed


class TestNetwork:
    def __init__(self, hosts=None, tag=None):
        self.hosts = hosts or {"h1": [0, 1], "h2": [0], "h3": [0, 1]}
        for host in self.hosts:
            if not re.match(r"^[a-z][a-z0-9]{0,7}$", host):
                raise ValueError("host names are 1-8 lower-case letters and digits: %r" % host)
        self.lans = sorted({lan for lans in self.hosts.values() for lan in lans})
        if any(lan < 0 or lan > 200 for lan in self.lans):
            raise ValueError("LAN numbers run from 0 to 200")
        self.prefix = "%s%d%s" % (PREFIX, os.getpid(), tag or "")
        self.switch = self.prefix + "-sw"
        self.made = []

    def netns(self, host):
        return "%s-%s" % (self.prefix, host)

    def address(self, host, lan):
        return "10.213.%d.%d" % (lan + 1, list(self.hosts).index(host) + 1)

    @staticmethod
    def broadcast(lan):
        return "10.213.%d.255" % (lan + 1)

    def describe(self):
        return {
            "prefix": self.prefix,
            "switch": self.switch,
            "bridges": {"br%d" % lan: {"lan": lan, "subnet": "10.213.%d.0/24" % (lan + 1),
                                       "broadcast": self.broadcast(lan)} for lan in self.lans},
            "hosts": {host: {"netns": self.netns(host),
                             "interfaces": [{"name": "eth%d" % lan, "lan": lan,
                                             "address": self.address(host, lan),
                                             "broadcast": self.broadcast(lan), "prefix": 24,
                                             "bridge": "br%d" % lan}
                                            for lan in lans]}
                      for host, lans in self.hosts.items()},
        }

    def _add_namespace(self, name):
        ip("netns", "add", name)
        self.made.append(name)
        ip("-n", name, "link", "set", "lo", "up")
        # No IPv6 chatter on the test links: captures show only what the
        # programs send.
        subprocess.run(["ip", "netns", "exec", name, "sysctl", "-q", "-w",
                        "net.ipv6.conf.all.disable_ipv6=1",
                        "net.ipv6.conf.default.disable_ipv6=1"],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def up(self):
        cleanup_stale()
        try:
            self._add_namespace(self.switch)
            for lan in self.lans:
                bridge = "br%d" % lan
                # A plain hub for the tests: multicast goes to every port
                # whatever the hosts joined, and every frame, unicast between
                # two hosts too, reaches the bridge's own device, where the
                # captures listen, whether or not tshark asks for it.
                ip("-n", self.switch, "link", "add", bridge, "type", "bridge",
                   "mcast_snooping", "0")
                ip("-n", self.switch, "link", "set", bridge, "promisc", "on", "up")
            for host, lans in self.hosts.items():
                ns = self.netns(host)
                self._add_namespace(ns)
                for lan in lans:
                    port = "%sl%d" % (host, lan)
                    iface = "eth%d" % lan
                    ip("-n", self.switch, "link", "add", port, "type", "veth",
                       "peer", "name", iface, "netns", ns)
                    ip("-n", self.switch, "link", "set", port, "master", "br%d" % lan)
                    ip("-n", self.switch, "link", "set", port, "up")
                    ip("-n", ns, "addr", "add", "%s/24" % self.address(host, lan),
                       "brd", self.broadcast(lan), "dev", iface)
                    ip("-n", ns, "link", "set", iface, "up")
        except BaseException:
            self.down()
            raise
        return self

    def down(self):
        for name in reversed(self.made):
            remove_namespace(name)
        self.made = []

    def __enter__(self):
        return self.up()

    def __exit__(self, *_exc):
        self.down()
        return False

    def command(self, host, argv):
        return ["ip", "netns", "exec", self.netns(host), *argv]

    def run(self, host, argv, **kwargs):
        return subprocess.run(self.command(host, argv), **kwargs)

    def popen(self, host, argv, **kwargs):
        return subprocess.Popen(self.command(host, argv), **kwargs)

    def set_link(self, host, lan, up):
        ip("-n", self.netns(host), "link", "set", "eth%d" % lan, "up" if up else "down")


def decode_capture(path):
    fields = ["frame.interface_name", "ip.src", "ip.dst", "udp.srcport", "udp.dstport",
              "udp.payload"]
    command = ["tshark", "-r", path, "-Y", "udp", "-T", "fields", "-E", "separator=/t"]
    for field in fields:
        command += ["-e", field]
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    datagrams = []
    for line in result.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) != len(fields):
            continue
        payload = bytes.fromhex(parts[5].replace(":", ""))
        text = payload.decode("utf-8", errors="replace")
        try:
            canonical = json.dumps(json.loads(text), sort_keys=True, separators=(", ", ":"),
                                   ensure_ascii=False) == text
        except ValueError:
            canonical = False
        datagrams.append({"interface": parts[0], "src": parts[1], "dst": parts[2],
                          "sport": int(parts[3]), "dport": int(parts[4]),
                          "size": len(payload), "text": text, "canonical": canonical})
    return datagrams


def parse_hosts(entries):
    hosts = {}
    for entry in entries:
        name, _, lans = entry.partition("=")
        hosts[name] = [int(lan) for lan in lans.split(",")] if lans else [0]
    return hosts or None


def run_command(args):
    network = TestNetwork(parse_hosts(args.host))

    def on_signal(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    child = None
    with network:
        environment = dict(os.environ)
        environment["ORVANE_TESTNET"] = json.dumps(network.describe())
        first = next(iter(network.hosts))
        environment["ORVANE_TESTNET_HOST"] = first
        try:
            child = network.popen(first, args.command, env=environment)
            try:
                return child.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                sys.stderr.write("testnet: %s did not end within %d s\n"
                                 % (args.command[0], args.timeout))
                return 124
        finally:
            if child and child.poll() is None:
                child.kill()
                child.wait()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="action", required=True)
    run = commands.add_parser("run")
    run.add_argument("--host", action="append", default=[], help="NAME=LAN[,LAN...]")
    run.add_argument("--timeout", type=int, default=300)
    run.add_argument("command", nargs=argparse.REMAINDER)
    commands.add_parser("cleanup")
    datagrams = commands.add_parser("datagrams")
    datagrams.add_argument("file")
    args = parser.parse_args(argv)

    if args.action == "datagrams":
        for datagram in decode_capture(args.file):
            print(json.dumps(datagram, sort_keys=True))
        return 0
    if os.geteuid() != 0:
        sys.stderr.write("testnet: network namespaces need root\n")
        return 77
    if args.action == "cleanup":
        for name in cleanup_stale():
            print("testnet: removed stale namespace", name)
        return 0
    if args.command and args.command[0] == "--":
        args.command = args.command[1:]
    if not args.command:
        parser.error("run needs a command after --")
    return run_command(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
