#!/usr/bin/python3
"""Makes and changes a music folder of many small tagged MP3 files for the
tests that stop the desktop source while it sends its library.

    make_sync_folder.py DIR COUNT    DIR/lib with COUNT tracks, ten albums
    make_sync_folder.py DIR --change removes every seventh track, re-tags
                                     every fifth (new title and genre) and
                                     adds 40 new tracks
    make_sync_folder.py DIR --retitle COUNT
                                     re-tags every track (title "Retitled
                                     <n>") and adds COUNT new tracks
    make_sync_folder.py DIR --retag FILE TITLE
                                     re-tags FILE (title TITLE) as many tag
                                     editors do: a copy tagged, then renamed
                                     over the file
    make_sync_folder.py DIR --huge FILE LENGTH PAIR_AT
                                     writes FILE, tagged with texts of
                                     LENGTH characters (the title; 5000 for
                                     artist, album and genre), each with a
                                     character beyond the BMP (two UTF-16
                                     units) at code point PAIR_AT

sox makes one second of audio, lame encodes it, mutagen tags each copy.
"""
import os
import shutil
import subprocess
import sys

from mutagen.easyid3 import EasyID3


def run(*args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(args), done.stderr.decode(errors="replace")))


def base(dir):
    mp3 = os.path.join(dir, "base.mp3")
    if not os.path.exists(mp3):
        wav = os.path.join(dir, "base.wav")
        run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440")
        run("lame", "--quiet", "-b", "32", wav, mp3)
    return mp3


def tag(path, number, title, genre="Rock"):
    tags = EasyID3()
    tags["title"] = title
    tags["artist"] = "Artist %d" % (number % 10)
    tags["album"] = "Album %d" % (number % 10)
    tags["tracknumber"] = str(number // 10 + 1)
    tags["genre"] = genre
    tags.save(path)


def huge_text(letter, length, pair_at):
    """A text of length characters, "𝄞" (MUSICAL SYMBOL G CLEF)
    at pair_at, the given letter everywhere else."""
    return letter * pair_at + "\U0001D11E" + letter * (length - pair_at - 1)


def huge(dir, path, length, pair_at):
    shutil.copyfile(base(dir), path)
    tags = EasyID3()
    tags["title"] = huge_text("t", length, pair_at)
    tags["artist"] = huge_text("p", 5000, pair_at)
    tags["album"] = huge_text("a", 5000, pair_at)
    tags["genre"] = huge_text("g", 5000, pair_at)
    tags["tracknumber"] = "1"
    tags.save(path)


def add(dir, lib, number):
    folder = os.path.join(lib, "Album %d" % (number % 10))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "Track %04d.mp3" % number)
    shutil.copyfile(base(dir), path)
    tag(path, number, "Song %d" % number)


def tracks(lib):
    found = []
    for root, _dirs, files in os.walk(lib):
        for name in files:
            found.append(os.path.join(root, name))
    return sorted(found)


def main():
    dir = sys.argv[1]
    lib = os.path.join(dir, "lib")
    if sys.argv[2] == "--retag":
        path, title = sys.argv[3], sys.argv[4]
        shutil.copyfile(path, path + ".new")
        tag(path + ".new", int(os.path.basename(path)[6:10]), title)
        os.rename(path + ".new", path)
        return
    if sys.argv[2] == "--huge":
        huge(dir, sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
        return
    if sys.argv[2] == "--retitle":
        paths = tracks(lib)
        for path in paths:
            number = int(os.path.basename(path)[6:10])
            tag(path, number, "Retitled %d" % number)
            stat = os.stat(path)
            os.utime(path, (stat.st_atime, stat.st_mtime + 2))
        first = max(int(os.path.basename(p)[6:10]) for p in paths) + 1
        for number in range(first, first + int(sys.argv[3])):
            add(dir, lib, number)
    elif sys.argv[2] == "--change":
        paths = tracks(lib)
        for index, path in enumerate(paths):
            if index % 7 == 0:
                os.remove(path)
            elif index % 5 == 0:
                number = int(os.path.basename(path)[6:10])
                tag(path, number, "Changed %d" % number, "Jazz")
                # A whole second later, whatever the file system's clock.
                stat = os.stat(path)
                os.utime(path, (stat.st_atime, stat.st_mtime + 2))
        first = max(int(os.path.basename(p)[6:10]) for p in paths) + 1
        for number in range(first, first + 40):
            add(dir, lib, number)
    else:
        for number in range(int(sys.argv[2])):
            add(dir, lib, number)
    print(len(tracks(lib)))


if __name__ == "__main__":
    main()
