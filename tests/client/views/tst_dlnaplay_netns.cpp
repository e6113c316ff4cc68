// Playing a media server's music in a room: minidlna on h2 of a test
// network serving tagged albums and a folder of two sub-folders and three
// tracks; this program on h1 with the listener, the library controller and
// a room of two player stand-ins on its loopback. The expected ids and
// results come from the fixture's own SOAP Browse and Search.
#include "TestMain.h"
#include "TestNetwork.h"

#include "../model/DlnaTestServer.h"
#include "DlnaTestRoom.h"

#include "DLNAContainerPage.h"
#include "DLNAContentBrowser.h"
#include "DLNAViewController.h"
#include "ItemRoles.h"
#include "PageStack.h"
#include "SSDPListener.h"
#include "Settings.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

class TestDlnaPlay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchHitPlaysAlone();
    void albumTracks();
    void folderTracks();

private:
    UPnPDevice* server() const { return DlnaTestServer::device(m_listener); }
    DLNAContentBrowser* browser() const
    {
        return qobject_cast<DLNAContentBrowser*>(m_room.controller->widget()->widget(4));
    }
    DLNAContainerPage* top() const
    {
        return qobject_cast<DLNAContainerPage*>(browser()->findChild<PageStack*>()->top());
    }
    int rowOf(const QString& title) const
    {
        QAbstractItemModel* model = top()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == title)
                return row;
        }
        return -1;
    }
    // A new page of the server, its root's children all in.
    bool openServer()
    {
        m_room.controller->launchDLNABrowser(server());
        return browser()
            && QTest::qWaitFor([&] { return browser()->contentDirectory()->rootDir()->allChildrenRetrieved(); },
                               20000);
    }
    // Opens the top page's child container of that title; its children
    // all in.
    bool drill(const QString& title)
    {
        DLNAContainerPage* before = top();
        if (!QTest::qWaitFor([&] { return rowOf(title) >= 0; }, 20000))
            return false;
        emit before->doubleClicked(before->model()->index(rowOf(title), 0));
        return top() != before
            && QTest::qWaitFor([&] { return top()->shownContainer()->allChildrenRetrieved(); }, 20000);
    }
    // The fixture's own answers, as JSON lists of {id, title, class, res}.
    QJsonArray python(const QStringList& arguments)
    {
        const auto result = OrvaneTest::runPython(
            "upnp/media_servers.py", QStringList {arguments.first(), "--control", m_control} + arguments.mid(1));
        if (result.exitCode != 0)
            qWarning() << result.err;
        return QJsonDocument::fromJson(result.out).array();
    }
    QStringList trackIds(const QJsonArray& objects)
    {
        QStringList ids;
        for (const QJsonValue& value : objects) {
            const QJsonObject o = value.toObject();
            if (o.value("class") == "object.item.audioItem.musicTrack")
                ids << "DLNA:" + server()->uuid() + ";" + o.value("id").toString() + ";" + o.value("res").toString();
        }
        return ids;
    }
    bool played(const QStringList& ids, int offset = 0)
    {
        return m_room.bothGot(++m_sent, DlnaTestRoom::description(ids, offset));
    }

    OrvaneTest::TestNetwork m_network;
    QTemporaryDir m_dir;
    DlnaTestServer m_dlna {m_network, m_dir.path()};
    SSDPListener* m_listener = nullptr;
    QString m_control;
    DlnaTestRoom m_room;
    int m_sent = 0;
};

void TestDlnaPlay::initTestCase()
{
    const QString unavailable = m_dlna.unavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    for (const auto& part : QList<QPair<QString, int>> {{"albums", 20}, {"folder", 3}, {"folder/a", 1}, {"folder/b", 1}}) {
        QVERIFY(m_dlna.makeTracks(part.second, part.first));
        QFile::remove(m_dlna.media() + "/" + part.first + "/manifest.json");
    }
    QVERIFY(m_dlna.start(25));
    m_control = m_dlna.controlUrl();

    QVERIFY(m_room.start(m_dir.filePath("client")));
    m_listener = DlnaTestServer::startListener();
    QVERIFY(m_listener->isRunning());
    QVERIFY(DlnaTestServer::find(m_listener));
    QVERIFY(DlnaTestServer::contentDirectory(server()));
}

void TestDlnaPlay::cleanupTestCase()
{
    m_room.stop();
    delete m_listener;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dlna.stop();
}

// minidlna's answer to the page's search is listed as Python's Search
// gives it, items only; a hit that the directory meets first in the
// results has no container and plays alone.
void TestDlnaPlay::searchHitPlaysAlone()
{
    QVERIFY(openServer());
    m_room.controller->search("Track 005");
    const QString criteria = DLNAViewController::searchCriteria("Track 005");
    QJsonArray expected;
    for (const QJsonValue& value : python({"search", "--id", "0", "--criteria", criteria})) {
        if (!value.toObject().value("container").toBool())
            expected << value;
    }
    QVERIFY(expected.size() >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(top()->model()->rowCount(), expected.size(), 20000);
    QAbstractItemModelTester tester(top()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int row = 0; row < expected.size(); ++row) {
        const QModelIndex index = top()->model()->index(row, 0);
        QCOMPARE(static_cast<UPnPCDObject*>(index.internalPointer())->id(),
                 expected.at(row).toObject().value("id").toString());
        QCOMPARE(index.data().toString(), expected.at(row).toObject().value("title").toString());
    }
    emit top()->doubleClicked(top()->model()->index(0, 1));
    QVERIFY(played(trackIds(QJsonArray {expected.first()})));
    m_room.controller->search(QString());
}

// An album's second track plays the album from it; its first, from the
// start. A player's report of one of its tracks marks that row; the same
// object of another server marks none.
void TestDlnaPlay::albumTracks()
{
    QVERIFY(openServer());
    QVERIFY(drill("Music"));
    QVERIFY(drill("Album"));
    QVERIFY(drill("Album 1"));
    QAbstractItemModelTester tester(top()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(top()->model()->headerData(0, Qt::Horizontal).toString(), QString("Track"));
    const QStringList ids = trackIds(python({"browse", "--id", top()->shownContainer()->id()}));
    QVERIFY(ids.size() >= 2);
    emit top()->doubleClicked(top()->model()->index(1, 0));
    QVERIFY(played(ids, 1));
    emit top()->doubleClicked(top()->model()->index(0, 0));
    QVERIFY(played(ids));

    auto marked = [&] { return DlnaTestRoom::markedRows(top()->model()); };
    QVERIFY(m_room.reportTrack(ids.at(1)));
    QTRY_COMPARE_WITH_TIMEOUT(marked(), QList<int>({1}), 10000);
    QString other = ids.at(0);
    other.replace(server()->uuid(), "4d696e69-444c-164e-9d41-0000000000ff");
    QVERIFY(m_room.reportTrack(other));
    QTRY_COMPARE_WITH_TIMEOUT(marked(), QList<int>(), 10000);
}

// In a folder of two sub-folders and then three tracks, the first track
// plays the three; a container without tracks plays an empty list.
void TestDlnaPlay::folderTracks()
{
    QVERIFY(openServer());
    DLNAContainerPage* root = top();
    UPnPCDObject* music = static_cast<UPnPCDObject*>(root->model()->index(rowOf("Music"), 0).internalPointer());
    QVERIFY(music);
    emit root->play(music);
    QVERIFY(played({}));

    QVERIFY(drill("Music"));
    QVERIFY(drill("Folders"));
    QVERIFY(drill("folder"));
    const QJsonArray children = python({"browse", "--id", top()->shownContainer()->id()});
    QCOMPARE(children.size(), 5);
    QVERIFY(children.at(0).toObject().value("container").toBool());
    QVERIFY(children.at(1).toObject().value("container").toBool());
    QCOMPARE(top()->model()->headerData(3, Qt::Horizontal).toString(), QString("Children"));
    emit top()->doubleClicked(top()->model()->index(2, 0));
    const QStringList ids = trackIds(children);
    QCOMPARE(ids.size(), 3);
    QVERIFY(played(ids));
}

ORVANE_GUI_TEST_MAIN(TestDlnaPlay)
#include "tst_dlnaplay_netns.moc"
