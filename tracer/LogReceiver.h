#pragma once

#include "LogModel.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QVector>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

// The tracer's log socket, read on a thread of its own so that a busy
// network never waits on the window: each datagram goes to the log file as
// it comes (one write and flush each), then waits until the window takes
// every datagram that has come since it last looked. Each datagram and each
// mark is one line of the file.
class LogReceiver : public QObject
{
    Q_OBJECT
public:
    LogReceiver();
    // Stops the thread and closes the socket and the file.
    ~LogReceiver() override;

    // Binds an IPv4 socket to a port the system picks; false, with the
    // reason in errorString(), when it cannot.
    bool bind();
    QString errorString() const;
    // The bound port; 0 before bind().
    quint16 port() const;
    // Takes the datagrams that wait in the socket, then goes on reading on
    // the thread.
    void start();

    // Closes the current log file and opens (appending) the one at path;
    // false, with the reason in errorString(), when it cannot be opened.
    bool openLogFile(const QString& path);
    // The path of the current log file; empty before the first.
    QString logFilePath() const;
    // Writes and flushes bytes to the log file, if one is open.
    void write(const QByteArray& bytes);
    // Writes the line "<time>: MARK:<label>" (the time in Qt's text form);
    // line breaks in the label become blanks there.
    void writeMark(const QString& label, const QDateTime& time);

    // What has come since the last call, oldest first.
    QVector<LogModel::Datagram> takeDatagrams();

signals:
    // Emitted from the reading thread when datagrams start waiting.
    void datagramsArrived();

private:
    // Reads one datagram (recvfrom flags); false when none came.
    bool receiveOne(int flags);

    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_stopping {false};

    // The reader's own (the thread's once started).
    QByteArray m_buffer;
    QByteArray m_line;
    quint32 m_lastAddress = 0;
    QHostAddress m_sender;
    QByteArray m_senderPrefix;

    mutable QMutex m_fileMutex;
    QFile m_file;

    QMutex m_waitingMutex;
    QVector<LogModel::Datagram> m_waiting;
};
