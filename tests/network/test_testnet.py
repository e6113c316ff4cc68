#!/usr/bin/env python3
"""The test-network harness and the player stand-in, tested on a network
of their own."""

import json
import os
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import testnet  # noqa: E402

PELLOR = os.path.join(HERE, "..", "fixtures", "pellor.py")
PY = sys.executable


def ours(prefix=None):
    """Namespaces of one network (other tests may run networks meanwhile)."""
    prefix = prefix or "%s%d" % (testnet.PREFIX, os.getpid())
    return [n for n in testnet.list_namespaces() if n.startswith(prefix + "-")]


def udp_probe(net, sender, receiver, destination, port=40000):
    """Whether a datagram sent by `sender` to `destination` reaches a socket
    on `receiver`. The listener's two seconds count from the end of the send
    (a loaded machine may take longer than that to start the sender)."""
    listener = net.popen(receiver, [PY, "-c", (
        "import socket,sys;s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
        "s.bind(('0.0.0.0',%d));print('up',flush=True);sys.stdin.readline();"
        "s.settimeout(2);print(s.recvfrom(100)[0].decode())") % port],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    listener.stdout.readline()
    net.run(sender, [PY, "-c", (
        "import socket;s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
        "s.setsockopt(socket.SOL_SOCKET,socket.SO_BROADCAST,1);"
        "s.sendto(b'probe',('%s',%d))") % (destination, port)], check=True)
    out, _ = listener.communicate(input="sent\n", timeout=60)
    return "probe" in out


class Harness(unittest.TestCase):
    def test_topology_reach_and_isolation(self):
        hosts = {"a": [0, 1], "b": [0], "c": [1]}
        with testnet.TestNetwork(hosts) as net:
            description = net.describe()
            self.assertEqual(description["hosts"]["a"]["interfaces"][1]["address"], "10.213.2.1")
            addresses = net.run("a", ["ip", "-j", "addr", "show", "eth1"], check=True,
                                stdout=subprocess.PIPE, text=True).stdout
            info = json.loads(addresses)[0]["addr_info"]
            ipv4 = [entry for entry in info if entry["family"] == "inet"][0]
            self.assertEqual((ipv4["local"], ipv4["prefixlen"], ipv4["broadcast"]),
                             ("10.213.2.1", 24, "10.213.2.255"))
            self.assertTrue(udp_probe(net, "b", "a", "10.213.1.1"))
            self.assertTrue(udp_probe(net, "b", "a", "10.213.1.255"))
            # b is not on LAN 1: its broadcast there reaches nobody, and c,
            # only on LAN 1, does not hear LAN 0's broadcast.
            self.assertFalse(udp_probe(net, "a", "b", "10.213.2.255"))
            self.assertFalse(udp_probe(net, "b", "c", "10.213.1.255"))
            self.assertEqual(len(ours()), 4)
        self.assertEqual(ours(), [])

    def test_run_tears_down_after_failure_and_passes_status(self):
        result = subprocess.run([PY, os.path.join(HERE, "testnet.py"), "run", "--host", "x=0",
                                 "--", "sh", "-c",
                                 "echo \"$ORVANE_TESTNET\"; ip -br addr show eth0; exit 3"],
                                stdout=subprocess.PIPE, text=True)
        self.assertEqual(result.returncode, 3)
        self.assertIn("10.213.1.1/24", result.stdout)
        prefix = json.loads(result.stdout.splitlines()[0])["prefix"]
        self.assertEqual(ours(prefix), [])

    def test_network_of_killed_owner_is_cleaned_up(self):
        owner = subprocess.Popen([PY, "-c", (
            "import sys,time;sys.path.insert(0,%r);import testnet;"
            "n=testnet.TestNetwork({'q':[0]}).up();print(n.prefix,flush=True);time.sleep(60)")
            % HERE], stdout=subprocess.PIPE, text=True)
        prefix = owner.stdout.readline().strip()
        self.assertEqual(len(ours(prefix)), 2)
        owner.send_signal(signal.SIGKILL)
        owner.wait()
        owner.stdout.close()
        testnet.cleanup_stale()
        self.assertEqual(ours(prefix), [])


class StandIn(unittest.TestCase):
    """The stand-in's JSON-RPC side, spoken to by hand."""

    def rpc(self, net, port, payload, expected):
        script = (
            "import socket,sys,time\n"
            "s=socket.create_connection(('10.213.1.1',%d),timeout=5)\n"
            "data=%r\n"
            "s.sendall(data[:7]);time.sleep(0.2);s.sendall(data[7:])\n"
            "buf=b''\n"
            "while buf.count(b'\\n\\n\\n')<%d: buf+=s.recv(65536)\n"
            "sys.stdout.buffer.write(buf)\n") % (port, payload, expected)
        return net.run("b", [PY, "-c", script], check=True, stdout=subprocess.PIPE,
                       timeout=20).stdout

    def test_node_layer_methods_and_framing(self):
        with testnet.TestNetwork({"a": [0], "b": [0]}) as net:
            player = net.popen("a", [PY, PELLOR, "--name", "Kitchen", "--uuid",
                                     "12345678-1234-1234-1234-123456789abc", "--quiet",
                                     "--software-version", "2.3.15472"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                ready = json.loads(player.stdout.readline())
                port = ready["rpc-port"]
                requests = [
                    {"id": 1, "method": "nodeInfo", "params": []},
                    {"id": 2, "method": "heartbeat", "params": []},
                    {"id": 3, "method": "heartbeatFrom", "params": ["{0-0}"]},
                    {"id": 4, "method": "name", "params": []},
                    {"id": "x", "method": "noSuchMethod", "params": []},
                    {"id": 6, "method": "heartbeatFrom", "params": []},
                ]
                payload = b"".join(json.dumps(r).encode() + b"\n\n\n" for r in requests)
                payload += b"not json\n\n\n" + b"[1]\n\n\n"
                raw = self.rpc(net, port, payload, 8)
                self.assertTrue(raw.endswith(b"\n\n\n"))
                answers = [json.loads(m) for m in raw.split(b"\n\n\n") if m]
                self.assertEqual(answers[0], {"error": None, "id": 1, "result": {
                    "name": "Kitchen", "id": "{12345678-1234-1234-1234-123456789abc}",
                    "version": "2.3.15472", "hardware-version": "1",
                    "is-identifying": False, "setup-complete": True}})
                self.assertEqual(answers[1], {"error": None, "id": 2, "result": None})
                self.assertEqual(answers[2], {"error": None, "id": 3, "result": None})
                self.assertEqual(answers[3], {"error": None, "id": 4, "result": "Kitchen"})
                self.assertEqual(answers[4]["error"]["code"], -32601)
                self.assertEqual(answers[4]["id"], "x")
                self.assertEqual(answers[5]["error"]["code"], -32602)
                self.assertEqual(answers[6], {"error": {"code": -32700, "message": "parse error"},
                                              "id": None})
                self.assertEqual(answers[7]["error"]["code"], -32600)
                # The text as the system writes it: members by key.
                self.assertTrue(raw.startswith(b'{"error":null, "id":1, "result":{'))
            finally:
                player.stdin.write("quit\n")
                player.stdin.flush()
                player.wait(timeout=10)
                player.stdin.close()
                player.stdout.close()


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("testnet: network namespaces need root")
        sys.exit(77)
    unittest.main()
