// Built without the sanitizers, whose allocators stand in for the C
// library's: shows that, with HeapPolicy, large blocks freed on many threads
// leave no memory behind in those threads' heaps. Eight threads, one after
// the other, each take and free a 16 MiB block and stay alive (so each keeps
// a heap of its own) until all are done; the heaps must then hold less than
// one such block. With "--without" the policy is left out (to see the
// memory kept: about seven blocks on glibc 2.36).
#include "util/HeapPolicy.h"

#include <malloc.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    const bool without = argc > 1 && std::strcmp(argv[1], "--without") == 0;
    if (!without && !HeapPolicy::returnLargeBlocks()) {
        std::printf("FAIL: the allocator took no threshold\n");
        return 1;
    }
    const std::size_t block = std::size_t(16) << 20;
    const int threads = 8;
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return turn == i; });
            char* bytes = static_cast<char*>(std::malloc(block));
            std::memset(bytes, 1, block);
            // Keeps the compiler from dropping the block as unused.
            asm volatile("" : : "r"(bytes) : "memory");
            std::free(bytes);
            ++turn;
            changed.notify_all();
            // Alive until the last one is done: no thread takes over the
            // heap of another that ended.
            changed.wait(lock, [&] { return turn == threads; });
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    const struct mallinfo2 info = mallinfo2();
    const double mib = 1024.0 * 1024.0;
    std::printf("heaps %.1f MiB, free in heaps %.1f MiB, mapped %.1f MiB\n",
        double(info.arena) / mib, double(info.fordblks) / mib, double(info.hblkhd) / mib);
    if (without)
        return 0;
    if (info.arena >= block || info.hblkhd >= block) {
        std::printf("FAIL: freed blocks still held\n");
        return 1;
    }
    std::printf("1 passed, 0 failed\n");
    return 0;
}
