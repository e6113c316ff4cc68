/*
 * Identifies the program from two version constants, the executable's folder and an id kept in the
 * settings. The version numbers are parsed out of VERSION on each call, while the id is read or
 * made once per process and then served from memory. Only id() touches the settings.
 */
#include "Application.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace Application {

namespace {

const char VERSION[] = "0.5.20060";
const char SOFTWARE_VERSION[] = "2.3.20060";

// Fields count from 0: "0.5.20060" gives 0, 5 and 20060. A missing or non-numeric field reads as
// 0.
int versionField(int index)
{
    const QStringList fields = QString::fromLatin1(VERSION).split(QLatin1Char('.'));
    if (index >= fields.size())
        return 0;
    bool ok = false;
    const int value = fields.at(index).toInt(&ok, 10);
    return ok ? value : 0;
}

}

QUuid id()
{
    static QMutex mutex;
    static QUuid cached;
    // Held across the settings access too, or two threads calling first could each make and store
    // a different id.
    QMutexLocker lock(&mutex);
    if (!cached.isNull())
        return cached;

    const Settings::Key key = Settings::SECTION_GENERAL + Settings::APPLICATION_ID;
    const QString stored = Settings::getValue<QString>(key);
    const QUuid parsed(stored);
    if (!stored.isEmpty() && parsed.isNull()) {
        // A damaged id would otherwise read as the null UUID on every
        // installation that has one, so that they all look like one node.
        qWarning() << "Application::id: stored id is not a UUID, making a new one:" << stored;
    }
    if (parsed.isNull()) {
        cached = QUuid::createUuid();
        Settings::setValue<QString>(key, cached.toString());
    } else {
        cached = parsed;
    }
    return cached;
}

QString version()
{
    return QString::fromLatin1(VERSION);
}

QString softwareVersion()
{
    return QString::fromLatin1(SOFTWARE_VERSION);
}

int majorVersion()
{
    return versionField(0);
}

int minorVersion()
{
    return versionField(1);
}

int revision()
{
    return versionField(2);
}

QDir directory()
{
    return QDir(QCoreApplication::applicationDirPath());
}

}
