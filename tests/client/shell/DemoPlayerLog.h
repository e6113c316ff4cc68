#pragma once

// What the tests on the demo's network read of it: a player stand-in's log
// of event lines, and a helper program's output.

#include "TestSupport.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace DemoTest {

// The events of that kind in a player stand-in's log, in order.
inline QList<QJsonObject> playerEvents(const QString& logPath, const QString& kind)
{
    QList<QJsonObject> found;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("event")).toString() == kind)
            found << event;
    }
    return found;
}

// The trimmed standard output of a program; a failure is logged.
inline QByteArray output(const QString& program, const QStringList& arguments)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run(program, arguments, {}, 60000);
    if (result.exitCode != 0)
        qWarning() << program << arguments << "failed:" << result.err;
    return result.out.trimmed();
}

}
