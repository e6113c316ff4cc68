/*
 * Builds a set of limits from the server's settings, raising each value below its floor to that
 * floor; large values pass unchanged.
 */
#include "HTTPServerLimits.h"

#include "util/Settings.h"

#include <algorithm>

HTTPServerLimits HTTPServerLimits::fromSettings()
{
    using namespace Settings;
    auto read = [](const Key& key, int smallest) {
        return std::max(smallest, getValue<int>(SECTION_HTTP_SERVER + key));
    };
    HTTPServerLimits limits;
    limits.maxLineLength = read(HTTP_MAX_LINE_LENGTH, 256);
    // Needs maxLineLength already set: a line limit of 8192 with a head size of 1000 gives 8192.
    limits.maxHeadSize = std::max(limits.maxLineLength, read(HTTP_MAX_HEAD_SIZE, 256));
    limits.maxHeaderCount = read(HTTP_MAX_HEADER_COUNT, 1);
    // The floor turns -1 into 0, because HTTPServerRequestPrivate::beginBody() takes a negative
    // maximum as no limit.
    limits.maxBodySize = read(HTTP_MAX_BODY_SIZE, 0);
    limits.headTimeoutMs = read(HTTP_HEAD_TIMEOUT, 100);
    limits.bodyTimeoutMs = read(HTTP_BODY_TIMEOUT, 100);
    limits.idleTimeoutMs = read(HTTP_IDLE_TIMEOUT, 100);
    limits.maxThreads = read(HTTP_MAX_THREADS, 2);
    limits.threadIdleTimeoutMs = read(HTTP_THREAD_IDLE_TIMEOUT, 100);
    limits.maxTotalBody = read(HTTP_MAX_TOTAL_BODY, 0);
    return limits;
}
