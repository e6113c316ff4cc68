#!/usr/bin/python3
"""Importing a music folder against minidlna scanning the same tree.

  sudo ./bench/folder_import_vs_minidlna.py [--files N] [--corpus DIR] [--program P]

Writes (once, kept in DIR between runs, default
/var/tmp/orvane-folder-bench-N) N files (default 10,000): MP3, FLAC and M4A
in turn, 1 or 2 s long, five tracks per album folder, each track with its
album's cover embedded (N/5 distinct 500x500 JPEGs). The audio is encoded
once by lame, flac and ffmpeg; each file is a copy tagged by mutagen.

Then, in this run:
  - bench_folder_scanner (build-bench/bench/, or --program): a new music
    folder database and its walker import the tree, in a process of its own
    (run as the user nobody, as the folder tests do), until the scan ends;
  - the same program again: the rescan with no change;
  - minidlnad -R on the same tree, inside a throw-away test network
    (tests/network/testnet.py, so its announcements stay inside), timed from
    its start to its "finished" log line.
Prints files/s and peak RSS (wait4) of each and ends with
RATIO folder_import_vs_minidlna (our files/s / minidlna's) and
RATIO folder_rescan_vs_import (import time / rescan time).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "network"))
import testnet  # noqa: E402

from mutagen.flac import FLAC, Picture  # noqa: E402
from mutagen.id3 import APIC, ID3, TALB, TCON, TIT2, TPE1, TRCK  # noqa: E402
from mutagen.mp4 import MP4, MP4Cover  # noqa: E402

PER_ALBUM = 5
KINDS = ("mp3", "flac", "m4a")


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def base_clips(folder):
    """One clip per kind and length, encoded once."""
    clips = {}
    for seconds in (1, 2):
        wav = os.path.join(folder, "base%d.wav" % seconds)
        run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=%d" % seconds, "-ac", "2", wav)
        clips["mp3", seconds] = os.path.join(folder, "base%d.mp3" % seconds)
        run("lame", "--quiet", "-b", "128", wav, clips["mp3", seconds])
        clips["flac", seconds] = os.path.join(folder, "base%d.flac" % seconds)
        run("flac", "-s", "-f", "-o", clips["flac", seconds], wav)
        clips["m4a", seconds] = os.path.join(folder, "base%d.m4a" % seconds)
        run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "96k",
            clips["m4a", seconds])
    return clips


def covers(folder, count):
    """count distinct 500x500 JPEGs: PPMs written here, converted in batches."""
    os.makedirs(folder, exist_ok=True)

    def batch(start):
        stop = min(start + 100, count)
        ppms = []
        for i in range(start, stop):
            r, g, b = (i * 37) % 256, (i * 101) % 256, (i // 256 * 67 + i) % 256
            rows = b"".join(bytes([r, (g + y) % 256, b]) * 250 + bytes([b, r, (y * 3) % 256]) * 250
                            for y in range(500))
            ppm = os.path.join(folder, "%05d.ppm" % i)
            with open(ppm, "wb") as f:
                f.write(b"P6 500 500 255\n" + rows)
            ppms.append(ppm)
        run("mogrify", "-limit", "thread", "1", "-format", "jpg", "-quality", "85", *ppms)
        for ppm in ppms:
            os.remove(ppm)

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(batch, range(0, count, 100)))
    return [os.path.join(folder, "%05d.jpg" % i) for i in range(count)]


def make_corpus(root, count):
    done = os.path.join(root, "complete")
    if os.path.exists(done):
        return os.path.join(root, "music")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    scratch = os.path.join(root, "scratch")
    os.makedirs(scratch)
    clips = base_clips(scratch)
    images = covers(os.path.join(root, "covers"), (count + PER_ALBUM - 1) // PER_ALBUM)
    music = os.path.join(root, "music")

    def album(a):
        with open(images[a], "rb") as f:
            cover = f.read()
        artist = "Artist %03d" % (a // 10)
        name = "Album %05d" % a
        folder = os.path.join(music, artist, name)
        os.makedirs(folder, exist_ok=True)
        for t in range(PER_ALBUM):
            i = a * PER_ALBUM + t
            if i >= count:
                break
            kind = KINDS[i % 3]
            title = "Track %05d" % i
            path = os.path.join(folder, "%02d %s.%s" % (t + 1, title, kind))
            shutil.copyfile(clips[kind, 1 + i % 2], path)
            if kind == "mp3":
                tags = ID3()
                tags.add(TIT2(encoding=3, text=title))
                tags.add(TPE1(encoding=3, text=artist))
                tags.add(TALB(encoding=3, text=name))
                tags.add(TCON(encoding=3, text="Genre %d" % (a % 20)))
                tags.add(TRCK(encoding=3, text=str(t + 1)))
                tags.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=cover))
                tags.save(path)
            elif kind == "flac":
                tags = FLAC(path)
                tags.update({"title": title, "artist": artist, "album": name,
                             "genre": "Genre %d" % (a % 20), "tracknumber": str(t + 1)})
                picture = Picture()
                picture.type, picture.mime, picture.data = 3, "image/jpeg", cover
                picture.width = picture.height = 500
                picture.depth = 24
                tags.add_picture(picture)
                tags.save()
            else:
                tags = MP4(path)
                tags.update({"\xa9nam": [title], "\xa9ART": [artist], "\xa9alb": [name],
                             "\xa9gen": ["Genre %d" % (a % 20)], "trkn": [(t + 1, PER_ALBUM)],
                             "covr": [MP4Cover(cover, MP4Cover.FORMAT_JPEG)]})
                tags.save()

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(album, range(len(images))))
    shutil.rmtree(scratch)
    with open(done, "w") as f:
        f.write("%d\n" % count)
    return music


def waited(process):
    _, status, usage = os.wait4(process.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss / 1024.0


def ours(program, work, music, count):
    start = time.perf_counter()
    process = subprocess.Popen([program, work, music, "full"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C.UTF-8"))
    out = process.stdout.read().decode()
    err = process.stderr.read()
    code, rss = waited(process)
    seconds = time.perf_counter() - start
    if code != 0 or out.split() != ["done", str(count)]:
        sys.exit("our scan failed (%d, %r): %s" % (code, out, err.decode(errors="replace")[-2000:]))
    return seconds, rss


def minidlna(work, music, count):
    with testnet.TestNetwork({"dlna": [0]}, tag="f") as net:
        conf = os.path.join(work, "minidlna.conf")
        log = os.path.join(work, "minidlna.log")
        with open(conf, "w") as f:
            f.write("media_dir=A,%s\nport=8200\nnetwork_interface=eth0\nfriendly_name=Bench\n"
                    "db_dir=%s\nlog_dir=%s\ninotify=no\n"
                    % (music, os.path.join(work, "db"), work))
        start = time.perf_counter()
        process = net.popen("dlna", ["minidlnad", "-f", conf, "-P", os.path.join(work, "pid"),
                                     "-S", "-R"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finished = None
        while time.perf_counter() - start < 3600:
            if process.poll() is not None:
                sys.exit("minidlnad exited during its scan")
            if os.path.exists(log):
                with open(log, errors="replace") as f:
                    for line in f:
                        if "Scanning" in line and "finished" in line:
                            finished = line.strip()
            if finished:
                break
            time.sleep(0.02)
        seconds = time.perf_counter() - start
        process.terminate()
        _, rss = waited(process)
    if not finished:
        sys.exit("minidlna did not finish its scan")
    return seconds, rss, finished


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--corpus")
    parser.add_argument("--program", default=os.path.join(SOURCE, "build-bench", "bench",
                                                           "bench_folder_scanner"))
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("run as root (test network; the scanner runs as nobody)")
    if not os.path.exists(args.program):
        sys.exit("build bench_folder_scanner first (see bench/README.md)")
    root = args.corpus or "/var/tmp/orvane-folder-bench-%d" % args.files
    made = time.perf_counter()
    music = make_corpus(root, args.files)
    print("corpus: %d files in %s (%.0f s to make, or kept)" % (
        args.files, music, time.perf_counter() - made))
    subprocess.run(["chmod", "-R", "a+rX", root], check=True)
    work = tempfile.mkdtemp(prefix="folder_bench_")
    try:
        os.chmod(work, 0o777)
        ours_dir = os.path.join(work, "ours")
        os.makedirs(ours_dir)
        os.chmod(ours_dir, 0o777)
        dlna_dir = os.path.join(work, "minidlna")
        os.makedirs(dlna_dir)
        import_s, import_rss = ours(args.program, ours_dir, music, args.files)
        rescan_s, rescan_rss = ours(args.program, ours_dir, music, args.files)
        dlna_s, dlna_rss, line = minidlna(dlna_dir, music, args.files)
        print("minidlna: %s" % line)
        print("our import: %.2f s, %.0f files/s, peak RSS %.1f MiB" % (
            import_s, args.files / import_s, import_rss))
        print("our rescan, no change: %.3f s, %.0f files/s, peak RSS %.1f MiB" % (
            rescan_s, args.files / rescan_s, rescan_rss))
        print("minidlna -R scan to \"finished\": %.2f s, %.0f files/s, peak RSS %.1f MiB" % (
            dlna_s, args.files / dlna_s, dlna_rss))
        print("RATIO folder_import_vs_minidlna %.3f" % (dlna_s / import_s))
        print("RATIO folder_rescan_vs_import %.3f" % (import_s / rescan_s))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
