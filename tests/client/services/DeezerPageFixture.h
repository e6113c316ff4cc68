#pragma once

// What the Deezer page tests share: the web stand-in as the Deezer API and
// another as the internet check's address, the other services pointed
// nowhere, the streaming shell (replica, master stand-in, controller) with
// user 5's stored Deezer account, and the page opened through the shell.

#include "DeezerStandIn.h"
#include "StreamingShell.h"

#include "ClientImageCache.h"
#include "DCController.h"
#include "DeezerWidget.h"
#include "util/SettingsKeys.h"

#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

namespace DeezerTest {

class PageFixture
{
public:
    // Empty when all is up, else what failed. password: user 5's.
    QString start(const QString& password)
    {
        if (!dir.isValid())
            return QStringLiteral("no folder");
        if (!deezer.start(dir.path()))
            return QStringLiteral("no Deezer stand-in");
        check = std::make_unique<ServiceTest::WebStandIn>();
        if (!check->isRunning())
            return QStringLiteral("no check stand-in");
        using namespace Settings;
        setValue<QString>(SECTION_SERVICES + INTERNET_CHECK_URL, check->base() + "/check");
        for (const Key& host : {TUNEIN_HOST, TUNEIN_SECURE_HOST, WE7_HOST, WE7_SECURE_HOST})
            setValue<QString>(SECTION_SERVICES + host, "127.0.0.1:1");
        if (!DeezerController::instance())
            return QStringLiteral("no Deezer client");
        const QString failed = shell.start(dir.path(), "deezer", password);
        if (failed.isEmpty())
            ClientImageCache::instance()->initWithMaster(shell.master);
        return failed;
    }

    // The page through the shell, shown at the size of a window.
    DeezerWidget* open(const QString& albumId = QString())
    {
        shell.controller->launchDeezer(albumId);
        auto* page = qobject_cast<DeezerWidget*>(shell.controller->widget()->widget(DCController::OtherPageMode));
        if (page) {
            page->resize(1010, 775);
            page->show();
        }
        return page;
    }

    // The page with user 5 signed in through the stand-in; null when the
    // sign-in did not come within waitMs.
    DeezerWidget* openSignedIn(int waitMs)
    {
        DeezerWidget* page = open();
        shell.controller->switchUser(5);
        if (!QTest::qWaitFor([] { return DeezerController::instance()->loggedIn(); }, waitMs))
            return nullptr;
        return page;
    }

    // The page goes, all users are selected again and Deezer is signed out.
    void close()
    {
        shell.controller->setController(nullptr);
        delete shell.controller->widget()->widget(DCController::OtherPageMode);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shell.controller->switchUser(0);
        DeezerController::instance()->logout();
    }

    QTemporaryDir dir;
    StandIn deezer;
    std::unique_ptr<ServiceTest::WebStandIn> check;
    StreamingTest::Shell shell;
};

}
