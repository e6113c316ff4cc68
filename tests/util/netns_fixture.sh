#!/bin/sh
# Usage: netns_fixture.sh NAME
# Builds the network namespace NAME for the interface tests, prints "ready"
# and deletes the namespace again when its standard input closes (the test
# ended, however it ended) or on a signal. Nothing is made outside NAME.
#   v0 <-> v1        veth, both down; v0 02:13:00:00:00:01 10.213.1.1/24
#                    fd00:213:1::1/64, v1 10.213.2.1/24
#   vmnet1 <-> vnic0 veth, up, multicast; 10.213.3.1/24 and 10.213.5.1/24
#   w0 <-> w1        veth, down; w0 10.213.4.1/24
set -u
ns=$1

cleanup() {
    ip netns del "$ns" 2>/dev/null
}
trap 'cleanup; exit 0' INT TERM HUP

n() {
    ip -n "$ns" "$@"
}

build() {
    ip netns add "$ns" &&
    n link set lo up &&
    n link add v0 type veth peer name v1 &&
    n link set v0 address 02:13:00:00:00:01 &&
    n addr add 10.213.1.1/24 dev v0 &&
    n addr add fd00:213:1::1/64 dev v0 nodad &&
    n addr add 10.213.2.1/24 dev v1 &&
    n link add vmnet1 type veth peer name vnic0 &&
    n link set vmnet1 multicast on &&
    n link set vnic0 multicast on &&
    n addr add 10.213.3.1/24 dev vmnet1 &&
    n addr add 10.213.5.1/24 dev vnic0 &&
    n link set vmnet1 up &&
    n link set vnic0 up &&
    n link add w0 type veth peer name w1 &&
    n addr add 10.213.4.1/24 dev w0
}

if ! build; then
    cleanup
    echo "failed"
    exit 1
fi
echo "ready"
cat >/dev/null
cleanup
