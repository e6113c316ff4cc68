#include "SlimMp4Tag.h"

#include <algorithm>

namespace {

struct Mp4Atom
{
    long offset = 0;
    long headerSize = 8;
    long size = 0;
    // The size as written: 0 for an atom that runs to the file's end.
    long long written = 0;
    TagLib::ByteVector name;
};

// The atom at `offset`, which must end by `end`.
bool readAtom(SlimTag::Reader const& read, long offset, long end, Mp4Atom& atom)
{
    const TagLib::ByteVector header = read(offset, 8);
    if (header.size() != 8)
        return false;
    atom.offset = offset;
    atom.headerSize = 8;
    atom.name = header.mid(4, 4);
    atom.written = header.toUInt(0, true);
    long long size = atom.written;
    if (size == 1) {
        const TagLib::ByteVector large = read(offset + 8, 8);
        if (large.size() != 8)
            return false;
        size = large.toLongLong(true);
        atom.written = size;
        atom.headerSize = 16;
    } else if (size == 0) {
        size = end - offset;
    }
    if (size < atom.headerSize || size > end - offset)
        return false;
    atom.size = long(size);
    return true;
}

// The first child of that name among the atoms from `start` to `end`.
bool findAtom(SlimTag::Reader const& read, long start, long end, char const* name, Mp4Atom& found)
{
    long offset = start;
    while (offset + 8 <= end) {
        if (!readAtom(read, offset, end, found))
            return false;
        if (found.name == name)
            return true;
        offset += found.size;
    }
    return false;
}

// Where the children of a "meta" atom start: after its version and flags,
// which some writers leave out.
long metaChildren(SlimTag::Reader const& read, Mp4Atom const& meta)
{
    const long start = meta.offset + meta.headerSize;
    const TagLib::ByteVector next = read(start, 8);
    if (next.size() == 8) {
        const TagLib::ByteVector name = next.mid(4, 4);
        if (name == "hdlr" || name == "ilst" || name == "mhdr" || name == "ctry" || name == "lang")
            return start;
    }
    return start + 4;
}

TagLib::ByteVector atomBytes(char const* name, TagLib::ByteVector const& content)
{
    return TagLib::ByteVector::fromUInt(content.size() + 8, true) + TagLib::ByteVector(name, 4)
        + content;
}

// The start of a long text held by a "data" atom: UTF-8 (type 1) or UTF-16
// (type 2, big-endian), cut on a character's boundary. Empty for data of
// other types.
TagLib::ByteVector cutText(SlimTag::Reader const& read, Mp4Atom const& data)
{
    using namespace SlimTag;
    // Type and locale follow the header.
    const long start = data.offset + data.headerSize;
    const TagLib::ByteVector head = read(start, 8);
    if (head.size() != 8)
        return TagLib::ByteVector();
    const unsigned int type = head.toUInt(0, true) & 0xffffff;
    if (type != 1 && type != 2)
        return TagLib::ByteVector();
    // The text runs to the atom's end.
    const long length = data.offset + data.size - (start + 8);
    if (length <= 0)
        return TagLib::ByteVector();
    if (type == 1)
        return atomBytes("data", head + textStart(read, start + 8, static_cast<unsigned long>(length)));
    const TagLib::ByteVector text
        = read(start + 8, std::min<unsigned long>(static_cast<unsigned long>(length), TEXT_KEPT + 2));
    unsigned long keep = std::min<unsigned long>(TEXT_KEPT, text.size()) & ~1UL;
    // Not half a surrogate pair.
    if (keep >= 2 && keep < text.size()) {
        const unsigned char high = static_cast<unsigned char>(text.at(keep - 2));
        if (high >= 0xd8 && high <= 0xdb)
            keep -= 2;
    }
    return atomBytes("data", head + text.mid(0, static_cast<unsigned int>(keep)));
}

// An item as the slim list keeps it: its small atoms, and the start of its
// first long text. Empty when nothing of it is kept.
TagLib::ByteVector slimItem(SlimTag::Reader const& read, Mp4Atom const& item, unsigned long room)
{
    using namespace SlimTag;
    TagLib::ByteVector content;
    bool textCut = false;
    const long end = item.offset + item.size;
    long offset = item.offset + item.headerSize;
    Mp4Atom child;
    while (offset + 8 <= end && readAtom(read, offset, end, child)) {
        TagLib::ByteVector kept;
        if (static_cast<unsigned long>(child.size) <= TEXT_KEPT)
            kept = read(offset, static_cast<unsigned long>(child.size));
        else if (child.name == "data" && !textCut && (kept = cutText(read, child)).size() > 0)
            textCut = true;
        if (content.size() + kept.size() + 8 <= room)
            content.append(kept);
        offset += child.size;
    }
    if (!textCut && content.isEmpty())
        return TagLib::ByteVector();
    return atomBytes(item.name.data(), content);
}

// The items of the list as the slim list keeps them; pictureLeftOut: the
// size of the cover left out, if any.
TagLib::ByteVector slimItems(SlimTag::Reader const& read, Mp4Atom const& ilst,
                             unsigned long& pictureLeftOut)
{
    using namespace SlimTag;
    TagLib::ByteVector items;
    unsigned long othersKept = 0;
    bool pictureSeen = false;
    const long end = ilst.offset + ilst.size;
    long offset = ilst.offset + ilst.headerSize;
    Mp4Atom item;
    while (offset + 8 <= end && readAtom(read, offset, end, item)) {
        const unsigned long size = static_cast<unsigned long>(item.size);
        if (item.name == "covr" && !pictureSeen) {
            // The first cover, whole or not at all.
            pictureSeen = true;
            if (size <= PICTURE_KEPT)
                items.append(read(offset, size));
            else
                pictureLeftOut = size - static_cast<unsigned long>(item.headerSize);
        } else if (size <= TEXT_KEPT) {
            if (othersKept + size <= OTHERS_KEPT) {
                items.append(read(offset, size));
                othersKept += size;
            }
        } else if (othersKept < OTHERS_KEPT) {
            const TagLib::ByteVector kept = slimItem(read, item, OTHERS_KEPT - othersKept);
            items.append(kept);
            othersKept += kept.size();
        }
        offset += item.size;
    }
    return items;
}

// The header of an atom that holds the list, with its size changed by
// `change`.
void resize(Mp4Atom const& atom, long change, TagSplices& splices)
{
    // Runs to the file's end as before.
    if (atom.written == 0)
        return;
    if (atom.headerSize == 16) {
        splices.push_back({atom.offset + 8, 8,
                           TagLib::ByteVector::fromLongLong(atom.size + change, true)});
    } else {
        splices.push_back({atom.offset, 4,
                           TagLib::ByteVector::fromUInt(
                               static_cast<unsigned int>(atom.size + change), true)});
    }
}

}

bool SlimMp4Tag::make(SlimTag::Reader const& read, long fileLength, TagSplices& splices)
{
    const TagLib::ByteVector type = read(4, 4);
    if (type != "ftyp")
        return false;
    Mp4Atom moov;
    Mp4Atom udta;
    Mp4Atom meta;
    Mp4Atom ilst;
    if (!findAtom(read, 0, fileLength, "moov", moov)
        || !findAtom(read, moov.offset + moov.headerSize, moov.offset + moov.size, "udta", udta)
        || !findAtom(read, udta.offset + udta.headerSize, udta.offset + udta.size, "meta", meta)
        || !findAtom(read, metaChildren(read, meta), meta.offset + meta.size, "ilst", ilst))
        return false;
    if (static_cast<unsigned long>(ilst.size) <= SlimTag::SLIM_FROM)
        return false;
    unsigned long pictureLeftOut = 0;
    const TagLib::ByteVector slim = atomBytes("ilst", slimItems(read, ilst, pictureLeftOut));
    const long change = long(slim.size()) - ilst.size;
    splices.push_back({ilst.offset, ilst.size, slim, pictureLeftOut});
    resize(moov, change, splices);
    resize(udta, change, splices);
    resize(meta, change, splices);
    return true;
}
