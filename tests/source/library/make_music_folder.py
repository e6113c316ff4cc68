#!/usr/bin/python3
"""Makes a music folder for the folder walk tests with independent tools, and
says what a walk must find in it, as mutagen and ffprobe read the files.

    make_music_folder.py DIR

sox and ffmpeg make the audio; lame, flac and oggenc encode it; eyeD3 (MP3,
with an APIC cover), metaflac (FLAC, with a picture), AtomicParsley (M4A,
with a covr item), mutagen (AIFF, WAV) and vorbiscomment (Ogg) tag it.
Writes the library into DIR/lib (plus DIR/outside, which a link in the
library points to) and prints one JSON object on standard output:

  "tracks":   {relative path: {"title", "performer", "album", "albumArtist",
               "position", "duration" (ms, whole seconds), "genre" (only for
               tagged files), "cover" (the folder image's relative path,
               "EMBEDDED" for the picture tagged into the file, or null)}} -- the rows of a walk with the filter on
  "hidef":    the rows (as in "tracks") that only a walk with the filter off stores
  "filtered_on", "filtered_off": the filtered-file entries of a first walk
               ([format, rate, depth, protected, relative path]), in path order

Exits non-zero, with the failing command on stderr, when a tool fails.
"""
import json
import os
import random
import shutil
import subprocess
import sys

import mutagen

from mutagen.aiff import AIFF
from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TCON, TIT2, TPE1, TRCK
from mutagen.mp3 import MP3
from mutagen.mp4 import MP4
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE

SECONDS = "2.5"  # whole seconds: 2 whatever a reader's rounding


def run(*args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(args), done.stderr.decode(errors="replace")))
    return done.stdout


def sox(target, rate, bits, kind="wav"):
    run("sox", "-n", "-r", str(rate), "-b", str(bits), "-c", "2", "-t", kind, target,
        "synth", SECONDS, "sine", "440")


def probe(path):
    out = run("ffprobe", "-v", "error", "-show_entries",
              "stream=sample_rate,bits_per_raw_sample,bits_per_sample:format=duration",
              "-of", "json", path)
    data = json.loads(out)
    stream = data["streams"][0]
    bits = int(stream.get("bits_per_raw_sample") or 0) or int(stream.get("bits_per_sample") or 0)
    # The length as the file's headers give it (a cut MP3 keeps its header's).
    length = mutagen.File(path).info.length
    return int(stream["sample_rate"]), bits, int(length) * 1000


def id3_tags(tags, title, artist, album, genre, track):
    tags.add(TIT2(encoding=3, text=title))
    tags.add(TPE1(encoding=3, text=artist))
    tags.add(TALB(encoding=3, text=album))
    tags.add(TCON(encoding=3, text=genre))
    if track:
        tags.add(TRCK(encoding=3, text=str(track)))


def main():
    out = sys.argv[1]
    lib = os.path.join(out, "lib")
    outside = os.path.join(out, "outside")
    shutil.rmtree(lib, ignore_errors=True)
    shutil.rmtree(outside, ignore_errors=True)
    album = os.path.join(lib, "Artist", "Album")
    for d in (album, os.path.join(album, "Sub"), os.path.join(album, "Booklet.itlp"),
              os.path.join(album, "Booklet.ITLP"), os.path.join(lib, "Vol. 2"), outside,
              os.path.join(lib, "Only Images", "Deeper")):
        os.makedirs(d, exist_ok=True)
    tmp = os.path.join(out, "tmp")
    os.makedirs(tmp, exist_ok=True)
    cover = os.path.join(album, "cover.jpg")
    run("convert", "-size", "64x64", "xc:red", cover)
    embedded = os.path.join(tmp, "embedded.png")
    run("convert", "-size", "48x48", "xc:blue", embedded)
    run("convert", "-size", "32x32", "xc:green", os.path.join(lib, "Only Images", "front.png"))

    base16 = os.path.join(tmp, "base16.wav")
    sox(base16, 44100, 16)

    def mp3(path):
        run("lame", "--quiet", "-b", "128", base16, path)

    # The library's root: no album artist folder above it.
    mp3(os.path.join(lib, "07 - Intro.mp3"))
    flac_intro = os.path.join(lib, "3 Intro.flac")
    run("flac", "-s", "-f", "-o", flac_intro, base16)
    run("metaflac", "--set-tag=TITLE=Intro", "--set-tag=ARTIST=Root Artist",
        "--set-tag=GENRE=Jazz", flac_intro)
    why = os.path.join(lib, "Why?.mp3")
    mp3(why)
    run("eyeD3", "-Q", "--no-color", "-t", "Why", "-a", "Asker", "-A", "Questions", "-n", "2",
        "-G", "Pop", why)
    hash_flac = os.path.join(lib, "#1.flac")
    run("flac", "-s", "-f", "-o", hash_flac, base16)
    run("metaflac", "--set-tag=TITLE=Number One", "--set-tag=ARTIST=Hasher",
        "--set-tag=ALBUM=Signs", "--set-tag=TRACKNUMBER=1", hash_flac)
    mp3(os.path.join(lib, "Cafe\u0301.mp3"))  # NFD
    with open(os.path.join(lib, "cddbinfo.txt"), "w") as f:
        f.write("not audio\n")
    with open(os.path.join(lib, "CDDBINFO.TXT"), "w") as f:
        f.write("not audio\n")
    for name in ("song.WMA", "song.m4p", "clip.mov", "notes.xml"):
        with open(os.path.join(lib, name), "wb") as f:
            f.write(b"\0" * 64)
    mp3(os.path.join(tmp, "whole.mp3"))
    with open(os.path.join(tmp, "whole.mp3"), "rb") as f:
        whole = f.read()
    # Cut in the middle of its frames: still audio, as its header says.
    with open(os.path.join(lib, "truncated.mp3"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    # Cut inside the stream description: not audio.
    with open(flac_intro, "rb") as f:
        head = f.read(30)
    with open(os.path.join(lib, "truncated.flac"), "wb") as f:
        f.write(head)
    open(os.path.join(lib, "empty.mp3"), "wb").close()
    rng = random.Random(7)
    with open(os.path.join(lib, "random.flac"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(4096)))
    # A name that is not UTF-8.
    mp3(os.path.join(os.fsencode(lib), b"bad\xff.mp3"))
    mp3(os.path.join(lib, "Vol. 2", "Track.mp3"))
    mp3(os.path.join(outside, "Elsewhere.mp3"))
    os.symlink(outside, os.path.join(lib, "Outside Link"))
    os.symlink("..", os.path.join(album, "Loop"))
    mp3(os.path.join(lib, "Only Images", "Deeper", "Deep.mp3"))

    # Artist/Album: tagged files of every kind.
    tagged = os.path.join(album, "01 Tagged.mp3")
    mp3(tagged)
    run("eyeD3", "-Q", "--no-color", "-t", "Tagged Song", "-a", "Singer", "-A", "Record",
        "-n", "1", "-G", "Rock", "--add-image", embedded + ":FRONT_COVER", tagged)
    flacs = {"flac16.flac": (44100, 16), "flac24_96.flac": (96000, 24),
             "flac24_176.flac": (176400, 24)}
    for number, (name, (rate, bits)) in enumerate(sorted(flacs.items()), start=2):
        wav = os.path.join(tmp, name + ".wav")
        sox(wav, rate, bits)
        path = os.path.join(album, name)
        run("flac", "-s", "-f", "-o", path, wav)
        run("metaflac", "--set-tag=TITLE=%s" % name, "--set-tag=ARTIST=Flacker",
            "--set-tag=ALBUM=Lossless", "--set-tag=TRACKNUMBER=%d" % number, path)
    run("metaflac", "--import-picture-from=" + embedded, os.path.join(album, "flac16.flac"))
    alacs = {"alac16_48.m4a": (48000, "s16p"), "alac24_48.m4a": (48000, "s32p"),
             "alac24_44.m4a": (44100, "s32p")}
    for name, (rate, fmt) in sorted(alacs.items()):
        wav = os.path.join(tmp, name + ".wav")
        sox(wav, rate, 24)
        path = os.path.join(album, name)
        run("ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "alac", "-sample_fmt", fmt, path)
        run("AtomicParsley", path, "--title", name, "--artist", "Apple", "--album", "Lossless",
            "--genre", "Classical", "--tracknum", "5", "--overWrite")
    aac = os.path.join(album, "aac.m4a")
    run("ffmpeg", "-v", "error", "-y", "-i", base16, "-c:a", "aac", "-b:a", "96k", aac)
    run("AtomicParsley", aac, "--title", "Advanced", "--artist", "Coder", "--album", "Record",
        "--tracknum", "6", "--artwork", embedded, "--overWrite")
    with open(aac, "rb") as f:
        data = f.read()
    at = data.index(b"mp4a", data.index(b"stsd"))
    with open(os.path.join(album, "drms.m4a"), "wb") as f:
        f.write(data[:at] + b"drms" + data[at + 4:])
    ogg = os.path.join(album, "vorbis.ogg")
    run("oggenc", "-Q", "-o", ogg, base16)
    run("vorbiscomment", "-w", "-t", "TITLE=Vorbis", "-t", "ARTIST=Oggy", ogg)
    for name, bits in (("wav16.wav", 16), ("wav32.wav", 32)):
        path = os.path.join(album, name)
        sox(path, 44100, bits)
        wave = WAVE(path)
        wave.add_tags()
        id3_tags(wave.tags, name, "Waver", "Raw", "Ambient", 8)
        wave.save()
    aiff = os.path.join(album, "sound.aiff")
    sox(aiff, 44100, 16, "aiff")
    tags = AIFF(aiff)
    tags.add_tags()
    id3_tags(tags.tags, "Apple Sound", "Aiffer", "Raw", "Ambient", 9)
    tags.save()
    mp3(os.path.join(album, "Sub", "Inherit.mp3"))
    mp3(os.path.join(album, "Booklet.itlp", "Hidden.mp3"))
    mp3(os.path.join(album, "Booklet.ITLP", "Shown.mp3"))
    shutil.rmtree(tmp)

    # What a walk must find: tags as mutagen reads them, numbers from ffprobe,
    # the gaps filled from the folders.
    tracks = {}
    hidef = []
    filtered_on = []
    filtered_off = []

    def entry(rel, fmt, rate, depth, protected, target):
        target.append([fmt, rate, depth, protected, rel])

    def add(rel, title, performer, album_name, position, genre=None, cover=None):
        path = os.path.join(lib, rel)
        rate, bits, duration = probe(path)
        folders = rel.split("/")[:-1]
        album_fallback = folders[-1] if folders else "lib"
        artist_fallback = folders[-2] if len(folders) >= 2 else ("lib" if len(folders) == 1 else "")
        album_artist = artist_fallback or performer or "Unknown Artist"
        row = {"title": title, "performer": performer or album_artist,
               "album": album_name or album_fallback or "Unknown Album",
               "albumArtist": album_artist, "position": max(position, 1),
               "duration": duration, "cover": cover}
        if genre is not None:
            row["genre"] = genre
        tracks[rel] = row
        return rate, bits

    def tags_of(rel):
        path = os.path.join(lib, rel)
        if rel.endswith(".mp3"):
            audio = MP3(path)
            t = audio.tags or {}
            get = lambda k: str(t[k].text[0]) if k in t else ""
            return get("TIT2"), get("TPE1"), get("TALB"), get("TCON"), int((get("TRCK") or "0").split("/")[0])
        if rel.endswith(".flac"):
            audio = FLAC(path)
            get = lambda k: audio.get(k, [""])[0]
            return get("title"), get("artist"), get("album"), get("genre"), int(get("tracknumber") or 0)
        if rel.endswith(".m4a"):
            audio = MP4(path)
            get = lambda k: str(audio.tags.get(k, [""])[0])
            track = audio.tags.get("trkn", [(0, 0)])[0][0]
            return get("\xa9nam"), get("\xa9ART"), get("\xa9alb"), get("\xa9gen"), track
        audio = WAVE(path) if rel.endswith(".wav") else AIFF(path)
        t = audio.tags
        get = lambda k: str(t[k].text[0]) if k in t else ""
        return get("TIT2"), get("TPE1"), get("TALB"), get("TCON"), int(get("TRCK") or 0)

    # Untagged: title from the name, position from its leading number.
    add("07 - Intro.mp3", "07 - Intro", "", "", 7)
    add("truncated.mp3", "truncated", "", "", 1)
    add("Cafe\u0301.mp3", "Cafe\u0301", "", "", 1)
    add("Vol. 2/Track.mp3", "Track", "", "", 1)
    add("Only Images/Deeper/Deep.mp3", "Deep", "", "", 1)
    add("Artist/Album/Sub/Inherit.mp3", "Inherit", "", "", 1, cover="Artist/Album/cover.jpg")
    add("Artist/Album/Booklet.ITLP/Shown.mp3", "Shown", "", "", 1,
        cover="Artist/Album/cover.jpg")
    for rel in ("3 Intro.flac", "Why?.mp3", "#1.flac", "Artist/Album/01 Tagged.mp3",
                "Artist/Album/flac16.flac", "Artist/Album/flac24_96.flac",
                "Artist/Album/flac24_176.flac", "Artist/Album/alac16_48.m4a",
                "Artist/Album/alac24_48.m4a", "Artist/Album/alac24_44.m4a",
                "Artist/Album/aac.m4a", "Artist/Album/wav16.wav", "Artist/Album/wav32.wav",
                "Artist/Album/sound.aiff"):
        title, artist, album_name, genre, track = tags_of(rel)
        position = track
        if track < 1:
            digits = ""
            for c in os.path.basename(rel):
                if not c.isdigit():
                    break
                digits += c
            position = int(digits) if digits else 0
        cover = None
        if rel in ("Artist/Album/01 Tagged.mp3", "Artist/Album/flac16.flac",
                   "Artist/Album/aac.m4a"):
            cover = "EMBEDDED"
        elif rel.startswith("Artist/Album/"):
            cover = "Artist/Album/cover.jpg"
        rate, bits = add(rel, title, artist, album_name, position, genre, cover)
        name = os.path.basename(rel)
        fmt = {"flac": "flac", "m4a": "alac", "wav": "wav", "aiff": "AIFF"}.get(name.rsplit(".", 1)[-1])
        if fmt and fmt != "alac" and (rate > 96000 or bits >= 25):
            hidef.append(rel)
            entry(rel, fmt, rate, bits, False, filtered_on)
        if fmt == "alac" and rate >= 44101 and bits != 16:
            hidef.append(rel)
            entry(rel, fmt, rate, bits, False, filtered_on)
    # The byte-patched protected file, the Ogg file and the names left out.
    for target in (filtered_on, filtered_off):
        # Its description no longer says "mp4a": no reader finds a rate in it.
        entry("Artist/Album/drms.m4a", "aac", 0, 0, True, target)
        ogg_rate = OggVorbis(ogg).info.sample_rate
        entry("Artist/Album/vorbis.ogg", "Vorbis", ogg_rate, 0, False, target)
        entry("song.WMA", "wma", 0, 0, False, target)
        entry("song.m4p", "aac", 0, 0, True, target)
        # Passed over, and said so: the name as it reads with the bad byte
        # replaced.
        entry("bad\ufffd.mp3", "unknown", 0, 0, False, target)
        # Audio names on what is no audio: refused, and said so.
        for rel in ("empty.mp3", "random.flac", "truncated.flac"):
            entry(rel, "unknown", 0, 0, False, target)
    hidef_tracks = {rel: tracks.pop(rel) for rel in hidef}
    filtered_on.sort(key=lambda e: e[4])
    filtered_off.sort(key=lambda e: e[4])
    print(json.dumps({"tracks": tracks, "hidef": hidef_tracks, "filtered_on": filtered_on,
                      "filtered_off": filtered_off}))


if __name__ == "__main__":
    main()
