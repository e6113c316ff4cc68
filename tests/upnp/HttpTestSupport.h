#pragma once

// Shared by the HTTP server tests: a provider with a few fixed resources, a
// raw client that keeps the event loop running (the server answers in this
// thread), and a parser for a stream of responses.

#include "HTTPResourceProvider.h"
#include "HTTPServer.h"
#include "HTTPServerRequest.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest/QtTest>

namespace HttpTest {

// Bytes 0..n-1 of a fixed pattern, so any offset is checkable.
inline QByteArray pattern(int n)
{
    QByteArray data(n, Qt::Uninitialized);
    // Through the raw pointer: QByteArray's operator[] checks for sharing at
    // every byte, which for 20 MB took seconds in a sanitized build.
    char* bytes = data.data();
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// /bytes/N     N pattern bytes (from a byte array)
// /device/N    N pattern bytes (from a device)
// /short       declares 1000 bytes, has 400
// /echo        the request body, with the method in "x-method"
// /status/N    status N with no reason and a small text body
// /files/...   files below root
// .../urn      the path and query of the request's urn(), "|" between
class TestProvider : public HTTPResourceProvider
{
public:
    QString root;
    int handled = 0;
    QStringList paths;

    bool canAccept(HTTPServerRequest* request) override
    {
        return !request->path().startsWith(QLatin1String("/none"));
    }

    void handleRequest(HTTPServerRequest* request) override
    {
        ++handled;
        const QString path = request->path();
        paths << path;
        if (path.startsWith(QLatin1String("/bytes/"))) {
            request->setContentType("application/octet-stream");
            request->setResponseData(pattern(path.mid(7).toInt()));
        } else if (path.startsWith(QLatin1String("/device/"))) {
            auto buffer = QSharedPointer<QBuffer>::create();
            buffer->setData(pattern(path.mid(8).toInt()));
            request->setResponseSource(buffer);
            request->setResponseLength(quint64(buffer->size()));
        } else if (path == QLatin1String("/short")) {
            auto buffer = QSharedPointer<QBuffer>::create();
            buffer->setData(pattern(400));
            request->setResponseSource(buffer);
            request->setResponseLength(1000);
        } else if (path == QLatin1String("/echo")) {
            request->setResponseHeader("X-Method", request->method());
            request->setResponseData(request->body());
        } else if (path.startsWith(QLatin1String("/status/"))) {
            request->setResponseStatus(path.mid(8).toInt());
            request->setContentType("text/plain");
            request->setResponseData("status body");
        } else if (path.section(QLatin1Char('?'), 0, 0).endsWith(QLatin1String("/urn"))) {
            const QUrl urn = request->urn();
            request->setResponseData((urn.path() + QLatin1Char('|') + urn.query()).toUtf8());
        } else if (path.startsWith(QLatin1String("/files/"))) {
            const QString local = localPathInRoot(root, path.mid(7));
            auto file = QSharedPointer<QFile>::create(local);
            if (local.isEmpty() || !file->open(QIODevice::ReadOnly)) {
                request->setResponseStatus(404);
            } else {
                request->setResponseSource(file);
                request->setResponseLength(quint64(file->size()));
            }
        } else {
            request->setResponseData(path.toUtf8());
        }
        request->startResponse();
    }
};

inline void spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
}

// Sends bytes on a new connection and collects what comes back until
// `done` holds for the received bytes, the peer closes, or the time is up.
struct Exchange
{
    QByteArray received;
    bool closed = false;
};

inline Exchange exchange(quint16 port, const QByteArray& request,
    const std::function<bool(const QByteArray&)>& done, int timeoutMs = 10000)
{
    Exchange result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
    socket.write(request);
    spinUntil(
        [&] {
            result.received += socket.readAll();
            result.closed = socket.state() == QAbstractSocket::UnconnectedState;
            return result.closed || (done && done(result.received));
        },
        timeoutMs);
    result.received += socket.readAll();
    return result;
}

struct Response
{
    int status = 0;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.toLower() == name.toLower())
                return h.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.toLower() == name.toLower())
                return true;
        }
        return false;
    }
};

// Splits a stream of responses; a response to HEAD (headOnly) or an
// interim 1xx response has no body whatever its Content-Length says.
// Returns false when the stream ends inside a response.
inline bool parseResponses(
    QByteArray stream, QList<Response>* out, const QList<bool>& headOnly = {})
{
    out->clear();
    int finalIndex = 0;
    while (!stream.isEmpty()) {
        const int end = stream.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = stream.left(end).split('\n');
        stream.remove(0, end + 4);
        Response r;
        r.statusLine = lines.first().trimmed();
        r.status = r.statusLine.split(' ').value(1).toInt();
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            r.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
        }
        const bool interim = r.status >= 100 && r.status < 200;
        const bool noBody = interim || headOnly.value(finalIndex, false);
        if (!noBody) {
            const int length = r.header("content-length").toInt();
            if (stream.size() < length) {
                r.body = stream;
                out->append(r);
                return false;
            }
            r.body = stream.left(length);
            stream.remove(0, length);
        }
        if (!interim)
            ++finalIndex;
        out->append(r);
    }
    return true;
}

inline int countFinalResponses(const QByteArray& stream, const QList<bool>& headOnly = {})
{
    QList<Response> responses;
    const bool whole = parseResponses(stream, &responses, headOnly);
    int n = 0;
    for (const Response& r : responses)
        n += r.status >= 200 ? 1 : 0;
    return whole ? n : n - 1;
}

// Runs a program to its end while this thread's event loop keeps running,
// so the server in this thread goes on answering.
inline OrvaneTest::ProcessResult runAsync(const QString& program, const QStringList& arguments,
    int timeoutMs = 60000, const QByteArray& input = QByteArray())
{
    OrvaneTest::ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        result.crashed = true;
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
    }
    result.exitCode = process.exitCode();
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

}
