/*
 * Runs outside tools against a UPnP device living in the test process, so waits go through
 * QTest::qWaitFor, which keeps the event loop turning. runAsync() is the base for one-shot tools,
 * and curl() parses its output into an answer. NotifyListener keeps a long-running listener and
 * turns its output lines into events whenever it is queried. MessageCapture hooks Qt's message
 * handler to count log lines during its lifetime.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QtTest/QtTest>

#include "TestSupport.h"

// Helpers of the tests that run our UPnP device in the test program itself:
// outside tools are started without blocking the event loop, which serves
// them.
namespace UPnPTest {

struct ProcessOutput
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessOutput runAsync(const QString& program, const QStringList& arguments,
                              int timeoutMs = 60000, const QByteArray& input = QByteArray())
{
    ProcessOutput result;
    QProcess process;
    process.start(program, arguments);
    // A tool that could not be started leaves the defaults: finished false and exit code -1.
    if (!process.waitForStarted(10000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // Takes effect once the pending input is written; a tool that reads its input to the end would
    // otherwise wait forever.
    process.closeWriteChannel();
    result.finished = QTest::qWaitFor(
        [&process] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    // After a timeout the tool is killed, but what it wrote until then is still returned. Check
    // finished before trusting the exit code.
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

struct HttpAnswer
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One request by curl, a client that shares no code with our server.
inline HttpAnswer curl(const QString& url, const QString& method = QStringLiteral("GET"))
{
    // The -w text puts a newline, the status and the content type after the body. curl's own limit
    // of 20 seconds is below runAsync()'s 60, so a stuck request normally ends by itself.
    const ProcessOutput output = runAsync(
        QStringLiteral("curl"),
        { "-s", "-X", method, "-w", "\n%{http_code} %{content_type}", "--max-time", "20", url });
    HttpAnswer answer;
    // The last newline is the one -w added, so newlines within the body do no harm. Output
    // "<a>\n</a>\n200 text/xml" gives the body "<a>\n</a>", status 200 and type "text/xml".
    const int cut = output.out.lastIndexOf('\n');
    if (!output.finished || cut < 0)
        return answer;
    answer.body = output.out.left(cut);
    const QByteArray tail = output.out.mid(cut + 1);
    const int space = tail.indexOf(' ');
    answer.status = tail.left(space).toInt();
    // Cutting at the first space keeps a type with parameters whole, as in "text/xml;
    // charset=utf-8".
    answer.contentType = tail.mid(space + 1);
    return answer;
}

}

namespace UPnPTest {

// ssdp_client.py --listen on a host of the test network: every NOTIFY it
// hears, as it hears it.
class NotifyListener
{
public:
    // Returns only when the script has reported "ready" or a wait has failed, so a test checks
    // isReady() before it causes the NOTIFYs it wants to hear.
    NotifyListener(const QString& netns, const QString& interfaceAddress)
    {
        m_process.start("ip", {"netns", "exec", netns, "python3",
                               OrvaneTest::testsPath("source/server/ssdp_client.py"),
                               "--listen", "--interface", interfaceAddress});
        m_ready = m_process.waitForStarted(10000)
            && QTest::qWaitFor([this] { read(); return m_sawReady; }, 60000);
    }
    ~NotifyListener()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isReady() const { return m_ready; }
    QList<QJsonObject> notifies()
    {
        read();
        return m_notifies;
    }
    // NOTIFYs of this kind ("ssdp:alive" or "ssdp:byebye"), from index from on.
    int count(const QString& nts, int from = 0)
    {
        read();
        int n = 0;
        // The comparison adds 1 or 0. A from beyond the end of the list simply counts nothing.
        for (int i = from; i < m_notifies.size(); ++i)
            n += m_notifies.at(i).value("headers").toObject().value("NTS").toString() == nts;
        return n;
    }
    // To count only new messages, take notifies().size() before the action and pass it as from.
    // Each poll reads fresh output through count().
    bool waitForCount(const QString& nts, int atLeast, int from = 0, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return count(nts, from) >= atLeast; }, timeoutMs);
    }

private:
    void read()
    {
        m_partial += m_process.readAllStandardOutput();
        int end;
        // Output arrives in arbitrary pieces, so only text up to a newline is parsed and the rest
        // waits in m_partial for the next read.
        while ((end = m_partial.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(m_partial.left(end)).object();
            m_partial.remove(0, end + 1);
            if (line.value("event") == "ready")
                m_sawReady = true;
            else if (!line.isEmpty())
                m_notifies.append(line);
        }
    }

    QProcess m_process;
    QByteArray m_partial;
    QList<QJsonObject> m_notifies;
    bool m_sawReady = false;
    bool m_ready = false;
};

// Collects the log lines of the program while it lives, passing them on.
class MessageCapture
{
public:
    MessageCapture()
    {
        // Set before the handler is installed, so that handle() has an object from its first call.
        // The pointer is static because Qt accepts only a plain function, which means one capture
        // may be alive at a time.
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        // The earlier handler goes back in before the pointer is cleared, so new messages no
        // longer reach this object.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count(const QString& part) const
    {
        int n = 0;
        // Counts lines, not occurrences: a line that contains the text twice adds 1.
        for (const QString& line : m_lines)
            n += line.contains(part);
        return n;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current) {
            // Stores the bare message text, without the type or category that the previous handler
            // may print.
            s_current->m_lines.append(text);
            if (s_current->m_previous)
                s_current->m_previous(type, context, text);
        }
    }
    inline static MessageCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

}
