/*
 * Copies a Vorbis comment piece by piece through `read`, so that the large original is never held
 * whole. The prefix and vendor come first, then the fields are gathered apart, because their count
 * stands before them and is known only after the loop. A damaged start gives an empty result,
 * while a damaged field only ends the list.
 */
#include "SlimVorbisComment.h"

#include <taglib/tstring.h>

namespace {

// Pictures are kept as base64 text: cut, they say nothing.
bool isPicture(SlimTag::Reader const& read, long offset)
{
    // The longer key has 23 characters with its "=", so 24 bytes are enough; keys may be in either
    // case.
    const TagLib::String key = TagLib::String(read(offset, 24), TagLib::String::Latin1).upper();
    return key.startsWith("METADATA_BLOCK_PICTURE=") || key.startsWith("COVERART=");
}

}

TagLib::ByteVector SlimVorbisComment::make(SlimTag::Reader const& read, unsigned long size,
                                           unsigned long prefix, bool framing)
{
    using namespace SlimTag;
    // The vendor's and the fields' counts at least.
    if (size < prefix + 8)
        return TagLib::ByteVector();
    TagLib::ByteVector slim = read(0, prefix);
    unsigned long offset = prefix;
    const TagLib::ByteVector vendorSize = read(long(offset), 4);
    if (slim.size() != prefix || vendorSize.size() != 4)
        return TagLib::ByteVector();
    const unsigned long vendorLength = vendorSize.toUInt(false);
    // The size check above leaves at least 4 bytes here, so the subtraction can't wrap.
    if (vendorLength > size - offset - 4)
        return TagLib::ByteVector();
    const TagLib::ByteVector vendor = textStart(read, long(offset + 4), vendorLength);
    slim.append(TagLib::ByteVector::fromUInt(vendor.size(), false) + vendor);
    offset += 4 + vendorLength;
    const TagLib::ByteVector countBytes = read(long(offset), 4);
    if (countBytes.size() != 4)
        return TagLib::ByteVector();
    offset += 4;
    const unsigned int count = countBytes.toUInt(false);
    TagLib::ByteVector fields;
    unsigned int kept = 0;
    // The stored count may be larger than the fields present, so the size bounds the loop too.
    for (unsigned int i = 0; i < count && offset + 4 <= size; ++i) {
        const TagLib::ByteVector lengthBytes = read(long(offset), 4);
        if (lengthBytes.size() != 4)
            break;
        const unsigned long length = lengthBytes.toUInt(false);
        if (length > size - offset - 4)
            break;
        const long at = long(offset + 4);
        // Moved on before any field is skipped: a length of 10 at offset 40 puts the next field at
        // 54.
        offset += 4 + length;
        if (length > TEXT_KEPT && isPicture(read, at))
            continue;
        const TagLib::ByteVector field = textStart(read, at, length);
        if (fields.size() + field.size() + 4 > OTHERS_KEPT)
            continue;
        fields.append(TagLib::ByteVector::fromUInt(field.size(), false) + field);
        ++kept;
    }
    slim.append(TagLib::ByteVector::fromUInt(kept, false) + fields);
    if (framing)
        slim.append(char(1));
    return slim;
}
