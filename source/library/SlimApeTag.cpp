/*
 * Replaces an oversized APE tag by a shorter one, described as a splice. make() finds the footer,
 * walks the items forward from the start it implies, and passes each to slimItem(), which returns
 * the bytes to keep or nothing. The picture flag and the running total of kept bytes are carried
 * from item to item, so the order of the items decides what still fits.
 */
#include "SlimApeTag.h"

#include <taglib/apefooter.h>

namespace {

const long APE_FOOTER_SIZE = 32;
const long ID3V1_SIZE = 128;
// An item's value size and flags, and its key of at most 255 characters
// with its closing zero.
const unsigned long ITEM_HEAD_MOST = 8 + 256;

// The item at `offset` as the slim tag keeps it; empty when left out.
TagLib::ByteVector slimItem(SlimTag::Reader const& read, long offset, unsigned long valueSize,
                            unsigned int flags, unsigned long keySize, bool& pictureSeen,
                            unsigned long& othersKept, unsigned long& pictureLeftOut)
{
    using namespace SlimTag;
    const unsigned long headSize = 8 + keySize + 1;
    const unsigned long total = headSize + valueSize;
    // Text, binary data, a link: two bits of the flags.
    const unsigned int kind = (flags >> 1) & 3;
    // Kind 1 is binary: flags of 2 give (2 >> 1) & 3 = 1. A binary item within TEXT_KEPT doesn't
    // set pictureSeen, so a larger one after it can still be the cover.
    if (kind == 1 && !pictureSeen && total > TEXT_KEPT) {
        // The first large binary item is the cover.
        pictureSeen = true;
        if (total <= PICTURE_KEPT)
            return read(offset, total);
        pictureLeftOut = valueSize;
        return TagLib::ByteVector();
    }
    if (total <= TEXT_KEPT) {
        if (othersKept + total > OTHERS_KEPT)
            return TagLib::ByteVector();
        othersKept += total;
        return read(offset, total);
    }
    if (kind != 0)
        return TagLib::ByteVector();
    const TagLib::ByteVector text = textStart(read, offset + long(headSize), valueSize);
    const unsigned long keep = text.size();
    if (othersKept + headSize + keep > OTHERS_KEPT)
        return TagLib::ByteVector();
    othersKept += headSize + keep;
    const TagLib::ByteVector head = read(offset, headSize);
    if (head.size() != headSize)
        return TagLib::ByteVector();
    // Only the size field changes, little-endian as before; flags, key and closing zero are copied
    // from the old head.
    return TagLib::ByteVector::fromUInt(static_cast<unsigned int>(keep), false) + head.mid(4)
        + text;
}

}

bool SlimApeTag::make(SlimTag::Reader const& read, long fileLength, TagSplices& splices)
{
    // Where the tag reader looks for the footer: before an ID3v1 tag, or at
    // the file's end.
    long footerAt = fileLength - APE_FOOTER_SIZE;
    if (fileLength >= ID3V1_SIZE + APE_FOOTER_SIZE
        && read(fileLength - ID3V1_SIZE, 3) == "TAG")
        footerAt = fileLength - ID3V1_SIZE - APE_FOOTER_SIZE;
    if (footerAt < 0)
        return false;
    const TagLib::ByteVector footerBytes = read(footerAt, APE_FOOTER_SIZE);
    if (footerBytes.size() != APE_FOOTER_SIZE
        || !footerBytes.startsWith(TagLib::APE::Footer::fileIdentifier()))
        return false;
    TagLib::APE::Footer footer(footerBytes);
    const long tagSize = long(footer.tagSize());
    // The footer's tag size counts items and footer but not the header: with footerAt 9,999,968
    // and a tag size of 6,000,000 the items start at 4,000,000, and a header would put tagAt at
    // 3,999,968.
    const long itemsAt = footerAt + APE_FOOTER_SIZE - tagSize;
    const long tagAt = itemsAt - (footer.headerPresent() ? APE_FOOTER_SIZE : 0);
    if (static_cast<unsigned long>(tagSize) <= SlimTag::SLIM_FROM || tagSize < APE_FOOTER_SIZE
        || tagAt < 0)
        return false;

    TagLib::ByteVector items;
    unsigned int count = 0;
    bool pictureSeen = false;
    unsigned long othersKept = 0;
    unsigned long pictureLeftOut = 0;
    long offset = itemsAt;
    for (unsigned int i = 0; i < footer.itemCount() && offset < footerAt; ++i) {
        const TagLib::ByteVector head = read(offset, std::min<unsigned long>(
            ITEM_HEAD_MOST, static_cast<unsigned long>(footerAt - offset)));
        const int zero = head.find('\0', 8);
        // A key needs two characters or more, so its zero is at 10 at the earliest; find() gives
        // -1 when there is none, which ends the walk too.
        if (head.size() < 11 || zero < 10)
            break;
        const unsigned long valueSize = head.toUInt(0, false);
        const unsigned long keySize = static_cast<unsigned long>(zero) - 8;
        const unsigned long total = keySize + 9 + valueSize;
        // An item that overruns the footer gives no way to find the next one; the items kept so
        // far still form the slim tag.
        if (total > static_cast<unsigned long>(footerAt - offset))
            break;
        const TagLib::ByteVector kept = slimItem(read, offset, valueSize, head.toUInt(4, false),
                                                 keySize, pictureSeen, othersKept, pictureLeftOut);
        if (!kept.isEmpty()) {
            items.append(kept);
            ++count;
        }
        offset += long(total);
    }
    // Both are set before rendering, since header and footer are made from them.
    footer.setItemCount(count);
    footer.setTagSize(items.size() + APE_FOOTER_SIZE);
    TagLib::ByteVector slim;
    if (footer.headerPresent())
        slim.append(footer.renderHeader());
    slim.append(items);
    slim.append(footer.renderFooter());
    splices.push_back({tagAt, footerAt + APE_FOOTER_SIZE - tagAt, slim, pictureLeftOut});
    return true;
}
