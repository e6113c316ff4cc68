// Screens of the first-run wizard: each of its six pages in the wizard's
// frame. No players stand behind them here: the wizard is moved on through
// its own steps as a master's answer would move it.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "Discovery.h"
#include "FirstRun.h"

#include <QMetaObject>

namespace {

const bool firstRunScreenResourcesReady = (initClientResources(), true);

// The wizard shown on its page number `steps` (0 the welcome page).
QWidget* firstRunScreen(int steps)
{
    (void)firstRunScreenResourcesReady;
    ScreenCatalogue::useClientStyle();
    // The wizard's discovery, never started (no master, no players), goes
    // with the wizard.
    auto* discovery = new Discovery(nullptr);
    auto* wizard = new FirstRun(nullptr, discovery, nullptr);
    discovery->setParent(wizard);
    wizard->setModal(false);
    for (int step = 1; step <= steps; ++step) {
        // The master page goes on when the master reports back; the others
        // on Next.
        QMetaObject::invokeMethod(wizard, step == 2 ? "onDidSetMaster" : "onNext");
    }
    return wizard;
}

const QSize firstRunScreenSize(800, 550);
const ScreenCatalogue::Registration firstRunWelcome(QStringLiteral("firstrun-welcome"),
    firstRunScreenSize, [] { return firstRunScreen(0); });
const ScreenCatalogue::Registration firstRunMaster(QStringLiteral("firstrun-master"),
    firstRunScreenSize, [] { return firstRunScreen(1); });
const ScreenCatalogue::Registration firstRunUpdates(QStringLiteral("firstrun-updates"),
    firstRunScreenSize, [] { return firstRunScreen(2); });
const ScreenCatalogue::Registration firstRunRooms(QStringLiteral("firstrun-rooms"),
    firstRunScreenSize, [] { return firstRunScreen(3); });
const ScreenCatalogue::Registration firstRunUsers(QStringLiteral("firstrun-users"),
    firstRunScreenSize, [] { return firstRunScreen(4); });
const ScreenCatalogue::Registration firstRunMusic(QStringLiteral("firstrun-music"),
    firstRunScreenSize, [] { return firstRunScreen(5); });

}
