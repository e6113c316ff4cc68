#pragma once

#include <cstddef>

// How the C library's allocator hands freed memory back to the system.
//
// glibc starts by giving every block of 128 KiB or more a mapping of its
// own, returned to the system when the block is freed; but once such a
// block is freed it raises that threshold to the block's size (up to
// 32 MiB) and keeps up to twice as much freed memory in each heap. A server
// that takes peers' large bodies on many connection threads (each thread has
// a heap of its own) then keeps one body's worth of memory per thread long
// after every body was freed: 32 connections of 16 MB bodies left ~400 MiB
// resident. Fixing the threshold keeps large blocks in mappings of their
// own for good. A program that serves the network calls this at start.
namespace HeapPolicy {

// Blocks of `threshold` bytes and more get mappings of their own. False
// where the allocator takes no such setting (another allocator, a
// sanitizer's).
bool returnLargeBlocks(std::size_t threshold = std::size_t(1) << 20);

}
