#pragma once

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopedPointer>
#include <QtTest/QtTest>

#include <functional>

// The client's library dialogs, as tests/source/library/library_client.py
// speaks for them: one connection to the source, calls written to it, and
// every answer, notification and sync status poll collected as an event
// with its time on the system-wide monotonic clock.
class LibraryClient
{
public:
    // Connects to the source's JSON-RPC port; with pollMs the client polls
    // "sourceSyncStatus" for every library it is notified of.
    bool start(quint16 port, int pollMs = 0)
    {
        m_process.reset(new QProcess);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(m_process.data(), &QProcess::readyReadStandardOutput,
                         [this] { readLines(); });
        QStringList arguments {OrvaneTest::testsPath("source/library/library_client.py"),
                               "127.0.0.1", QString::number(port)};
        if (pollMs > 0)
            arguments << QString::number(pollMs);
        m_process->start(QStringLiteral(ORVANE_PYTHON3), arguments);
        return !waitFor([](const QJsonObject& e) { return e.value("event") == "ready"; }, 60000)
                    .isEmpty();
    }

    ~LibraryClient()
    {
        if (m_process) {
            m_process->closeWriteChannel();
            if (!m_process->waitForFinished(10000))
                m_process->kill();
        }
    }

    void send(const QString& method, const QJsonArray& params)
    {
        m_process->write(QJsonDocument(QJsonArray {method, params}).toJson(QJsonDocument::Compact)
                         + "\n");
        m_process->waitForBytesWritten(1000);
    }

    // Several calls in one write, as the lines of a quick client may come
    // together: each must still go out.
    void send(const QList<QPair<QString, QJsonArray>>& calls)
    {
        QByteArray lines;
        for (const auto& call : calls)
            lines += QJsonDocument(QJsonArray {call.first, call.second})
                         .toJson(QJsonDocument::Compact)
                + "\n";
        m_process->write(lines);
        m_process->waitForBytesWritten(1000);
    }

    // Sends the call and waits for its answer event.
    QJsonObject call(const QString& method, const QJsonArray& params, int timeoutMs = 60000)
    {
        const int from = m_events.size();
        send(method, params);
        return waitFor(
            [&](const QJsonObject& e) {
                return e.value("event") == "answer" && e.value("method") == method;
            },
            timeoutMs, from);
    }

    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& accept, int timeoutMs,
                        int from = 0)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (int i = from; i < m_events.size(); ++i) {
                if (accept(m_events.at(i)))
                    return m_events.at(i);
            }
            if (clock.hasExpired(timeoutMs) || m_process->state() == QProcess::NotRunning)
                return QJsonObject();
            QTest::qWait(10);
        }
    }

    const QList<QJsonObject>& events() const { return m_events; }

    // The polled statuses of a library, from event index from on.
    QList<QJsonArray> statuses(const QString& uuid, int from = 0) const
    {
        QList<QJsonArray> list;
        for (int i = from; i < m_events.size(); ++i) {
            const QJsonObject& e = m_events.at(i);
            if (e.value("event") == "status" && e.value("uuid") == uuid)
                list << e.value("status").toArray();
        }
        return list;
    }

private:
    void readLines()
    {
        m_partial += m_process->readAllStandardOutput();
        int end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            const QJsonObject event = QJsonDocument::fromJson(m_partial.left(end)).object();
            m_partial.remove(0, end + 1);
            if (!event.isEmpty())
                m_events << event;
        }
    }

    QScopedPointer<QProcess> m_process;
    QByteArray m_partial;
    QList<QJsonObject> m_events;
};
