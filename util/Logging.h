#pragma once

#include <QDebug>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// One Qt message handler fans every message out to standard error, to the
// handlers registered here, to the log file (when "/<name>.log" exists) and,
// once a tracer is known, to the tracer as one syslog datagram per message.

// The informational message type of this system (Qt's own QtInfoMsg is
// delivered to the handlers under this value).
constexpr int OV_INFO_MSG = 6;

typedef void (*OvMsgHandler)(QtMsgType type, const char* text);

void ovInitLogging(const QString& name);
// As above with the folder that is searched for "<name>.log" (the root folder
// in the programs).
void ovInitLogging(const QString& name, const QString& logFolder);
void ovInstallMsgHandler(OvMsgHandler handler);

void logToFile(const QString& path);
void logFileMsgHandler(QtMsgType type, const char* text);

void logToHost(const QHostAddress& address, quint16 port);
void syslogMsgHandler(QtMsgType type, const char* text);
void syslogClose();

// A debug stream whose message is delivered as informational: written to
// the file and the tracer, not to standard error.
QDebug ovInfo();
