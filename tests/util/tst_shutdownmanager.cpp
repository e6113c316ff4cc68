/*
 * Checks the order in which a manager kills its registered shutdown items, what becomes of items
 * registered while it is killing, and the two item kinds that destroy a QObject or a plain object.
 * Logging items append their name to a string list when killed, and the tests compare that list
 * with the expected sequence. The manager gets raw pointers to items that the tests own, on the
 * stack or in unique_ptrs, so each item has to stay alive until the kill run is over.
 */
#include "TestMain.h"

#include "PointerShutdownItem.h"
#include "QObjectShutdownItem.h"
#include "ShutdownManager.h"

#include <memory>
#include <vector>

namespace {

using KillLog = QStringList;

// The log is borrowed and must outlive the item. A second kill() would append the name again,
// which is how a repeated run would show up.
class LoggingItem : public ShutdownManagerItem
{
public:
    LoggingItem(const QString& name, int priority, KillLog* log)
        : ShutdownManagerItem(priority)
        , m_name(name)
        , m_log(log)
    {
    }
    void kill() override { m_log->append(m_name); }

private:
    QString m_name;
    KillLog* m_log;
};

// An object that registers one more item while it is being destroyed.
class RegistersOnDeath : public QObject
{
public:
    RegistersOnDeath(ShutdownManager* manager, ShutdownManagerItem* late)
        : m_manager(manager)
        , m_late(late)
    {
    }
    // Runs inside the kill of the item that holds this object, so add() is called while killAll()
    // is still working through its list. The manager must be alive at that point.
    ~RegistersOnDeath() override { m_manager->add(m_late); }

private:
    ShutdownManager* m_manager;
    ShutdownManagerItem* m_late;
};

// Counts messages only while countingHandler is installed. It is not reset, so the check for 0
// relies on nothing having been counted before.
int messageCount = 0;
QtMessageHandler previousHandler = nullptr;
void countingHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++messageCount;
}

struct Owned
{
    // The counter lives outside the object, so it can still be read after the deletion it records.
    explicit Owned(int* deaths)
        : deaths(deaths)
    {
    }
    ~Owned() { ++*deaths; }
    int* deaths;
};

}

class TestShutdownManager : public QObject
{
    Q_OBJECT
private slots:
    void killOrder_data();
    void killOrder();
    void itemsAddedWhileKilling();
    void qobjectItem();
    void pointerItem();
    void destructorWarnsAboutRemainingItems();
    void instanceIsShared();
};

// The order column holds item indices, not priorities. With priorities 3, 1, 2 the lowest value
// belongs to item 1, then item 2, then item 0, giving "1", "2", "0".
void TestShutdownManager::killOrder_data()
{
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("by priority") << QList<int> { 3, 1, 2 } << QStringList { "1", "2", "0" };
    // Needs a stable sort: item 2 comes first with priority 0, and the four items of priority 1
    // keep the order in which they were added.
    QTest::newRow("equal priorities keep their order")
        << QList<int> { 1, 1, 0, 1, 1 } << QStringList { "2", "0", "1", "3", "4" };
    QTest::newRow("negative first") << QList<int> { 0, -5, 5 } << QStringList { "1", "0", "2" };
    QTest::newRow("empty") << QList<int> {} << QStringList {};
}

void TestShutdownManager::killOrder()
{
    QFETCH(QList<int>, priorities);
    QFETCH(QStringList, order);
    KillLog log;
    // Declared before the manager, so the items are destroyed after it.
    std::vector<std::unique_ptr<LoggingItem>> items;
    ShutdownManager manager;
    for (int i = 0; i < priorities.size(); ++i) {
        items.push_back(std::make_unique<LoggingItem>(QString::number(i), priorities.at(i), &log));
        manager.add(items.back().get());
    }
    manager.killAll();
    QCOMPARE(log, order);
    // The list is empty now: a second run kills nothing.
    manager.killAll();
    QCOMPARE(log, order);
}

void TestShutdownManager::itemsAddedWhileKilling()
{
    KillLog log;
    ShutdownManager manager;
    // The late priorities are below those of the other items and in reverse order of registration.
    // If late items were sorted in, "late B" would come before "late A" and both before "last".
    LoggingItem lateA("late A", -10, &log);
    LoggingItem lateB("late B", -20, &log);
    LoggingItem last("last", 9, &log);
    auto* dying = new RegistersOnDeath(&manager, &lateA);
    auto* dyingToo = new RegistersOnDeath(&manager, &lateB);
    // Priorities 1 and 2 run before 9, so both late items are registered before "last" is killed.
    QObjectShutdownItem first(dying, 1);
    QObjectShutdownItem second(dyingToo, 2);
    manager.add(&last);
    manager.add(&second);
    manager.add(&first);
    manager.killAll();
    // Late items follow the sorted ones in the order they were added,
    // whatever their priority.
    QCOMPARE(log, (QStringList { "last", "late A", "late B" }));
}

void TestShutdownManager::qobjectItem()
{
    QPointer<QObject> object = new QObject;
    QObjectShutdownItem item(object, 1);
    item.kill();
    // QPointer turns null when its object is destroyed, so kill() has to delete at once rather
    // than through the event loop.
    QVERIFY(object.isNull());
    item.kill();

    auto* gone = new QObject;
    QObjectShutdownItem stale(gone, 1);
    // The object dies behind the item's back, and the following kill() must not delete it again.
    delete gone;
    stale.kill();
}

void TestShutdownManager::pointerItem()
{
    int deaths = 0;
    std::unique_ptr<ShutdownManagerItem> item(createPointerShutdownItem(new Owned(&deaths), 1));
    QCOMPARE(item->priority(), 1);
    item->kill();
    QCOMPARE(deaths, 1);
    // A second deletion would raise the counter to 2.
    item->kill();
    QCOMPARE(deaths, 1);
}

void TestShutdownManager::destructorWarnsAboutRemainingItems()
{
    KillLog log;
    LoggingItem item("x", 0, &log);
    {
        ShutdownManager manager;
        manager.add(&item);
        manager.killAll();
        // Installed after killAll() and just before the scope ends, so what gets counted comes
        // from the manager's destructor.
        previousHandler = qInstallMessageHandler(countingHandler);
    }
    qInstallMessageHandler(previousHandler);
    QCOMPARE(messageCount, 0);
    {
        ShutdownManager manager;
        manager.add(&item);
        // The test fails if this announced warning does not appear by the end of the function.
        QTest::ignoreMessage(QtWarningMsg, "ShutdownManager::DTOR: items remaining in list");
    }
    // The single "x" stems from the first block: the destructor warns about the remaining item but
    // does not kill it.
    QCOMPARE(log, QStringList { "x" });
}

void TestShutdownManager::instanceIsShared()
{
    QVERIFY(ShutdownManager::instance());
    QCOMPARE(ShutdownManager::instance(), ShutdownManager::instance());
    QVERIFY(!ShutdownManager::instance()->parent());
}

ORVANE_TEST_MAIN(TestShutdownManager)
#include "tst_shutdownmanager.moc"
