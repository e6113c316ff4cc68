#!/usr/bin/python3
"""Makes short audio files with covers embedded by independent tools, for the
tests of our cover reader: ImageMagick draws the covers, ffmpeg encodes the
audio, eyeD3 (MP3), metaflac (FLAC), AtomicParsley (M4A) and mutagen (AIFF,
WAV, Ogg) embed them.

    make_covers.py DIR

Writes into DIR the covers cover.jpg, cover.png and cover.gif, the audio
files the tests name, and, for the files with two pictures, the bytes that
mutagen lists first (first_apic.bin, first_covr.bin). Exits non-zero, with
the failing command on stderr, when a tool fails.
"""
import os
import shutil
import subprocess
import sys

from mutagen.aiff import AIFF
from mutagen.flac import Picture
from mutagen.id3 import APIC, ID3
from mutagen.mp4 import MP4
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE
import base64


def run(*args):
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(args), done.stderr.decode(errors="replace")))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cut(source, target, keep):
    with open(target, "wb") as f:
        f.write(read(source)[:keep])


def encode(target, *codec):
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
        *codec, target)


def add_apic(tags, path, mime, kind, description):
    tags.add(APIC(encoding=3, mime=mime, type=kind, desc=description, data=read(path)))


def main():
    os.chdir(sys.argv[1])
    convert = "/usr/bin/convert"
    run(convert, "-seed", "1", "-size", "64x48", "plasma:fractal", "-quality", "80", "cover.jpg")
    run(convert, "-seed", "2", "-size", "50x40", "plasma:fractal", "cover.png")
    run(convert, "-seed", "3", "-size", "30x30", "plasma:fractal", "cover.gif")
    jpg = read("cover.jpg")

    # MP3: without any tag, with ID3v1 only, with eyeD3's pictures.
    encode("untagged.mp3", "-c:a", "libmp3lame", "-id3v2_version", "0", "-write_id3v1", "0")
    encode("id3v1.mp3", "-c:a", "libmp3lame", "-id3v2_version", "0", "-write_id3v1", "1",
           "-metadata", "title=Only version one")
    shutil.copy("untagged.mp3", "eyed3.mp3")
    run("eyeD3", "--quiet", "--add-image", "cover.jpg:FRONT_COVER", "eyed3.mp3")
    shutil.copy("untagged.mp3", "two_pictures.mp3")
    run("eyeD3", "--quiet", "--add-image", "cover.png:BACK_COVER:a back",
        "--add-image", "cover.jpg:FRONT_COVER:b front", "two_pictures.mp3")
    pictures = ID3("two_pictures.mp3").getall("APIC")
    data = read("two_pictures.mp3")
    # The first one mutagen lists is also the first in the file.
    if len(pictures) != 2 or data.find(pictures[0].data) > data.find(pictures[1].data):
        sys.exit("two_pictures.mp3: unexpected picture order")
    with open("first_apic.bin", "wb") as f:
        f.write(pictures[0].data)
    eyed3 = read("eyed3.mp3")
    cut("eyed3.mp3", "truncated.mp3", eyed3.find(jpg) + len(jpg) // 2)
    shutil.copy("eyed3.mp3", "Ünïcødé ♪ – Nº 1.mp3")

    # FLAC: metaflac's picture, none, and cut inside the picture.
    encode("plain.flac", "-c:a", "flac")
    shutil.copy("plain.flac", "metaflac.flac")
    run("metaflac", "--import-picture-from=cover.png", "metaflac.flac")
    flac = read("metaflac.flac")
    cut("metaflac.flac", "truncated.flac", flac.find(read("cover.png")) + 5000)

    # M4A, AAC and ALAC, with AtomicParsley's covers.
    encode("aac.m4a", "-c:a", "aac")
    encode("alac.m4a", "-c:a", "alac")
    shutil.copy("aac.m4a", "two_covers.m4a")
    for name, covers in (("aac.m4a", ["cover.jpg"]), ("alac.m4a", ["cover.png"]),
                         ("two_covers.m4a", ["cover.png", "cover.jpg"])):
        arguments = []
        for cover in covers:
            arguments += ["--artwork", cover]
        run("AtomicParsley", name, *arguments, "--overWrite")
    with open("first_covr.bin", "wb") as f:
        f.write(bytes(MP4("two_covers.m4a").tags["covr"][0]))
    m4a = read("aac.m4a")
    cut("aac.m4a", "truncated.m4a", m4a.find(jpg) + len(jpg) // 2)

    # AIFF and WAV with an ID3v2 chunk, Ogg Vorbis with a picture comment.
    encode("mutagen.aiff", "-c:a", "pcm_s16be")
    aiff = AIFF("mutagen.aiff")
    aiff.add_tags()
    add_apic(aiff.tags, "cover.gif", "image/gif", 3, "")
    aiff.save()
    encode("mutagen.wav", "-c:a", "pcm_s16le")
    wav = WAVE("mutagen.wav")
    wav.add_tags()
    add_apic(wav.tags, "cover.jpg", "image/jpeg", 3, "")
    wav.save()
    encode("vorbis.ogg", "-c:a", "libvorbis")
    ogg = OggVorbis("vorbis.ogg")
    picture = Picture()
    picture.type, picture.mime, picture.data = 3, "image/jpeg", jpg
    ogg["metadata_block_picture"] = [base64.b64encode(picture.write()).decode("ascii")]
    ogg.save()


if __name__ == "__main__":
    main()
