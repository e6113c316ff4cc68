#pragma once

#include "TagSplice.h"

// The metadata blocks of a FLAC file when they are too large to be read as
// they are: the tag reader reads every block whole, keeps every picture and
// holds the comment's texts some ten times over. The slim blocks keep the
// stream information, a slim comment (SlimVorbisComment), the first picture
// and the other small blocks; padding and the other large blocks are left
// out.
namespace SlimFlacBlocks {

// When the file (whose FLAC stream starts at `start`, after an ID3v2 tag)
// holds blocks larger than 16 MB in all, or a comment larger than
// SlimTag::SLIM_FROM: true, with the splice that makes them slim
// added.
bool make(SlimTag::Reader const& read, long start, TagSplices& splices);

}
