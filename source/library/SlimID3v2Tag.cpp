#include "SlimID3v2Tag.h"

namespace {

const unsigned long HEADER_SIZE = 10;

unsigned char byteAt(TagLib::ByteVector const& bytes, unsigned int i)
{
    return static_cast<unsigned char>(bytes.at(i));
}

// A size of the tag header: seven bits a byte.
unsigned long synchsafe(TagLib::ByteVector const& bytes, unsigned int at)
{
    unsigned long sum = 0;
    for (unsigned int i = at; i < at + 4; ++i)
        sum = (sum << 7) | (byteAt(bytes, i) & 0x7f);
    return sum;
}

// A size of a version 4 frame as the tag reader takes it: seven bits a
// byte, or, where a byte has its eighth bit set (some taggers write them
// so), a plain 32-bit number.
unsigned long frameSize4(TagLib::ByteVector const& bytes, unsigned int at)
{
    for (unsigned int i = at; i < at + 4; ++i) {
        if (byteAt(bytes, i) & 0x80)
            return bytes.toUInt(at, true);
    }
    return synchsafe(bytes, at);
}

TagLib::ByteVector synchsafeBytes(unsigned long n)
{
    TagLib::ByteVector bytes(4, '\0');
    for (int i = 3; i >= 0; --i) {
        bytes[i] = char(n & 0x7f);
        n >>= 7;
    }
    return bytes;
}

struct Frame
{
    TagLib::ByteVector id;
    unsigned long headerSize;
    unsigned long size;
    // The second flag byte: how the data is stored (compressed, encrypted,
    // unsynchronised, grouped, with a length), version 3 and 4 only.
    unsigned char format;
};

bool validId(TagLib::ByteVector const& id)
{
    for (unsigned int i = 0; i < id.size(); ++i) {
        const char c = id.at(i);
        if ((c < 'A' || c > 'Z') && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// The frame header as the tag reader reads it; false where it ends the tag.
bool readFrameHeader(TagLib::ByteVector const& header, unsigned char version, Frame& frame)
{
    if (byteAt(header, 0) == 0)
        return false;
    if (version == 2) {
        frame = {header.mid(0, 3), 6, header.toUInt(3, 3, true), 0};
    } else {
        frame.id = header.mid(0, 4);
        // iTunes writes version 2 names into version 3 tags.
        if (version == 3 && header.at(3) == '\0')
            frame.id = header.mid(0, 3);
        frame.headerSize = HEADER_SIZE;
        frame.size = version == 3 ? header.toUInt(4, true) : frameSize4(header, 4);
        frame.format = byteAt(header, 9);
    }
    return validId(frame.id) && frame.size > 0;
}

// Frames whose data are texts, cut where the tag reader reads them whole.
bool isText(TagLib::ByteVector const& id)
{
    const char first = id.at(0);
    return first == 'T' || first == 'W' || id == "COMM" || id == "USLT" || id == "COM"
        || id == "ULT";
}

bool isPicture(TagLib::ByteVector const& id)
{
    return id == "APIC" || id == "PIC";
}

// How much of a text frame's data to keep, at most `most` bytes of the
// data read (which holds a few bytes more, to see where a character ends):
// never half a character, which would make the reader drop the whole text.
unsigned long textCut(TagLib::ByteVector const& id, TagLib::ByteVector const& data,
                      unsigned long most)
{
    // URLs have no encoding byte: Latin-1.
    if (id.at(0) == 'W' && id != "WXXX" && id != "WXX")
        return most;
    const unsigned char encoding = byteAt(data, 0);
    // The strings start after the encoding byte, and after a language
    // code in comments and lyrics.
    const unsigned long start = id.at(0) == 'T' || id.at(0) == 'W' ? 1 : 4;
    if (most <= start)
        return most;
    unsigned long keep = most;
    if (encoding == 3) {
        while (keep > start && (byteAt(data, keep) & 0xc0) == 0x80)
            --keep;
    } else if (encoding == 1 || encoding == 2) {
        keep -= (keep - start) % 2;
        bool littleEndian = false;
        if (encoding == 1 && data.size() >= start + 2)
            littleEndian = byteAt(data, start) == 0xff && byteAt(data, start + 1) == 0xfe;
        if (keep >= start + 2) {
            const unsigned int high = littleEndian ? byteAt(data, keep - 1) : byteAt(data, keep - 2);
            if (high >= 0xd8 && high <= 0xdb)
                keep -= 2;
        }
    }
    return keep;
}

// The frame's header with another size.
TagLib::ByteVector resized(TagLib::ByteVector const& original, unsigned char version,
                           unsigned long size)
{
    if (version == 2)
        return original.mid(0, 3) + TagLib::ByteVector::fromUInt(size, true).mid(1, 3);
    return original.mid(0, 4)
        + (version == 3 ? TagLib::ByteVector::fromUInt(size, true) : synchsafeBytes(size))
        + original.mid(8, 2);
}

// A frame the tag reader would inflate to more than it could hold.
bool largeCompressed(Frame const& frame, unsigned char version)
{
    const bool compressed = version == 3 ? (frame.format & 0x80) : (frame.format & 0x08);
    return compressed && frame.size > SlimID3v2Tag::COMPRESSED_KEPT;
}

// The frames of the tag (which ends at `end`) as they are kept: all of them
// as they are but large compressed ones with `compressedOnly`; else as the
// slim tag keeps them.
TagLib::ByteVector keptFrames(SlimID3v2Tag::Reader const& read, unsigned char version,
                              unsigned char flags, unsigned long end, bool compressedOnly,
                              bool* dropped = nullptr, unsigned long* pictureLeftOut = nullptr)
{
    using namespace SlimID3v2Tag;
    TagLib::ByteVector frames;
    unsigned long position = HEADER_SIZE;
    if ((flags & 0x40) && version >= 3) {
        // The tag reader reads the extended header's size the same way in
        // both versions.
        const TagLib::ByteVector extended = read(long(HEADER_SIZE), 4);
        if (extended.size() != 4)
            return frames;
        position += frameSize4(extended, 0);
    }
    const unsigned long frameHeaderSize = version == 2 ? 6 : HEADER_SIZE;
    unsigned long othersKept = 0;
    bool pictureSeen = false;
    while (position + frameHeaderSize < end) {
        const TagLib::ByteVector bytes = read(long(position), frameHeaderSize);
        Frame frame;
        if (bytes.size() != frameHeaderSize || !readFrameHeader(bytes, version, frame))
            break;
        const unsigned long total = frame.headerSize + frame.size;
        if (frame.size > end - position - frame.headerSize)
            break;
        if (version > 2 && largeCompressed(frame, version)) {
            if (dropped)
                *dropped = true;
        } else if (compressedOnly) {
            frames.append(read(long(position), total));
        } else if (isPicture(frame.id) && !pictureSeen) {
            // The first picture is the cover.
            pictureSeen = true;
            if (total <= PICTURE_KEPT)
                frames.append(read(long(position), total));
            else if (pictureLeftOut)
                *pictureLeftOut = frame.size;
        } else if (total <= TEXT_KEPT) {
            if (othersKept + total <= OTHERS_KEPT) {
                frames.append(read(long(position), total));
                othersKept += total;
            }
        } else if (isText(frame.id) && frame.format == 0) {
            const unsigned long most = TEXT_KEPT - frame.headerSize;
            const TagLib::ByteVector data = read(long(position + frame.headerSize), most + 4);
            if (data.size() <= most)
                break;
            const unsigned long keep = textCut(frame.id, data, most);
            if (othersKept + frame.headerSize + keep <= OTHERS_KEPT) {
                frames.append(resized(bytes, version, keep));
                frames.append(data.mid(0, keep));
                othersKept += frame.headerSize + keep;
            }
        }
        position += total;
    }
    return frames;
}

}

bool SlimID3v2Tag::make(Reader const& read, TagLib::ByteVector& slim, long& replaced,
                        unsigned long* pictureLeftOut)
{
    if (pictureLeftOut)
        *pictureLeftOut = 0;
    const TagLib::ByteVector header = read(0, HEADER_SIZE);
    if (header.size() != HEADER_SIZE || !header.startsWith("ID3"))
        return false;
    const unsigned char version = byteAt(header, 3);
    const unsigned char flags = byteAt(header, 5);
    for (unsigned int i = 6; i < HEADER_SIZE; ++i) {
        // Not a tag to the tag reader.
        if (byteAt(header, i) & 0x80)
            return false;
    }
    const unsigned long tagSize = synchsafe(header, 6);
    // A version 2 or 3 tag whose bytes are all unsynchronised would have to
    // be decoded whole first: none is written so large, and a large one is
    // handed on empty.
    const bool unsynchronised = (flags & 0x80) && version <= 3;
    if (version < 2 || version > 4 || tagSize == 0)
        return false;
    const bool large = tagSize > SLIM_FROM;
    const unsigned long end = HEADER_SIZE + tagSize;
    TagLib::ByteVector frames;
    if (large) {
        if (!unsynchronised)
            frames = keptFrames(read, version, flags, end, false, nullptr, pictureLeftOut);
    } else {
        // A tag of a real size is read as it is, unless it holds a large
        // compressed frame: the tag reader inflates it whole, a thousand
        // times its size at most (a tag of 200 KB took 1.6 GB and 20 s).
        if (unsynchronised)
            return false;
        const TagLib::ByteVector whole = read(0, end);
        if (whole.size() != end)
            return false;
        const auto inMemory = [&whole](long offset, unsigned long length) {
            return whole.mid(static_cast<unsigned int>(offset), static_cast<unsigned int>(length));
        };
        bool dropped = false;
        frames = keptFrames(inMemory, version, flags, end, true, &dropped);
        if (!dropped)
            return false;
    }
    replaced = long(end + ((flags & 0x10) ? HEADER_SIZE : 0));
    slim = header.mid(0, 5);
    // No extended header, no footer, nothing unsynchronised.
    slim.append(char(flags & ~(0x80 | 0x40 | 0x10)));
    slim.append(synchsafeBytes(frames.size()));
    slim.append(frames);
    return true;
}

long SlimID3v2Tag::tagEnd(Reader const& read)
{
    const TagLib::ByteVector header = read(0, HEADER_SIZE);
    if (header.size() != HEADER_SIZE || !header.startsWith("ID3"))
        return 0;
    for (unsigned int i = 6; i < HEADER_SIZE; ++i) {
        if (byteAt(header, i) & 0x80)
            return 0;
    }
    const unsigned char flags = byteAt(header, 5);
    return long(HEADER_SIZE + synchsafe(header, 6) + ((flags & 0x10) ? HEADER_SIZE : 0));
}
