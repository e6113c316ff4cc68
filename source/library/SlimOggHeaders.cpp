#include "SlimOggHeaders.h"

#include "SlimVorbisComment.h"

#include <taglib/oggpage.h>
#include <taglib/tbytevectorlist.h>

#include <algorithm>

namespace {

const unsigned long PAGE_HEADER_SIZE = 27;

// Where a packet's bytes lie in the file: one span for each page it is on.
struct PacketSpans
{
    std::vector<long> fileOffsets;
    // The offset in the packet where each span starts, and the packet's size.
    std::vector<unsigned long> starts;
    unsigned long size = 0;

    void add(long fileOffset, unsigned long length)
    {
        if (length == 0)
            return;
        fileOffsets.push_back(fileOffset);
        starts.push_back(size);
        size += length;
    }

    TagLib::ByteVector read(SlimTag::Reader const& file, unsigned long offset,
                            unsigned long length) const
    {
        TagLib::ByteVector bytes;
        auto span = std::upper_bound(starts.begin(), starts.end(), offset);
        if (span == starts.begin())
            return bytes;
        size_t i = size_t(span - starts.begin()) - 1;
        while (length > 0 && i < starts.size()) {
            const unsigned long end = i + 1 < starts.size() ? starts[i + 1] : size;
            const unsigned long count = std::min(length, end - offset);
            const TagLib::ByteVector part =
                file(fileOffsets[i] + long(offset - starts[i]), count);
            bytes.append(part);
            if (part.size() != count)
                break;
            offset += count;
            length -= count;
            ++i;
        }
        return bytes;
    }
};

// What the first packet says of the stream's headers.
struct Codec
{
    // Header packets in all; the comment is the second.
    unsigned int headers;
    unsigned long commentPrefix;
    bool framing;
};

bool codecOf(TagLib::ByteVector const& first, Codec& codec)
{
    if (first.startsWith(TagLib::ByteVector("\x01vorbis", 7))) {
        codec = {3, 7, true};
        return true;
    }
    if (first.startsWith("OpusHead")) {
        codec = {2, 8, false};
        return true;
    }
    if (first.startsWith("Speex   ")) {
        codec = {2, 0, false};
        return true;
    }
    return false;
}

}

bool SlimOggHeaders::make(SlimTag::Reader const& read, long fileLength, TagSplices& splices)
{
    using namespace SlimTag;
    std::vector<PacketSpans> packets(1);
    Codec codec {3, 0, false};
    unsigned int serial = 0;
    long firstPageEnd = 0;
    long offset = 0;
    // The header packets, page by page, to the end of the page that ends
    // the last of them.
    for (unsigned int page = 0;; ++page) {
        const TagLib::ByteVector header = read(offset, PAGE_HEADER_SIZE);
        if (header.size() != PAGE_HEADER_SIZE || !header.startsWith("OggS"))
            return false;
        const unsigned int pageSerial = header.toUInt(14, false);
        if (page == 0)
            serial = pageSerial;
        else if (pageSerial != serial)
            return false;
        const unsigned long segments = static_cast<unsigned char>(header.at(26));
        const TagLib::ByteVector lacing = read(offset + long(PAGE_HEADER_SIZE), segments);
        if (lacing.size() != segments)
            return false;
        long body = offset + long(PAGE_HEADER_SIZE + segments);
        long pieceStart = body;
        bool packetsDone = false;
        for (unsigned long i = 0; i < segments; ++i) {
            if (packetsDone)
                // A packet of audio on a page of headers.
                return false;
            const unsigned char value = static_cast<unsigned char>(lacing.at(i));
            body += value;
            if (value < 255) {
                packets.back().add(pieceStart, static_cast<unsigned long>(body - pieceStart));
                pieceStart = body;
                if (page == 0 && packets.size() == 1 && !codecOf(packets[0].read(read, 0, 8), codec))
                    return false;
                if (packets.size() == codec.headers)
                    packetsDone = true;
                else
                    packets.emplace_back();
            }
        }
        packets.back().add(pieceStart, static_cast<unsigned long>(body - pieceStart));
        if (body > fileLength)
            return false;
        offset = body;
        if (page == 0) {
            // The first packet whole on the first page; alone there, as
            // streams have it, it stays as it is.
            if (packets.size() < 2)
                return false;
            if (packets.size() == 2 && packets[1].size == 0)
                firstPageEnd = offset;
        }
        if (packetsDone)
            break;
    }
    if (packets.size() != codec.headers || packets[1].size <= SLIM_FROM)
        return false;
    // The other headers are kept whole: a Vorbis setup packet is some
    // kilobytes, and may be megabytes.
    for (size_t i = 2; i < packets.size(); ++i) {
        if (packets[i].size > PICTURE_KEPT)
            return false;
    }

    TagLib::ByteVectorList kept;
    // Else the pages from the first on are laid out anew.
    if (firstPageEnd == 0)
        kept.append(packets[0].read(read, 0, packets[0].size));
    const PacketSpans& comment = packets[1];
    const TagLib::ByteVector slimComment = SlimVorbisComment::make(
        [&](long at, unsigned long length) {
            return comment.read(read, static_cast<unsigned long>(at), length);
        },
        comment.size, codec.commentPrefix, codec.framing);
    if (slimComment.isEmpty())
        return false;
    kept.append(slimComment);
    for (size_t i = 2; i < packets.size(); ++i)
        kept.append(packets[i].read(read, 0, packets[i].size));
    TagLib::List<TagLib::Ogg::Page*> pages = TagLib::Ogg::Page::paginate(
        kept, TagLib::Ogg::Page::Repaginate, serial, firstPageEnd == 0 ? 0 : 1);
    TagLib::ByteVector slim;
    for (TagLib::Ogg::Page* page : pages) {
        slim.append(page->render());
        delete page;
    }
    splices.push_back({firstPageEnd, offset - firstPageEnd, slim});
    return true;
}
