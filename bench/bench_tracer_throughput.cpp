// How many log datagrams a second the tracer window both shows and stores,
// beside a plain UDP reader that only writes them to a file.
//
// Runs on a one-host test network (the tracer announces itself), and refuses
// to start anywhere else:
//   python3 tests/network/testnet.py run --host h1=0 -- build-bench/bench/bench_tracer_throughput
//
// Each target gets the same two loads from a sender thread: 10 s at 20,000
// datagrams a second, then 200,000 as fast as the sender goes. Datagrams are
// 150 bytes in the nodes' syslog layout with counting message numbers; lost
// ones are the gaps in the numbers of the rows and of the file's lines.

#include "BenchMemory.h"
#include "BenchTestNetwork.h"
#include "LogModel.h"
#include "LogView.h"
#include "Tracer.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int DATAGRAM_BYTES = 150;
constexpr int PACED_RATE = 20000;
constexpr int PACED_SECONDS = 10;
constexpr int FLOOD_COUNT = 200000;

QByteArray datagramFor(int number)
{
    QByteArray line = "<30> 1 2026-12-14T15:30:00.250Z bench-node Source 4242 "
                      + QByteArray::number(number) + " seq " + QByteArray::number(number) + " ";
    line += QByteArray(DATAGRAM_BYTES - 1 - line.size(), 'x');
    line += '\n';
    return line;
}

// The datagrams of one load, made before it starts.
QList<QByteArray> datagrams(int first, int count)
{
    QList<QByteArray> made;
    made.reserve(count);
    for (int number = first; number < first + count; ++number)
        made << datagramFor(number);
    return made;
}

// Sends the datagrams to 127.0.0.1:port, paced at `rate` a second (0: as
// fast as the socket takes them). Returns the seconds it took.
double send(const QList<QByteArray>& load, quint16 port, int rate)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < load.size(); ++i) {
        if (rate > 0) {
            const auto due = start + std::chrono::microseconds(qint64(i) * 1000000 / rate);
            while (std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        const QByteArray& datagram = load.at(i);
        sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The kernel's count of datagrams dropped for a full receive buffer.
qint64 udpReceiveBufferErrors()
{
    QFile snmp("/proc/net/snmp");
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = snmp.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith("Udp:") || !lines.at(i + 1).startsWith("Udp:"))
            continue;
        const QList<QByteArray> names = lines.at(i).simplified().split(' ');
        const QList<QByteArray> values = lines.at(i + 1).simplified().split(' ');
        const int column = names.indexOf("RcvbufErrors");
        return column < 0 ? -1 : values.value(column).toLongLong();
    }
    return -1;
}

// The message numbers in a run of "address/<datagram>" lines (or rows).
int distinctNumbers(const QList<QByteArray>& lines, int first, int count)
{
    QSet<int> seen;
    for (const QByteArray& line : lines) {
        const int at = line.indexOf(" seq ");
        if (at < 0)
            continue;
        const int end = line.indexOf(' ', at + 5);
        const int number = line.mid(at + 5, end - at - 5).toInt();
        if (number >= first && number < first + count)
            seen.insert(number);
    }
    return seen.size();
}

struct LoadResult
{
    double seconds = 0;   // from the first send to the last datagram handled
    int shown = 0;        // distinct numbers in the rows
    int stored = 0;       // distinct numbers in the file
    qint64 kernelDrops = 0;
};

void printLoad(const char* who, const char* load, int count, const LoadResult& result)
{
    const int both = qMin(result.shown, result.stored);
    std::printf("%-10s %-22s %7d sent, %7d shown, %7d stored (%d lost), kernel drops %lld, "
                "%.2f s, %.0f datagrams/s shown and stored\n",
                who, load, count, result.shown, result.stored, count - both,
                static_cast<long long>(result.kernelDrops), result.seconds,
                both / result.seconds);
}

// Runs the event loop while the sender thread sends the load, then until
// `handled` stops growing for a second or reaches `count`; returns the
// seconds since `clock` started at the last growth. The loop waits for
// events as the program's own does (a ticker wakes it to look).
double settle(const std::function<int()>& handled, int count, const QElapsedTimer& clock,
              const std::atomic<bool>& sent)
{
    QTimer ticker;
    ticker.start(20);
    int last = -1;
    double lastGrowth = 0;
    QElapsedTimer quiet;
    quiet.start();
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const int now = handled();
        if (now != last) {
            last = now;
            lastGrowth = clock.nsecsElapsed() / 1e9;
            quiet.restart();
        }
        if (now >= count || (sent && quiet.elapsed() > 1000))
            return lastGrowth;
    }
}

// Sends the load on a thread of its own while the event loop runs; the
// result's seconds and kernel drops.
LoadResult runLoad(const QList<QByteArray>& load, quint16 port, int rate,
                   const std::function<int()>& handled)
{
    const qint64 dropsBefore = udpReceiveBufferErrors();
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> sent {false};
    std::thread sender([&] {
        send(load, port, rate);
        sent = true;
    });
    LoadResult result;
    result.seconds = settle(handled, load.size(), clock, sent);
    sender.join();
    result.kernelDrops = udpReceiveBufferErrors() - dropsBefore;
    return result;
}

// --- the tracer window

class TracerTarget
{
public:
    TracerTarget()
    {
        if (!m_tracer.init()) {
            std::fprintf(stderr, "the tracer could not bind its socket\n");
            std::exit(1);
        }
        // The start phase: rows come only once the window shows.
        QElapsedTimer wait;
        wait.start();
        while (!m_tracer.isVisible() && wait.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        auto* view = m_tracer.findChild<LogView*>();
        auto* proxy = view ? qobject_cast<QAbstractProxyModel*>(view->model()) : nullptr;
        m_model = proxy ? qobject_cast<LogModel*>(proxy->sourceModel()) : nullptr;
        if (!m_tracer.isVisible() || !m_model) {
            std::fprintf(stderr, "the tracer window did not start\n");
            std::exit(1);
        }
    }

    quint16 port() const { return m_tracer.logPort(); }
    LogModel* model() const { return m_model; }

    LoadResult run(const QList<QByteArray>& load, int first, int rate)
    {
        const int rowsBefore = m_model->rowCount();
        LoadResult result = runLoad(load, port(), rate,
                                    [&] { return m_model->rowCount() - rowsBefore; });
        QList<QByteArray> rows;
        for (int row = rowsBefore; row < m_model->rowCount(); ++row)
            rows << " " + m_model->index(row, 3).data().toString().toUtf8();
        result.shown = distinctNumbers(rows, first, load.size());
        QFile file(m_tracer.logFilePath());
        file.open(QIODevice::ReadOnly);
        result.stored = distinctNumbers(file.readAll().split('\n'), first, load.size());
        return result;
    }

private:
    Tracer m_tracer;
    LogModel* m_model = nullptr;
};

// --- the reference: a UDP socket read into a file, nothing else

class PlainReader
{
public:
    explicit PlainReader(const QString& path)
        : m_path(path)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
        timeval tick {0, 20000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        m_file = std::fopen(path.toLocal8Bit().constData(), "ab");
        m_thread = std::thread([this] { loop(); });
    }

    ~PlainReader()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
        std::fclose(m_file);
    }

    quint16 port() const { return m_port; }

    LoadResult run(const QList<QByteArray>& load, int first, int rate)
    {
        const int before = m_count;
        LoadResult result = runLoad(load, m_port, rate, [&] { return m_count - before; });
        QFile file(m_path);
        file.open(QIODevice::ReadOnly);
        result.stored = distinctNumbers(file.readAll().split('\n'), first, load.size());
        // The reader shows nothing: what it stored is what it handled.
        result.shown = result.stored;
        return result;
    }

private:
    void loop()
    {
        char buffer[65536];
        while (!m_stop) {
            sockaddr_in from {};
            socklen_t length = sizeof from;
            const ssize_t got = recvfrom(m_fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0)
                continue;
            char address[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
            // As the tracer does: the sender's address, "/", the bytes, and a
            // flush for every datagram.
            std::fputs(address, m_file);
            std::fputc('/', m_file);
            std::fwrite(buffer, 1, size_t(got), m_file);
            std::fflush(m_file);
            ++m_count;
        }
    }

    QString m_path;
    int m_fd = -1;
    quint16 m_port = 0;
    std::FILE* m_file = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_count {0};
};

}

int main(int argc, char** argv)
{
    // First of all: nothing before this opens a socket.
    Bench::requireTestNetwork(argc > 0 ? argv[0] : "bench_tracer_throughput",
                              "the tracer announces itself on the LAN's broadcast address");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tracer");
    QApplication::setOrganizationName("Orvane");
    QApplication::setOrganizationDomain("orvane.net");

    const QList<QByteArray> paced = datagrams(1, PACED_RATE * PACED_SECONDS);
    const QList<QByteArray> flood = datagrams(1000000, FLOOD_COUNT);

    std::printf("loads: %d datagrams of %d bytes at %d/s, then %d as fast as the sender goes\n",
                int(paced.size()), DATAGRAM_BYTES, PACED_RATE, int(flood.size()));

    LoadResult readerPaced, readerFlood;
    {
        PlainReader reader(home.path() + "/reader.log");
        readerPaced = reader.run(paced, 1, PACED_RATE);
        readerFlood = reader.run(flood, 1000000, 0);
    }
    printLoad("reader", "paced", paced.size(), readerPaced);
    printLoad("reader", "as fast as sent", flood.size(), readerFlood);

    TracerTarget tracer;
    resetPeakRss();
    const LoadResult tracerPaced = tracer.run(paced, 1, PACED_RATE);
    const LoadResult tracerFlood = tracer.run(flood, 1000000, 0);
    printLoad("tracer", "paced", paced.size(), tracerPaced);
    printLoad("tracer", "as fast as sent", flood.size(), tracerFlood);

    // Memory at 100,000 and 1,000,000 rows: the model topped up directly,
    // in batches as the window takes a burst.
    LogModel* model = tracer.model();
    const QHostAddress sender("127.0.0.1");
    int number = 2000000;
    for (const int rows : {100000, 1000000}) {
        while (model->rowCount() < rows) {
            QVector<LogModel::Datagram> batch;
            for (int i = 0; i < 10000 && model->rowCount() + batch.size() < rows; ++i)
                batch.append({datagramFor(number++), sender});
            model->addEntries(batch);
            QCoreApplication::processEvents();
        }
        std::printf("RSS at %7d rows: %.1f MiB\n", model->rowCount(),
                    mib(statusBytes("VmRSS:")));
    }

    const double tracerRate = qMin(tracerFlood.shown, tracerFlood.stored) / tracerFlood.seconds;
    const double readerRate = readerFlood.stored / readerFlood.seconds;
    std::printf("paced load: tracer lost %d, reader lost %d\n",
                paced.size() - qMin(tracerPaced.shown, tracerPaced.stored),
                paced.size() - readerPaced.stored);
    std::printf("RATIO tracer_vs_udp_reader %.3f\n", tracerRate / readerRate);
    return 0;
}
