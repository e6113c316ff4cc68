#pragma once

#include <QCoreApplication>
#include <QtGlobal>

// What a fuzz entry point sets up once in its process. The readers under
// test warn at nearly every input: the log is silenced, or the lines would
// slow the run and bury libFuzzer's own output.
namespace FuzzSupport {

inline void discardMessage(QtMsgType, const QMessageLogContext&, const QString&) { }

// Silences the log on the first call.
inline void silenceLog()
{
    static const QtMessageHandler previous = qInstallMessageHandler(discardMessage);
    Q_UNUSED(previous);
}

// Makes the process's core application under the name on the first call
// (when none runs yet) and silences the log.
inline void quietApplication(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    silenceLog();
}

}
