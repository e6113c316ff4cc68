/*
 * Steps over the top-level atoms of an MP4 file until it meets "moov", and has TagLib parse that
 * one alone.
 */
#include "Mp4MoovAtom.h"

#include <taglib/tfile.h>

std::unique_ptr<TagLib::MP4::Atom> readMoovAtom(TagLib::File* file)
{
    if (!file)
        return nullptr;
    const long end = file->length();
    long offset = 0;
    // The top-level atoms, by their headers alone.
    while (offset >= 0 && offset + 8 <= end) {
        file->seek(offset);
        const TagLib::ByteVector header = file->readBlock(8);
        if (header.size() != 8)
            return nullptr;
        long long size = header.toUInt(0, true);
        // Here the real size is the 64-bit number after the type.
        if (size == 1) {
            const TagLib::ByteVector large = file->readBlock(8);
            if (large.size() != 8)
                return nullptr;
            size = large.toLongLong(true);
        } else if (size == 0) {
            // The last atom, to the end of the file.
            size = end - offset;
        }
        if (header.mid(4, 4) == "moov") {
            // The header reads moved the position on; the atom is parsed from its start.
            file->seek(offset);
            return std::make_unique<TagLib::MP4::Atom>(file);
        }
        // A size under 8 would not even pass its own header, and 0 would loop forever.
        if (size < 8 || size > end - offset)
            return nullptr;
        offset += long(size);
    }
    return nullptr;
}
