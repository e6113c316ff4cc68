#ifndef BENCHPERFSPAN_H
#define BENCHPERFSPAN_H

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Switches a waiting `perf record --delay=-1 --control=fifo:FIFO` on and off
// around the span named by ORVANE_BENCH_PERF_SPAN, FIFO being named by
// ORVANE_BENCH_PERF_CTL; nothing when no such span or control is given.
class BenchPerfSpan
{
public:
    explicit BenchPerfSpan(const char* span)
    {
        const QByteArray path = qgetenv("ORVANE_BENCH_PERF_CTL");
        if (!path.isEmpty() && qgetenv("ORVANE_BENCH_PERF_SPAN") == span)
            m_fd = ::open(path.constData(), O_WRONLY);
    }
    ~BenchPerfSpan()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BenchPerfSpan(const BenchPerfSpan&) = delete;
    BenchPerfSpan& operator=(const BenchPerfSpan&) = delete;
    void enable() { send("enable\n"); }
    void disable() { send("disable\n"); }

private:
    void send(const char* command)
    {
        if (m_fd >= 0 && ::write(m_fd, command, std::strlen(command)) < 0)
            std::perror("perf control");
    }
    int m_fd = -1;
};

#endif
