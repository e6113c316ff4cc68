#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QProcess>
#include <QStringList>

// tests/util/gui/image_server.py on 127.0.0.1, started with "--log": its port
// and the request lines it has logged so far ("GET /path"), in order. The
// lines are collected while the event loop runs.
class ImageServer
{
public:
    ImageServer() = default;
    ImageServer(const ImageServer&) = delete;
    ImageServer& operator=(const ImageServer&) = delete;
    ~ImageServer() { stop(); }

    // Starts the server and returns its port, or 0 with what it printed
    // instead in `line`.
    quint16 start(QByteArray* line)
    {
        m_process = OrvaneTest::startPython("util/gui/image_server.py", {"--log"}, line, 60000);
        m_port = line->toUShort();
        if (m_port == 0)
            return 0;
        QObject::connect(m_process, &QProcess::readyReadStandardOutput, m_process, [this] {
            while (m_process->canReadLine())
                m_requests << QString::fromUtf8(m_process->readLine()).trimmed();
        });
        return m_port;
    }

    // Closes its input, which ends it; killed if it does not end in time.
    void stop()
    {
        if (!m_process)
            return;
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        delete m_process;
        m_process = nullptr;
    }

    quint16 port() const { return m_port; }
    // The URL of a PNG of that size in one colour.
    QString pngUrl(const QSize& size, const QColor& colour) const
    {
        return QStringLiteral("http://127.0.0.1:%1/png?w=%2&h=%3&rgb=%4")
            .arg(m_port)
            .arg(size.width())
            .arg(size.height())
            .arg(colour.name().mid(1));
    }
    QStringList& requests() { return m_requests; }

private:
    QProcess* m_process = nullptr;
    quint16 m_port = 0;
    QStringList m_requests;
};
