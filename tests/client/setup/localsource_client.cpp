// A client run in a process of its own, for the tests: "start PROGRAM"
// starts the local source from PROGRAM and exits; "stop" stops it.

#include "LocalSourceControl.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("start")) {
        LocalSourceControl::setProgram(arguments.value(2));
        return startLocalSource() ? 0 : 1;
    }
    if (arguments.value(1) == QLatin1String("stop"))
        return stopLocalSource() ? 0 : 1;
    return 2;
}
