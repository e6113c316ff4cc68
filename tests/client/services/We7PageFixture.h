#pragma once

// What the we7 page tests share: the we7 stand-ins, TuneIn pointed nowhere,
// the streaming shell (replica, master stand-in, controller) with user 5's
// stored we7 account, and the page opened through the shell.

#include "StreamingShell.h"
#include "We7StandIns.h"

#include "DCController.h"
#include "We7Controller.h"
#include "We7Widget.h"
#include "util/SettingsKeys.h"

#include <QStackedWidget>
#include <QTemporaryDir>

namespace We7Test {

class PageFixture
{
public:
    // Settings in the fixture's folder; false without a folder. What a test
    // sets before start is there when the stand-ins and the shell start.
    bool initSettings()
    {
        if (!dir.isValid())
            return false;
        Settings::initWithIni(dir.filePath("settings.ini"));
        return true;
    }

    // Empty when all is up, else what failed. password: user 5's.
    QString start(const QString& password)
    {
        if (!we7.start(dir.path()))
            return QStringLiteral("no we7 stand-ins");
        if (!We7Controller::instance())
            return QStringLiteral("no we7 client");
        // TuneIn, asked on a change of user, leads nowhere.
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST, "127.0.0.1:1");
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST, "127.0.0.1:1");
        return shell.start(dir.path(), "we7", password);
    }

    // The page through the shell, shown at the size of a window.
    We7Widget* open()
    {
        shell.controller->launchWe7();
        auto* page = qobject_cast<We7Widget*>(shell.controller->widget()->widget(DCController::OtherPageMode));
        if (page) {
            page->resize(933, 546);
            page->show();
        }
        return page;
    }

    // A widget of the open page by its name; null without a page.
    template <typename T> T* named(const char* name)
    {
        QWidget* page = shell.controller->widget()->widget(DCController::OtherPageMode);
        return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // The page goes and all users are selected again.
    void close()
    {
        shell.controller->setController(nullptr);
        delete shell.controller->widget()->widget(DCController::OtherPageMode);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shell.controller->switchUser(0);
    }

    QTemporaryDir dir;
    StandIns we7;
    StreamingTest::Shell shell;
};

}
