#pragma once

#include <QDir>
#include <QString>
#include <QUuid>

// The static facts by which a running program identifies itself: the
// installation's id, the announced and product versions and the folder of
// the executable.
namespace Application {

QUuid id();
QString version();
QString softwareVersion();
int majorVersion();
int minorVersion();
int revision();
QDir directory();

}
