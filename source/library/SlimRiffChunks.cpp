/*
 * Finds the tag chunks of a WAV or AIFF file and adds a splice for each one to be replaced by a
 * smaller copy. The form header gives the byte order, then the chunk headers are walked once and
 * the chunks come back in file order. The first ID3v2 chunk goes through SlimID3v2Tag, the first
 * INFO list of a WAV file through slimInfo, and slimChunk wraps either result in a new header. The
 * file itself is only read here.
 */
#include "SlimRiffChunks.h"

#include "SlimID3v2Tag.h"

#include <algorithm>

namespace {

const unsigned long CHUNK_HEADER_SIZE = 8;

struct Chunk
{
    // Where the chunk's header starts; its data begin CHUNK_HEADER_SIZE bytes later, and `size`
    // counts the data alone.
    long offset = 0;
    TagLib::ByteVector name;
    unsigned long size = 0;
    // The zero byte after a chunk that ends at an odd offset.
    unsigned long padding = 0;
};

// As the tag reader takes a chunk's name: four printable characters.
bool validName(TagLib::ByteVector const& name)
{
    if (name.size() != 4)
        return false;
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 127)
            return false;
    }
    return true;
}

// The chunks as the tag reader finds them, up to the first it takes for
// the end.
std::vector<Chunk> chunksOf(SlimTag::Reader const& read, long fileLength, bool bigEndian)
{
    std::vector<Chunk> chunks;
    // The form's name, its size and its type take the first 12 bytes.
    long offset = 12;
    while (offset + long(CHUNK_HEADER_SIZE) <= fileLength) {
        const TagLib::ByteVector header = read(offset, CHUNK_HEADER_SIZE);
        if (header.size() != CHUNK_HEADER_SIZE)
            break;
        Chunk chunk;
        chunk.offset = offset;
        chunk.name = header.mid(0, 4);
        chunk.size = header.toUInt(4, bigEndian);
        // A bad name or a size that runs past the file's end stops the walk, but the chunks found
        // before it are still returned.
        if (!validName(chunk.name)
            || offset + long(CHUNK_HEADER_SIZE) + long(chunk.size) > fileLength)
            break;
        offset += long(CHUNK_HEADER_SIZE + chunk.size);
        // A chunk at 12 with 5 bytes of data ends at 25: when byte 25 is zero it is padding and
        // the next header is looked for at 26, otherwise at 25.
        if ((offset & 1) && read(offset, 1) == TagLib::ByteVector(1, '\0')) {
            chunk.padding = 1;
            ++offset;
        }
        chunks.push_back(chunk);
    }
    return chunks;
}

// The chunk again with `data` in place of its own: its end at an offset
// of the same parity, so that the tag reader finds the padding of the
// chunks after it where it was.
TagSplice slimChunk(Chunk const& chunk, TagLib::ByteVector data, bool bigEndian)
{
    // With 70001 bytes replaced by 300, a zero makes it 301, so all that follows moves by an even
    // number of bytes. The new size counts this zero as data.
    if ((data.size() & 1) != (chunk.size & 1))
        data.append('\0');
    TagSplice splice;
    splice.offset = chunk.offset;
    // The old padding byte is replaced too, which is why it is written again below.
    splice.replaced = long(CHUNK_HEADER_SIZE + chunk.size + chunk.padding);
    splice.bytes = chunk.name;
    splice.bytes.append(TagLib::ByteVector::fromUInt(data.size(), bigEndian));
    splice.bytes.append(data);
    if (chunk.padding)
        splice.bytes.append('\0');
    return splice;
}

// The INFO texts of a LIST chunk, each cut to its start.
TagLib::ByteVector slimInfo(SlimTag::Reader const& read, Chunk const& chunk)
{
    using namespace SlimTag;
    const long start = chunk.offset + long(CHUNK_HEADER_SIZE);
    TagLib::ByteVector slim("INFO");
    unsigned long offset = 4;
    unsigned long kept = 0;
    while (offset + CHUNK_HEADER_SIZE <= chunk.size) {
        const TagLib::ByteVector header = read(start + long(offset), CHUNK_HEADER_SIZE);
        if (header.size() != CHUNK_HEADER_SIZE)
            break;
        const unsigned long size = header.toUInt(4, false);
        // The loop's condition keeps this subtraction from wrapping below zero.
        if (size > chunk.size - offset - CHUNK_HEADER_SIZE)
            break;
        const TagLib::ByteVector text =
            textStart(read, start + long(offset + CHUNK_HEADER_SIZE), size);
        // Texts start at even offsets in the list: a size of 5 moves on by 8 + 6 bytes, a size of
        // 6 by the same.
        offset += CHUNK_HEADER_SIZE + ((size + 1) & ~1UL);
        // A text that doesn't fit is passed over, not the end of the list: a shorter one after it
        // may still fit. The 1 allows for a padding byte, whether or not one is needed.
        if (kept + CHUNK_HEADER_SIZE + text.size() + 1 > OTHERS_KEPT)
            continue;
        slim.append(header.mid(0, 4));
        slim.append(TagLib::ByteVector::fromUInt(text.size(), false));
        slim.append(text);
        if (text.size() & 1)
            slim.append('\0');
        kept += CHUNK_HEADER_SIZE + text.size() + 1;
    }
    return slim;
}

}

bool SlimRiffChunks::make(SlimTag::Reader const& read, long fileLength, TagSplices& splices)
{
    const TagLib::ByteVector header = read(0, 12);
    if (header.size() != 12)
        return false;
    const TagLib::ByteVector form = header.mid(8, 4);
    const bool wav = header.startsWith("RIFF") && form == "WAVE";
    const bool aiff = header.startsWith("FORM") && (form == "AIFF" || form == "AIFC");
    if (!wav && !aiff)
        return false;
    const bool bigEndian = aiff;
    bool id3Seen = false;
    bool infoSeen = false;
    bool made = false;
    for (const Chunk& chunk : chunksOf(read, fileLength, bigEndian)) {
        const long start = chunk.offset + long(CHUNK_HEADER_SIZE);
        // The tag reader reads the first of each.
        if (!id3Seen && (chunk.name == "ID3 " || chunk.name == "id3 ")) {
            id3Seen = true;
            // Gives SlimID3v2Tag offsets counted from the chunk's data and cuts each read at the
            // chunk's end, so that it can't take bytes of the next chunk for the tag's.
            const SlimTag::Reader inChunk = [&](long offset, unsigned long length) {
                if (offset < 0 || static_cast<unsigned long>(offset) >= chunk.size)
                    return TagLib::ByteVector();
                return read(start + offset,
                            std::min(length, chunk.size - static_cast<unsigned long>(offset)));
            };
            TagLib::ByteVector slim;
            long replaced = 0;
            unsigned long pictureLeftOut = 0;
            if (SlimID3v2Tag::make(inChunk, slim, replaced, &pictureLeftOut)) {
                // The whole chunk is replaced, whatever `replaced` says of the tag's length in it.
                splices.push_back(slimChunk(chunk, slim, bigEndian));
                splices.back().pictureLeftOut = pictureLeftOut;
                made = true;
            }
        } else if (wav && !infoSeen && chunk.name == "LIST" && read(start, 4) == "INFO") {
            infoSeen = true;
            if (chunk.size > SlimTag::SLIM_FROM) {
                splices.push_back(slimChunk(chunk, slimInfo(read, chunk), bigEndian));
                made = true;
            }
        }
    }
    return made;
}
