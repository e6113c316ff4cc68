// The slim readers of large tags on any file: they must neither crash nor
// read without bound, and the splices they give are of a bounded size. The input's first four bytes (little-endian) say where
// 2 MB of zeros are put into the rest, so that small inputs make files
// with tags large enough to be made slim.
#include "SlimApeTag.h"
#include "SlimFlacBlocks.h"
#include "SlimID3v2Tag.h"
#include "SlimMp4Tag.h"
#include "SlimOggHeaders.h"
#include "SlimRiffChunks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const long ZEROS = 2L * 1024 * 1024;
// All the bytes the readers may ask for, over all their reads.
const unsigned long MOST_READ = 512UL * 1024 * 1024;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t split = 0;
    std::memcpy(&split, data, 4);
    const char* rest = reinterpret_cast<const char*>(data + 4);
    const long restSize = long(size - 4);
    const long at = long(split % uint32_t(restSize + 1));
    const long length = restSize + ZEROS;
    unsigned long asked = 0;
    const SlimTag::Reader read = [&](long offset, unsigned long count) {
        TagLib::ByteVector bytes;
        if (offset < 0 || offset >= length || asked > MOST_READ)
            return bytes;
        count = std::min<unsigned long>(count, static_cast<unsigned long>(length - offset));
        asked += count;
        for (long i = offset; i < offset + long(count);) {
            if (i < at) {
                const long n = std::min(at, offset + long(count)) - i;
                bytes.append(TagLib::ByteVector(rest + i, static_cast<unsigned int>(n)));
                i += n;
            } else if (i < at + ZEROS) {
                const long n = std::min(at + ZEROS, offset + long(count)) - i;
                bytes.append(TagLib::ByteVector(static_cast<unsigned int>(n), '\0'));
                i += n;
            } else {
                const long n = offset + long(count) - i;
                bytes.append(TagLib::ByteVector(rest + i - ZEROS, static_cast<unsigned int>(n)));
                i += n;
            }
        }
        return bytes;
    };
    TagSplices splices;
    TagSplice id3;
    if (SlimID3v2Tag::make(read, id3.bytes, id3.replaced, &id3.pictureLeftOut))
        splices.push_back(id3);
    SlimMp4Tag::make(read, length, splices);
    SlimOggHeaders::make(read, length, splices);
    SlimRiffChunks::make(read, length, splices);
    SlimFlacBlocks::make(read, SlimID3v2Tag::tagEnd(read), splices);
    SlimApeTag::make(read, length, splices);
    if (asked > MOST_READ)
        __builtin_trap();
    for (const TagSplice& splice : splices) {
        // A tag may say it runs past the file's end: the stream cuts it there.
        if (splice.offset < 0 || splice.replaced < 0
            || splice.bytes.size() > SlimTag::PICTURE_KEPT + 2 * SlimTag::OTHERS_KEPT)
            __builtin_trap();
        // A picture said to be left out is one past the bound (with no
        // more than its frame's or item's head below it).
        if (splice.pictureLeftOut != 0 && splice.pictureLeftOut + 512 < SlimTag::PICTURE_KEPT)
            __builtin_trap();
    }
    return 0;
}
