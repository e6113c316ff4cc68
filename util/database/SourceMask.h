#pragma once

#include <QtGlobal>

namespace Database {

// Source ids that have a bit in a 64-bit source mask.
constexpr int FIRST_MASK_SOURCE = 1;
constexpr int LAST_MASK_SOURCE = 62;

// The mask bit of a source: 2 to the power of its id for ids 1 to 62; 0
// (and a warning) for any other id, which has no bit.
qint64 sourceMaskBit(int sourceId);

// The library limit app-general/max-lib-count, capped at the last id with
// a mask bit.
int maxLibraryCount();

}
