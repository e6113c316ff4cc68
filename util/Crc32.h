#pragma once

// The CRC-32 of IEEE 802.3 with zlib's contract: start with 0 and continue a
// running computation by passing the previous result with the next bytes.
// A length of 0 returns crc unchanged.
unsigned long crc32(unsigned long crc, const void* data, unsigned int length);
