/*
 * Shortens the metadata at the head of a FLAC stream through one splice. make() first lists every
 * block by its header alone, then decides whether the sizes call for slimming, and only then reads
 * the contents worth keeping and builds new headers for them. The last-block flag is set in a
 * closing pass, because which block ends the list is known only once the others have been dropped.
 */
#include "SlimFlacBlocks.h"

#include "SlimVorbisComment.h"

namespace {

// Blocks are read as they are up to this size in all: a few pictures.
const unsigned long BLOCKS_SLIM_FROM = 16UL * 1024 * 1024;

enum FlacBlockType { STREAM_INFO = 0, PADDING = 1, VORBIS_COMMENT = 4, PICTURE = 6 };

struct FlacBlock
{
    long offset;
    unsigned int type;
    unsigned long size;
};

TagLib::ByteVector blockHeader(unsigned int type, unsigned long size)
{
    // The type fills the top byte with the last-block flag clear, the size the lower 24 bits: type
    // 4 and size 1,000 give 04 00 03 E8.
    return TagLib::ByteVector::fromUInt(static_cast<unsigned int>((type << 24) | size), true);
}

}

bool SlimFlacBlocks::make(SlimTag::Reader const& read, long start, TagSplices& splices)
{
    using namespace SlimTag;
    if (read(start, 4) != "fLaC")
        return false;
    std::vector<FlacBlock> blocks;
    unsigned long total = 0;
    bool largeComment = false;
    long offset = start + 4;
    for (bool last = false; !last;) {
        const TagLib::ByteVector header = read(offset, 4);
        if (header.size() != 4)
            return false;
        last = static_cast<unsigned char>(header.at(0)) & 0x80;
        const FlacBlock block {offset + 4, static_cast<unsigned char>(header.at(0)) & 0x7fu,
                               header.toUInt(1, 3, true)};
        // The tag reader's end of the blocks.
        if (block.type == 127)
            return false;
        if (block.type == VORBIS_COMMENT && block.size > SLIM_FROM)
            largeComment = true;
        blocks.push_back(block);
        total += 4 + block.size;
        offset = block.offset + long(block.size);
    }
    if (total <= BLOCKS_SLIM_FROM && !largeComment)
        return false;

    TagLib::ByteVector slim;
    unsigned long othersKept = 0;
    bool commentSeen = false;
    bool pictureSeen = false;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const FlacBlock& block = blocks[i];
        TagLib::ByteVector kept;
        if (block.type == STREAM_INFO) {
            kept = read(block.offset, block.size);
        } else if (block.type == VORBIS_COMMENT && !commentSeen) {
            commentSeen = true;
            // The comment's reader counts from the block's own start, so positions are shifted by
            // block.offset.
            kept = SlimVorbisComment::make(
                [&](long at, unsigned long length) { return read(block.offset + at, length); },
                block.size, 0, false);
        } else if (block.type == PICTURE && !pictureSeen) {
            // The first picture is the cover: no block is larger than one.
            pictureSeen = true;
            kept = read(block.offset, block.size);
        } else if (block.type != PADDING && block.size <= TEXT_KEPT
                   && othersKept + block.size <= OTHERS_KEPT) {
            // A second comment or picture also lands here, and is kept if small enough.
            othersKept += block.size;
            kept = read(block.offset, block.size);
        }
        // The tag reader takes an empty block for a broken file.
        if (kept.isEmpty())
            continue;
        slim.append(blockHeader(block.type, kept.size()));
        slim.append(kept);
    }
    // The last block says so.
    if (slim.size() < 4)
        return false;
    // Each step jumps over a header and its content: a first block of 34 bytes puts the next
    // header at 38.
    long lastHeader = 0;
    for (long at = 0; at + 4 <= long(slim.size());) {
        lastHeader = at;
        at += 4 + long(slim.toUInt(static_cast<unsigned int>(at) + 1, 3, true));
    }
    slim[static_cast<unsigned int>(lastHeader)] =
        char(static_cast<unsigned char>(slim.at(static_cast<unsigned int>(lastHeader))) | 0x80);
    // offset now stands just past the old last block, so the splice covers all the blocks but
    // neither the "fLaC" marker nor the audio.
    splices.push_back({start + 4, offset - start - 4, slim});
    return true;
}
