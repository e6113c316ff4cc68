#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message logged while it lives (debug lines included, from
// any thread) and passes each on to the handler it replaced, so that
// QTest::ignoreMessage keeps working.
class LogCapture
{
public:
    LogCapture()
    {
        {
            QMutexLocker lock(&mutex());
            lines().clear();
            warningLines().clear();
        }
        previous() = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

    QString text() const
    {
        QMutexLocker lock(&mutex());
        return lines().join(QLatin1Char('\n'));
    }
    // The messages logged as warnings or worse.
    QStringList warnings() const
    {
        QMutexLocker lock(&mutex());
        return warningLines();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&mutex());
            lines().append(message);
            if (type != QtDebugMsg && type != QtInfoMsg)
                warningLines().append(message);
        }
        if (previous())
            previous()(type, context, message);
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex& mutex()
    {
        static QMutex lock;
        return lock;
    }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }
    static QStringList& warningLines()
    {
        static QStringList all;
        return all;
    }
};
