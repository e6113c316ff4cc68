#pragma once

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVariantMap>
#include <QtTest/QtTest>

#include <functional>

// The player stand-in (tests/fixtures/pellor.py) on 127.0.0.1 only: no
// broadcast port, no announcements, just its JSON-RPC side and its scenario
// commands. announcement() gives what it would announce, for handing to a
// node or a node factory directly.
class LocalPellor
{
public:
    explicit LocalPellor(const QStringList& arguments = {})
    {
        QByteArray first;
        m_process = OrvaneTest::startPython(
            QStringLiteral("fixtures/pellor.py"),
            QStringList {"--silent", "--port", "0", "--rpc-host", "127.0.0.1", "--quiet"}
                + arguments,
            &first);
        if (m_process)
            m_ready = QJsonDocument::fromJson(first).object();
    }

    ~LocalPellor()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            command("quit");
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished();
            }
        }
        const QByteArray errors = m_process->readAllStandardError();
        if (!errors.isEmpty())
            qWarning().noquote() << "LocalPellor: stderr:" << QString::fromUtf8(errors);
        delete m_process;
    }

    bool isReady() const { return m_ready.value("event") == "ready"; }
    QString uuid() const { return m_ready.value("uuid").toString(); }
    quint16 rpcPort() const { return quint16(m_ready.value("rpc-port").toInt()); }

    QVariantMap announcement(const QStringList& flags = {"source"}) const
    {
        return QVariantMap {
            {"uuid", uuid()},
            {"ip", "127.0.0.1"},
            {"port", rpcPort()},
            {"version", "0.5.20060"},
            {"data", QVariantMap {{"type", "pellor"}, {"flags", flags}, {"http-port", 50003}}}};
    }

    void command(const QString& line)
    {
        m_process->write(line.toUtf8() + '\n');
        m_process->waitForBytesWritten(1000);
    }

    // Sends a command and waits for its acknowledgement.
    bool commandDone(const QString& line)
    {
        const int from = events().size();
        command(line);
        const QString word = line.section(' ', 0, 0);
        return !waitFor(
                    "done", [&](const QJsonObject& e) { return e.value("command") == word; }, 5000,
                    from)
                    .isEmpty();
    }

    QList<QJsonObject> events()
    {
        readLines();
        return m_events;
    }

    QList<QJsonObject> rpcCalls(const QString& method)
    {
        QList<QJsonObject> calls;
        for (const QJsonObject& e : events()) {
            if (e.value("event") == "rpc" && e.value("method") == method)
                calls << e;
        }
        return calls;
    }

    QJsonObject waitFor(const QString& event,
                        const std::function<bool(const QJsonObject&)>& accept = {},
                        int timeoutMs = 10000, int from = 0)
    {
        QElapsedTimer clock;
        clock.start();
        int checked = from;
        for (;;) {
            readLines();
            for (; checked < m_events.size(); ++checked) {
                const QJsonObject& candidate = m_events.at(checked);
                if (candidate.value("event").toString() == event && (!accept || accept(candidate)))
                    return candidate;
            }
            if (clock.hasExpired(timeoutMs) || m_process->state() == QProcess::NotRunning)
                return QJsonObject();
            QTest::qWait(10);
        }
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
                m_events.append(event);
        }
    }

    QProcess* m_process = nullptr;
    QJsonObject m_ready;
    QByteArray m_partial;
    QList<QJsonObject> m_events;
};
