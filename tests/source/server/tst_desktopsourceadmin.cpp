/*
 * Checks what DesktopSourceAdmin tells clients about this computer and how it takes the master
 * role, both of which go through the global Settings. Each case starts from a fresh settings file,
 * writes the keys it needs, then builds an admin and compares its answer, its signal or the stored
 * value.
 */
#include "TestMain.h"

#include "Application.h"
#include "DesktopSourceAdmin.h"
#include "Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

class TestDesktopSourceAdmin : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so a key written by one row is gone before the
    // next; the "defaults" row depends on that.
    void init()
    {
        QFile::remove(m_dir.filePath("Source.conf"));
        Settings::initWithIni(m_dir.filePath("Source.conf"));
        Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, "Study");
    }

    // An invalid QVariant leaves its key unwritten, so the default applies. Only false for both
    // keys gives can-be-designated true.
    void nodeInfo_data()
    {
        QTest::addColumn<QVariant>("roomsAreMasters");
        QTest::addColumn<QVariant>("electMaster");
        QTest::addColumn<bool>("canBeDesignated");
        QTest::newRow("defaults") << QVariant() << QVariant() << false;
        QTest::newRow("rooms masters, no election") << QVariant(true) << QVariant(false) << false;
        QTest::newRow("computer may be master") << QVariant(false) << QVariant(false) << true;
        QTest::newRow("election, rooms masters") << QVariant(true) << QVariant(true) << false;
        QTest::newRow("election, computer may be") << QVariant(false) << QVariant(true) << false;
    }

    // The exact map the client checks before it offers the computer as master.
    void nodeInfo()
    {
        QFETCH(QVariant, roomsAreMasters);
        QFETCH(QVariant, electMaster);
        QFETCH(bool, canBeDesignated);
        if (roomsAreMasters.isValid())
            Settings::setValue<bool>(Settings::SECTION_GENERAL + Settings::ROOMS_ARE_MASTERS,
                                     roomsAreMasters.toBool());
        if (electMaster.isValid())
            Settings::setValue<bool>(Settings::SECTION_NETWORK + Settings::ELECT_MASTER,
                                     electMaster.toBool());

        DesktopSourceAdmin admin(nullptr);
        const QVariantMap expected {{"name", "Study"},
                                    {"id", Application::id().toString()},
                                    {"version", Application::softwareVersion()},
                                    {"can-be-designated", canBeDesignated},
                                    {"min-client-version", 16217},
                                    {"minimum-client-version", 20060}};
        // The maps are compared whole, so an extra key in the answer fails as well as a missing
        // one.
        QCOMPARE(admin.nodeInfo().toMap(), expected);
    }

    void designatedAsMasterActsOnChangeOnly()
    {
        DesktopSourceAdmin admin(nullptr);
        QSignalSpy designated(&admin, &DesktopSourceAdmin::masterDesignated);
        const Settings::Key isMaster = Settings::SECTION_NETWORK + Settings::IS_MASTER;

        admin.setDesignatedAsMaster(false);
        QCOMPARE(designated.count(), 0);
        admin.setDesignatedAsMaster(true);
        // The repeated true must not signal: the count is 1 after two calls, and 2 once false
        // follows, since giving up the role is a change too.
        admin.setDesignatedAsMaster(true);
        QCOMPARE(designated.count(), 1);
        QCOMPARE(Settings::getValue<bool>(isMaster), true);
        admin.setDesignatedAsMaster(false);
        QCOMPARE(designated.count(), 2);
        QCOMPARE(Settings::getValue<bool>(isMaster), false);
    }

private:
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestDesktopSourceAdmin)
#include "tst_desktopsourceadmin.moc"
