#pragma once

#include <QtGlobal>

// What one connection may cost the server. Read from the settings when a
// connection is accepted, so a changed setting applies to new connections.
struct HTTPServerLimits
{
    int maxLineLength = 8192; // request line or one header line, in bytes
    int maxHeadSize = 65536; // request line and all header lines
    int maxHeaderCount = 100;
    qint64 maxBodySize = 16 * 1024 * 1024;
    int headTimeoutMs = 20000; // first byte of a request to the end of its head
    int bodyTimeoutMs = 60000; // end of the head to the end of the body
    int idleTimeoutMs = 30000; // keep-alive time without a request
    int maxThreads = 256;
    int threadIdleTimeoutMs = 60000; // unused threads beyond the start size end after it
    qint64 maxTotalBody = 256 * 1024 * 1024; // bodies of all connections at once

    static HTTPServerLimits fromSettings();
};
