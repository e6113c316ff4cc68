/*
 * Sets up the Qt application and runs the tracer in its event loop. Names and properties are in
 * place before Settings::init() and the window; if init() fails, the program ends with -1 and
 * never enters the loop.
 */
#include "AcceptGuard.h"
#include "Application.h"
#include "Platform.h"
#include "Settings.h"
#include "Tracer.h"

#include <QApplication>
#include <QDateTime>

int main(int argc, char** argv)
{
    // Every node of the network may talk to the tracer at once.
    AcceptGuard::raiseDescriptorLimit();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tracer"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvane.net"));
    QCoreApplication::setApplicationVersion(Application::version());
    app.setProperty("start-time", QDateTime::currentDateTime());
    app.setProperty("name", QStringLiteral("Tracer on %1").arg(computerName()));
    Settings::init(QSettings::UserScope, QString());

    // Declared after app, so the window is destroyed while the QApplication still exists.
    Tracer tracer;
    if (!tracer.init())
        return -1;
    return QApplication::exec();
}
