#pragma once

#include "TagSplice.h"

// The header pages of an Ogg Vorbis, Opus or Speex file whose comment
// packet is too large to be read as it is: the tag reader gathers the
// packet whole from its pages and holds its texts some ten times over. The
// comment is made slim (SlimVorbisComment) and the header packets after the
// first are laid out on new pages in place of the old ones (with the first
// as well when it shares its page).
namespace SlimOggHeaders {

// When the file starts with a Vorbis, Opus or Speex stream whose comment
// packet is larger than SlimTag::SLIM_FROM: true, with the splice that
// makes it slim added.
bool make(SlimTag::Reader const& read, long fileLength, TagSplices& splices);

}
