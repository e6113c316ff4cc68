// The client's start-up with the Orvane program's own pieces (the real
// first-run wizard and updater), watched from the outside; one line each on
// standard output, for tst_firstrunstartup_netns:
//   wizard                 start-up runs the first-run wizard
//   wizard-shown <title>   the wizard is on screen; its Quit is pressed
//   wizard-ended <result>  the wizard's exec() returned
//   updater                start-up arms the updater (the program's own
//                          arming runs after this line)
//   polling <0|1>          the desktop updater's poll runs; the loop quits

#include "ClientMain.h"
#include "FirstRun.h"
#include "OrvanePieces.h"
#include "Updater.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void sayFromStartup(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class WatchedOrvanePieces : public OrvanePieces
{
public:
    int runFirstRun(Discovery* discovery, DCController* controller) override
    {
        sayFromStartup(QStringLiteral("wizard"));
        // The user presses Quit once the wizard shows.
        auto* presser = new QTimer;
        QObject::connect(presser, &QTimer::timeout, [presser] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* wizard = qobject_cast<FirstRun*>(widget);
                if (!wizard || !wizard->isVisible())
                    continue;
                presser->stop();
                presser->deleteLater();
                sayFromStartup(QStringLiteral("wizard-shown ") + wizard->windowTitle());
                wizard->findChild<QPushButton*>(QStringLiteral("quit"))->click();
                return;
            }
        });
        presser->start(20);
        const int result = OrvanePieces::runFirstRun(discovery, controller);
        sayFromStartup(QStringLiteral("wizard-ended %1").arg(result));
        return result;
    }

    void initUpdater() override
    {
        sayFromStartup(QStringLiteral("updater"));
        OrvanePieces::initUpdater();
        sayFromStartup(QStringLiteral("polling %1").arg(Updater::instance()->isPolling() ? 1 : 0));
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    }
};

}

int main(int argc, char** argv)
{
    WatchedOrvanePieces pieces;
    return clientMain(argc, argv, pieces);
}
