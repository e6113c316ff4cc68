#pragma once

#include "TagSplice.h"

// The tag chunks of a WAV or AIFF file too large to be read as they are: an
// ID3v2 tag in an "ID3 " or "id3 " chunk, which the tag reader reads whole
// as it does at an MPEG file's start, and a WAV file's LIST chunk of INFO
// texts, which it reads whole and holds each text of many times over. The
// chunk is put back slim, with its header's size changed: the ID3v2 tag as
// SlimID3v2Tag makes it (texts cut, the cover kept), the INFO texts cut to
// their starts.
namespace SlimRiffChunks {

// When the file is a WAV or AIFF file with such a chunk larger than what
// is read as it is: true, with the splices that make them slim added.
bool make(SlimTag::Reader const& read, long fileLength, TagSplices& splices);

}
