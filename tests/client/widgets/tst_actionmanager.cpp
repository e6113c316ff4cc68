/*
 * Checks the registry of named actions behind ActionManager::instance(): the first action under a
 * name stays, an unknown name gives null and a warning, and shutdown deletes what is registered.
 * The tests share one registry, so names taken by an earlier test are still taken in a later one.
 * The last test empties it through ShutdownManager and then does the same with the registry that
 * follows.
 */
#include "TestMain.h"

#include "ActionManager.h"
#include "ShutdownManager.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

class TestActionManager : public QObject
{
    Q_OBJECT
private slots:
    void createKeepsFirstAction();
    void addTakesFreeNamesOnly();
    void getUnknownName();
    void shutdownDeletesActions();
};

void TestActionManager::createKeepsFirstAction()
{
    ActionManager* registry = ActionManager::instance();
    QCOMPARE(ActionManager::instance(), registry);
    QAction* play = registry->create(QStringLiteral("play"), QStringLiteral("Play"));
    QVERIFY(play);
    QVERIFY(!play->parent());
    QCOMPARE(registry->create(QStringLiteral("play"), QStringLiteral("Pause")), play);
    QCOMPARE(play->text(), QStringLiteral("Play"));
    QCOMPARE(registry->get(QStringLiteral("play")), play);
    // Names are case-sensitive.
    QAction* other = registry->create(QStringLiteral("Play"), QStringLiteral("Other"));
    QVERIFY(other != play);
}

void TestActionManager::addTakesFreeNamesOnly()
{
    ActionManager* registry = ActionManager::instance();
    QObject owner;
    auto* free = new QAction(QStringLiteral("Free"), &owner);
    // Taking a free name also clears the parent, so the action is not deleted with owner when this
    // test returns.
    QCOMPARE(registry->add(QStringLiteral("free"), free), free);
    QVERIFY(!free->parent());
    QCOMPARE(registry->get(QStringLiteral("free")), free);

    QAction* taken = registry->create(QStringLiteral("stop"), QStringLiteral("Stop"));
    // Declared after owner and so destroyed before it, which takes it out of owner's children
    // before owner would delete them.
    QAction mine(QStringLiteral("Mine"), &owner);
    // Expected messages have to be announced before the call, and the test fails if one does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, "ActionManager::add: there is already an action for: \"stop\"");
    QTest::ignoreMessage(QtWarningMsg, "ActionManager::add: ignoring add");
    // A refused add() still returns the action passed in, so the return value does not tell
    // whether the name was free; get() does.
    QCOMPARE(registry->add(QStringLiteral("stop"), &mine), &mine);
    QCOMPARE(mine.parent(), &owner);
    QCOMPARE(mine.text(), QStringLiteral("Mine"));
    QCOMPARE(registry->get(QStringLiteral("stop")), taken);
}

void TestActionManager::getUnknownName()
{
    QTest::ignoreMessage(QtWarningMsg,
        "ActionManager::get: failed to find action for key: \"never created\"");
    QVERIFY(!ActionManager::instance()->get(QStringLiteral("never created")));
}

void TestActionManager::shutdownDeletesActions()
{
    ActionManager* registry = ActionManager::instance();
    // The pointers turn null when their actions are deleted, and the spies show that each one was
    // destroyed exactly once.
    QList<QPointer<QAction>> actions;
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const char* name : {"play", "nextTrack", "quit"}) {
        actions << registry->create(QLatin1String(name), QLatin1String(name));
        spies << QSharedPointer<QSignalSpy>::create(actions.last().data(), &QObject::destroyed);
    }
    actions << registry->add(QStringLiteral("added"), new QAction(QStringLiteral("Added"), nullptr));
    spies << QSharedPointer<QSignalSpy>::create(actions.last().data(), &QObject::destroyed);
    // A menu does not own an action added to it, so the deletion by the registry must also empty
    // the menu.
    QMenu menu;
    menu.addAction(registry->get(QStringLiteral("play")));
    QCOMPARE(menu.actions().size(), 1);

    // The application's quit runs the shutdown list.
    ShutdownManager::instance()->killAll();
    for (int i = 0; i < actions.size(); ++i) {
        QVERIFY(actions[i].isNull());
        QCOMPARE(spies[i]->count(), 1);
    }
    QVERIFY(menu.actions().isEmpty());

    // A later use starts an empty registry, which the next shutdown deletes.
    ActionManager* fresh = ActionManager::instance();
    QVERIFY(fresh);
    QTest::ignoreMessage(QtWarningMsg, "ActionManager::get: failed to find action for key: \"play\"");
    QVERIFY(!fresh->get(QStringLiteral("play")));
    QPointer<QAction> again = fresh->create(QStringLiteral("play"), QStringLiteral("Play"));
    QCOMPARE(again->text(), QStringLiteral("Play"));
    ShutdownManager::instance()->killAll();
    QVERIFY(again.isNull());
}

ORVANE_GUI_TEST_MAIN(TestActionManager)
#include "tst_actionmanager.moc"
