#pragma once

// The player stand-in (tests/fixtures/pellor.py) on 127.0.0.1 for benches
// that need a master or a source node: started with the given options, fed
// its commands on standard input, read for its events on standard output.
// Needs the bench linked with orvane_checkout_dir.

#include "BenchWait.h"
#include "cmake/CheckoutDir.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

namespace Bench {

class StandIn
{
public:
    explicit StandIn(const QStringList& options)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList {QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/tests/fixtures/pellor.py"),
                                     "--silent", "--quiet", "--port", "0", "--rpc-host",
                                     "127.0.0.1"}
                            + options);
        m_ready = next("ready", 20000);
    }
    ~StandIn()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool ok() const { return !m_ready.isEmpty(); }
    QString uuid() const { return m_ready.value("uuid").toString(); }

    // What the stand-in would announce, with these flags and data members.
    QVariantMap announcement(const QStringList& flags, QVariantMap data = {}) const
    {
        data.insert("type", "pellor");
        data.insert("flags", flags);
        return {{"uuid", uuid()},
                {"ip", "127.0.0.1"},
                {"port", m_ready.value("rpc-port").toInt()},
                {"version", "0.5.20060"},
                {"data", data}};
    }

    // Sends a command and waits for its acknowledgement.
    bool run(const QString& line, int timeoutMs = 600000)
    {
        m_process.write(line.toUtf8() + '\n');
        return !next("done", timeoutMs).isEmpty();
    }

private:
    QJsonObject next(const QString& event, int timeoutMs)
    {
        QJsonObject found;
        waitUntil(
            [&] {
                while (m_process.canReadLine()) {
                    const QJsonObject e = QJsonDocument::fromJson(m_process.readLine()).object();
                    if (e.value("event") == "sql-error")
                        qWarning() << "stand-in:" << e;
                    if (e.value("event") == event) {
                        found = e;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }

    QProcess m_process;
    QJsonObject m_ready;
};

}
