#!/usr/bin/env python3
"""Writes a small folder of generated music for the demo: a few albums of
short tones in MP3, FLAC and AAC (MP4), tagged (title, artist, album
artist, album, track number, genre, year) with a cover embedded in every
file and beside them as cover.jpg (ffmpeg and python3-mutagen).

  demo_music.py FOLDER     (FOLDER must not exist or be empty)

Prints the number of tracks written and exits 0 only when every file is
written. SIGINT or SIGTERM stops it at once: the encoders still running
are ended and the program dies of that signal, without a traceback, so
that the shell that started it stops too (scripts/demo.sh starts it with
both signals blocked: one that comes before its handlers are in place
waits for them). An encoder that fails ends it with one line and status 1.
"""
import concurrent.futures
import os
import signal
import subprocess
import sys
import threading

from mutagen.flac import FLAC, Picture
from mutagen.id3 import APIC, ID3, TALB, TCON, TDRC, TIT2, TPE1, TPE2, TRCK
from mutagen.mp4 import MP4, MP4Cover

ALBUMS = [
    # (album, artist, genre, year, cover colours, format, tracks)
    ("Harbour Lights", "The Quiet Tides", "Ambient", "2019", ("0x1e3c72", "0x2a9df4"), "mp3",
     ["Low Water", "Gulls at Dawn", "Night Ferry"]),
    ("Copper Fields", "Mara Ostlund", "Folk", "2021", ("0xb24a1d", "0xf7c948"), "flac",
     ["Rust and Rain", "Harvest Song", "The Long Road", "Ember"]),
    ("Signal Garden", "Delta Nine", "Electronic", "2023", ("0x134e3a", "0x9be15d"), "m4a",
     ["Carrier", "Sideband", "Phase Lock"]),
]
ENCODERS = {"mp3": ["-c:a", "libmp3lame", "-q:a", "6"], "flac": ["-c:a", "flac"],
            # The index first, so that a player can decode it as it arrives.
            "m4a": ["-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"]}


class Stopped(Exception):
    """A signal asked the generation to stop."""


class Failed(Exception):
    """An encoder could not make a file."""


class Encoders:
    """The ffmpeg processes running, so that a stop ends them."""

    def __init__(self):
        # Re-entrant: a signal's handler runs in the main thread, which may
        # hold it at that moment.
        self.lock = threading.RLock()
        self.running = set()
        self.signal = None  # the signal that asked to stop

    def stop(self, signum):
        with self.lock:
            self.signal = self.signal or signum
            for process in self.running:
                if process.poll() is None:
                    process.terminate()

    def run(self, args):
        with self.lock:
            if self.signal:
                raise Stopped()
            process = subprocess.Popen(
                ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", *args],
                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
            self.running.add(process)
        error = process.communicate()[1]
        with self.lock:
            self.running.discard(process)
            if self.signal:
                raise Stopped()
        if process.returncode != 0:
            raise Failed("ffmpeg ended with %d: %s" % (
                process.returncode, error.decode("utf-8", "replace").strip()[-300:]))


ENCODERS_RUNNING = Encoders()


def ffmpeg(*args):
    ENCODERS_RUNNING.run(args)


def make_cover(path, colours):
    ffmpeg("-f", "lavfi", "-i",
           "gradients=s=300x300:c0=%s:c1=%s:x0=0:y0=0:x1=300:y1=300,"
           "drawbox=x=75:y=75:w=150:h=150:color=white@0.3:t=fill" % colours,
           "-frames:v", "1", path)
    with open(path, "rb") as f:
        return f.read()


def picture(cover):
    art = Picture()
    art.type = 3
    art.mime = "image/jpeg"
    art.width = art.height = 300
    art.depth = 24
    art.data = cover
    return art


def tag(path, kind, album, artist, genre, year, number, title, cover):
    if kind == "mp3":
        tags = ID3()
        for frame in (TIT2(encoding=3, text=title), TPE1(encoding=3, text=artist),
                      TPE2(encoding=3, text=artist), TALB(encoding=3, text=album),
                      TRCK(encoding=3, text=str(number)), TCON(encoding=3, text=genre),
                      TDRC(encoding=3, text=year),
                      APIC(encoding=3, mime="image/jpeg", type=3, desc="cover", data=cover)):
            tags.add(frame)
        tags.save(path)
        return
    if kind == "m4a":
        audio = MP4(path)
        audio.update({"\xa9nam": [title], "\xa9ART": [artist], "aART": [artist],
                      "\xa9alb": [album], "trkn": [(number, 0)], "\xa9gen": [genre],
                      "\xa9day": [year],
                      "covr": [MP4Cover(cover, imageformat=MP4Cover.FORMAT_JPEG)]})
        audio.save()
        return
    audio = FLAC(path)
    audio.update({"title": title, "artist": artist, "albumartist": artist, "album": album,
                  "tracknumber": str(number), "genre": genre, "date": year})
    audio.add_picture(picture(cover))
    audio.save()


def make_track(job):
    path, kind, album, artist, genre, year, number, title, cover, index = job
    # A chord of two tones, 3 to 5 seconds long, a little different for
    # each track.
    base = 220 * (index + 1) + 30 * number
    seconds = 3 + (number + index) % 3
    ffmpeg("-f", "lavfi", "-i", "sine=f=%d:d=%d" % (base, seconds),
           "-f", "lavfi", "-i", "sine=f=%d:d=%d" % (base * 3 // 2, seconds),
           "-filter_complex", "amix=inputs=2,volume=0.5", "-ac", "2", "-ar", "44100",
           *ENCODERS[kind], path)
    tag(path, kind, album, artist, genre, year, number, title, cover)


def generate(root):
    jobs = []
    for index, (album, artist, genre, year, colours, kind, titles) in enumerate(ALBUMS):
        folder = os.path.join(root, artist, album)
        os.makedirs(folder, exist_ok=True)
        cover = make_cover(os.path.join(folder, "cover.jpg"), colours)
        for number, title in enumerate(titles, 1):
            path = os.path.join(folder, "%02d %s.%s" % (number, title, kind))
            jobs.append((path, kind, album, artist, genre, year, number, title, cover, index))
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        pending = {pool.submit(make_track, job) for job in jobs}
        try:
            # With a time-out, so that the main thread comes back to run a
            # signal's handler.
            while pending:
                done, pending = concurrent.futures.wait(
                    pending, timeout=0.2, return_when=concurrent.futures.FIRST_EXCEPTION)
                for future in done:
                    future.result()
                if ENCODERS_RUNNING.signal:
                    raise Stopped()
        except BaseException:
            for future in pending:
                future.cancel()
            raise
    return len(jobs)


def die_of(signum):
    """Ends the program by the signal itself, as its default action does:
    the shell that waits for it sees that it was stopped."""
    signal.signal(signum, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signum})
    os.kill(os.getpid(), signum)
    sys.exit(128 + signum)  # not reached


def main():
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda number, _frame: ENCODERS_RUNNING.stop(number))
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT, signal.SIGTERM})
    if len(sys.argv) != 2:
        sys.exit("usage: demo_music.py FOLDER")
    root = sys.argv[1]
    if os.path.exists(root) and os.listdir(root):
        sys.exit("not empty: %s" % root)
    try:
        count = generate(root)
    except Exception as failure:  # one line, no traceback
        # A stop's encoders end with a failure of their own: the signal is
        # what ended the generation.
        ENCODERS_RUNNING.stop(0)
        if ENCODERS_RUNNING.signal:
            die_of(ENCODERS_RUNNING.signal)
        sys.exit("demo_music: %s" % failure)
    print(count)


if __name__ == "__main__":
    main()
