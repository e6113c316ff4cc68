/*
 * Shortens long UTF-8 text without splitting a character: textStart reads a little past the limit
 * and utf8Cut steps back to a boundary.
 */
#include "TagSplice.h"

#include <algorithm>

unsigned long SlimTag::utf8Cut(TagLib::ByteVector const& text, unsigned long most)
{
    unsigned long keep = std::min<unsigned long>(most, text.size());
    if (keep >= text.size())
        return keep;
    // Back to the first byte of the character the cut falls in.
    while (keep > 0 && (static_cast<unsigned char>(text.at(keep)) & 0xc0) == 0x80)
        --keep;
    return keep;
}

TagLib::ByteVector SlimTag::textStart(Reader const& read, long offset, unsigned long length)
{
    if (length <= TEXT_KEPT)
        return read(offset, length);
    // The extra byte shows utf8Cut whether the limit falls inside a character.
    const TagLib::ByteVector text = read(offset, TEXT_KEPT + 1);
    return text.mid(0, static_cast<unsigned int>(utf8Cut(text, TEXT_KEPT)));
}
