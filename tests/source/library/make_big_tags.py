#!/usr/bin/env python3
"""Gives an audio file four huge texts: title, artist, album and genre.

make_big_tags.py FORMAT FILE BYTES [COVER_BYTES]
FORMAT is m4a (an MP4 file whose "moov" atom is its last), ape (an APEv2
tag at the end of an MP3 file), ogg (Vorbis, Opus or Speex), flac, wav-id3
(an ID3v2.4 tag in an "id3 " chunk of a WAV file), aiff-id3 (the same in an
"ID3 " chunk of an AIFF file) or wav-info (a LIST chunk of INFO texts); each
text is BYTES bytes of one letter: I (title), P (artist), A (album), C
(genre). ogg-setup gives an Ogg Vorbis file a setup packet of COVER_BYTES
(5 MB when not given) as well; ogg-first-page lays the comment out from the
first page on, after the first packet. With
m4a-cover, the MP4 file gets the title "Cover" and a cover of BYTES bytes
(a JPEG start, then the letter J) in its items instead; mp3-cover gives an
MP3 file an ID3v2.4 tag of that title and front cover (APIC) in place of
its own, wav-id3-cover the same tag in an "id3 " chunk of a WAV file (in
place of its own). With COVER_BYTES,
an m4a or ape file gets such a cover beside its four texts. A FLAC
file's comment block holds 16 MB at most: give it less. Written here, not
by a tagging library, which takes minutes and gigabytes for such texts.
"""
import struct
import sys
import zlib

LETTERS = (("TITLE", b"I"), ("ARTIST", b"P"), ("ALBUM", b"A"), ("GENRE", b"C"))


def atom(name, content):
    return struct.pack(">I", len(content) + 8) + name + content


def atoms(data):
    """The atoms of data, as (name, start, end)."""
    found, offset = [], 0
    while offset + 8 <= len(data):
        size, name = struct.unpack(">I4s", data[offset:offset + 8])
        found.append((name, offset, offset + size))
        offset += size
    return found


def jpeg(size):
    return b"\xff\xd8\xff\xe0" + b"J" * (size - 4)


def m4a(data, size, cover=False, cover_size=0):
    names = {"TITLE": b"\xa9nam", "ARTIST": b"\xa9ART", "ALBUM": b"\xa9alb", "GENRE": b"\xa9gen"}
    if cover:
        items = (atom(b"\xa9nam", atom(b"data", struct.pack(">II", 1, 0) + b"Cover"))
                 + atom(b"covr", atom(b"data", struct.pack(">II", 13, 0) + jpeg(size))))
    else:
        items = b"".join(atom(names[key], atom(b"data", struct.pack(">II", 1, 0) + letter * size))
                         for key, letter in LETTERS)
        if cover_size:
            items += atom(b"covr", atom(b"data", struct.pack(">II", 13, 0) + jpeg(cover_size)))
    hdlr = atom(b"hdlr", bytes(8) + b"mdirappl" + bytes(9))
    udta = atom(b"udta", atom(b"meta", bytes(4) + hdlr + atom(b"ilst", items)))
    top = atoms(data)
    name, start, end = top[-1]
    if name != b"moov":
        raise SystemExit("the moov atom is not the last")
    # The file's own udta left out: the new one holds the texts.
    moov = data[start + 8:end]
    kept = b"".join(moov[s:e] for n, s, e in atoms(moov) if n != b"udta")
    return data[:start] + atom(b"moov", kept + udta)


def ape(data, size, cover_size=0):
    items = b"".join(struct.pack("<II", size, 0) + key.capitalize().encode() + b"\0"
                     + letter * size for key, letter in LETTERS)
    count = len(LETTERS)
    if cover_size:
        # A binary item (flags 2): a file name, then the picture.
        value = b"cover.jpg\0" + jpeg(cover_size)
        items += struct.pack("<II", len(value), 2) + b"Cover Art (Front)\0" + value
        count += 1
    def footer(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, len(items) + 32, count,
                                         flags) + bytes(8)
    return data + footer(0xa0000000) + items + footer(0x80000000)


def vorbis_comment(size, prefix, framing):
    fields = [key.encode() + b"=" + letter * size for key, letter in LETTERS]
    vendor = b"make_big_tags"
    return (prefix + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(fields))
            + b"".join(struct.pack("<I", len(f)) + f for f in fields)
            + (b"\1" if framing else b""))


REVERSED = bytes(int("{:08b}".format(i)[::-1], 2) for i in range(256))


def ogg_crc(page):
    # Ogg's CRC is zlib's on bits in the other order, from 0, not inverted.
    crc = zlib.crc32(page.translate(REVERSED), 0xffffffff) ^ 0xffffffff
    return int("{:032b}".format(crc)[::-1], 2)


def ogg_pages(data):
    """The pages of data, as (header fields, lacing, body)."""
    pages, offset = [], 0
    while offset + 27 <= len(data):
        segments = data[offset + 26]
        lacing = data[offset + 27:offset + 27 + segments]
        body = offset + 27 + segments
        pages.append((data[offset:offset + 27], lacing, data[body:body + sum(lacing)]))
        offset = body + sum(lacing)
    return pages


def ogg_page(flags, granule, serial, number, lacing, body):
    page = (b"OggS\0" + bytes([flags]) + struct.pack("<qIII", granule, serial, number, 0)
            + bytes([len(lacing)]) + bytes(lacing) + body)
    return page[:22] + struct.pack("<I", ogg_crc(page)) + page[26:]


def ogg(data, size, setup_size=0, first_page=False):
    """Vorbis (comment and setup after the first page), Opus or Speex (tags)."""
    pages = ogg_pages(data)
    serial = struct.unpack("<I", pages[0][0][14:18])[0]
    opus = pages[0][2].startswith(b"OpusHead")
    speex = pages[0][2].startswith(b"Speex   ")
    wanted = 1 if opus or speex else 2
    # The header packets after the first, from the pages after the first.
    packets, current, used = [], b"", 1
    for header, lacing, body in pages[1:]:
        used += 1
        offset = 0
        for value in lacing:
            current += body[offset:offset + value]
            offset += value
            if value < 255:
                packets.append(current)
                current = b""
        if len(packets) >= wanted:
            break
    if opus:
        headers = [vorbis_comment(size, b"OpusTags", False)]
    elif speex:
        headers = [vorbis_comment(size, b"", False)]
    else:
        # A setup packet made larger by zeros after its own bytes.
        setup = packets[1] + bytes(max(0, setup_size - len(packets[1])))
        headers = [vorbis_comment(size, b"\x03vorbis", True), setup]
    if first_page:
        headers.insert(0, pages[0][2])
        out = []
    else:
        out = [data[:27 + len(pages[0][1]) + len(pages[0][2])]]
    # The packets laced one after the other, 255 segments to a page.
    lacing, body = [], b""
    for packet in headers:
        lacing += [255] * (len(packet) // 255) + [len(packet) % 255]
        body += packet
    number, offset, continued = len(out), 0, False
    while lacing:
        page_lacing, lacing = lacing[:255], lacing[255:]
        length = sum(page_lacing)
        flags = 2 if number == 0 else 1 if continued else 0
        out.append(ogg_page(flags, 0, serial, number, page_lacing,
                            body[offset:offset + length]))
        continued = page_lacing[-1] == 255
        number += 1
        offset += length
    # The audio pages, numbered on.
    for header, page_lacing, page_body in pages[used:]:
        out.append(ogg_page(header[5], struct.unpack("<q", header[6:14])[0], serial, number,
                            page_lacing, page_body))
        number += 1
    return b"".join(out)


def flac(data, size):
    if data[:4] != b"fLaC":
        raise SystemExit("not a FLAC file")
    blocks, offset, last = [], 4, False
    while not last:
        last = data[offset] & 0x80
        kind = data[offset] & 0x7f
        length = int.from_bytes(data[offset + 1:offset + 4], "big")
        if kind not in (1, 4):
            blocks.append((kind, data[offset + 4:offset + 4 + length]))
        offset += 4 + length
    blocks.insert(1, (4, vorbis_comment(size, b"", False)))
    out = b"fLaC"
    for i, (kind, content) in enumerate(blocks):
        out += bytes([kind | (0x80 if i == len(blocks) - 1 else 0)])
        out += len(content).to_bytes(3, "big") + content
    return out + data[offset:]


def id3_tag(size):
    """An ID3v2.4 tag of the four texts, UTF-8."""
    ids = {"TITLE": b"TIT2", "ARTIST": b"TPE1", "ALBUM": b"TALB", "GENRE": b"TCON"}
    frames = b"".join(ids[key] + synchsafe(size + 1) + bytes(2) + b"\3" + letter * size
                      for key, letter in LETTERS)
    return b"ID3\4\0\0" + synchsafe(len(frames)) + frames


def id3_cover_tag(size):
    """An ID3v2.4 tag of the title "Cover" and a front cover of size bytes."""
    title = b"\3Cover"
    picture = b"\0image/jpeg\0\3\0" + jpeg(size)
    frames = (b"TIT2" + synchsafe(len(title)) + bytes(2) + title
              + b"APIC" + synchsafe(len(picture)) + bytes(2) + picture)
    return b"ID3\4\0\0" + synchsafe(len(frames)) + frames


def mp3_cover(data, size):
    if data[:3] == b"ID3":
        footer = 10 if data[5] & 0x10 else 0
        tag_size = sum((data[6 + i] & 127) << (21 - 7 * i) for i in range(4))
        data = data[10 + tag_size + footer:]
    return id3_cover_tag(size) + data


def without_chunks(data, names):
    """The WAV file without the chunks of those names."""
    kept, offset = data[:12], 12
    while offset + 8 <= len(data):
        size = struct.unpack("<I", data[offset + 4:offset + 8])[0]
        end = offset + 8 + size + size % 2
        if data[offset:offset + 4] not in names:
            kept += data[offset:end]
        offset = end
    return kept[:4] + struct.pack("<I", len(kept) - 8) + kept[8:]


def wav_id3_cover(data, size):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit("not a WAV file")
    data = without_chunks(data, (b"id3 ", b"ID3 "))
    return riff_append(data, riff_chunk(b"id3 ", id3_cover_tag(size), False), False)


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def riff_chunk(name, content, big_endian):
    size = struct.pack(">I" if big_endian else "<I", len(content))
    return name + size + content + (b"\0" if len(content) % 2 else b"")


def riff_append(data, chunk, big_endian):
    """The file with the chunk after its own, its size told."""
    data = data + chunk
    size = struct.pack(">I" if big_endian else "<I", len(data) - 8)
    return data[:4] + size + data[8:]


def wav_id3(data, size):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit("not a WAV file")
    return riff_append(data, riff_chunk(b"id3 ", id3_tag(size), False), False)


def aiff_id3(data, size):
    if data[:4] != b"FORM" or data[8:12] not in (b"AIFF", b"AIFC"):
        raise SystemExit("not an AIFF file")
    return riff_append(data, riff_chunk(b"ID3 ", id3_tag(size), True), True)


def without_list(data):
    """The WAV file without its LIST chunks (sox writes one of INFO texts)."""
    return without_chunks(data, (b"LIST",))


def wav_info(data, size):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit("not a WAV file")
    data = without_list(data)
    ids = {"TITLE": b"INAM", "ARTIST": b"IART", "ALBUM": b"IPRD", "GENRE": b"IGNR"}
    info = b"INFO" + b"".join(riff_chunk(ids[key], letter * size + b"\0", False)
                              for key, letter in LETTERS)
    return riff_append(data, riff_chunk(b"LIST", info, False), False)


def main():
    kind, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cover_size = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    writers = {"m4a": lambda data, size: m4a(data, size, cover_size=cover_size),
               "ape": lambda data, size: ape(data, size, cover_size),
               "ogg": ogg, "flac": flac,
               "ogg-setup": lambda data, size: ogg(data, size, cover_size or 5 * 1024 * 1024),
               "ogg-first-page": lambda data, size: ogg(data, size, first_page=True),
               "wav-id3": wav_id3, "aiff-id3": aiff_id3, "wav-info": wav_info,
               "m4a-cover": lambda data, size: m4a(data, size, True),
               "mp3-cover": mp3_cover, "wav-id3-cover": wav_id3_cover}
    if kind not in writers:
        print("unknown format:", kind, file=sys.stderr)
        return 2
    with open(path, "rb") as f:
        data = f.read()
    data = writers[kind](data, size)
    with open(path, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
