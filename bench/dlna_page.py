#!/usr/bin/env python3
"""Time to open minidlna's "All Music" (5,000 tracks) as a media server's
page (bench_dlna_page: the DLNA container page until every row is held and
laid out) beside the ContentDirectory client filling a QStandardItemModel
in a plain QTableView, in the same program, the two taking turns. Network
set-up as cd_browse_vs_urllib.py: minidlna on a second host of a
throw-away test network; best of ROUNDS each.

  sudo ./bench/dlna_page.py        (from the source tree, after a Release
                                    build of bench_dlna_page in build/)

Environment: BENCH_PROGRAM names a built bench_dlna_page (otherwise
build/bench/bench_dlna_page), BENCH_ITEMS (5000), BENCH_ROUNDS (5).
Needs root, minidlna, sox, iproute2.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import cd_browse_vs_urllib  # noqa: E402


def main():
    skip = cd_browse_vs_urllib.needs("dlna_page")
    if skip:
        return skip
    items = int(os.environ.get("BENCH_ITEMS", "5000"))
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    program = os.path.abspath(os.environ.get("BENCH_PROGRAM",
                                             os.path.join(SOURCE, "build", "bench", "bench_dlna_page")))
    with cd_browse_vs_urllib.minidlna_network(items, "p") as (net, location, _address):
        done = net.run("client", [program, location, cd_browse_vs_urllib.CONTAINER, str(rounds)],
                       stdout=subprocess.PIPE, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if done.returncode != 0:
            sys.exit("bench_dlna_page failed")
        ours = cd_browse_vs_urllib.milliseconds(done.stdout, "ours", items)
        table = cd_browse_vs_urllib.milliseconds(done.stdout, "table", items)
    print("page of %d items on \"All Music\", best of %d rounds:" % (items, rounds))
    print("  DLNA container page           %8.1f ms   (rounds: %s)"
          % (min(ours), ", ".join("%.0f" % t for t in ours)))
    print("  QStandardItemModel+QTableView %8.1f ms   (rounds: %s)"
          % (min(table), ", ".join("%.0f" % t for t in table)))
    print("RATIO dlna_page_open %.3f" % (min(table) / min(ours)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
