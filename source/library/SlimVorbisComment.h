#pragma once

#include "TagSplice.h"

// A Vorbis comment (of an Ogg file's comment packet or a FLAC file's
// comment block) too large to be read as it is, as a slim copy: the vendor
// and the fields in their order, a long text cut to its start, a long
// picture field left out, all of them within SlimTag::OTHERS_KEPT.
namespace SlimVorbisComment {

// `read` reads the comment's bytes (after `prefix` bytes of a packet type,
// copied as they are) by their offset in it, `size` in all. `framing`: a
// framing bit ends the comment (Vorbis). Empty when it is no comment.
TagLib::ByteVector make(SlimTag::Reader const& read, unsigned long size, unsigned long prefix,
                        bool framing);

}
