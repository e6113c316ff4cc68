/*
 * Passes the path as a single argument, so spaces in it survive.
 */
#include "DocumentOpener.h"

#include <QProcess>

DocumentOpener::~DocumentOpener() = default;

bool DocumentOpener::open(const QString& path)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList { path });
}
