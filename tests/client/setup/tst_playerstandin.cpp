#include "TestMain.h"

#include "JSON.h"
#include "LocalPellor.h"
#include "RPCNode.h"
#include "Settings.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Counts the master's "sourcesChanged" notifications.
class StandInSourcesWatcher : public QObject
{
    Q_OBJECT
public:
    // A running total that is not reset during a test, so each check expects one more than the
    // check before it.
    int count = 0;
public slots:
    void sourcesChanged() { ++count; }
};

}

// The player and master methods the setup, administration and update pages
// call, asked of the stand-in through a node of ours on 127.0.0.1: each
// answers in the shape the pages rely on, keeps its state for later answers,
// and refuses params of the wrong shape.
class TestPlayerStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The ini file lives in the temporary directory, so the test neither reads nor changes
        // settings kept elsewhere.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        Settings::setValue<int>(Settings::SECTION_NETWORK + Settings::RPC_TIMEOUT, 5000);
    }

    // Steps "method [params] => answer" in order; an answer of "-" is not
    // looked at (a call answered null or a value that changes each run).
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("device identity and setup") << QStringList {"--name", "Den"} << QStringList {
            R"(nodeInfo [] => -)",
            R"(setIdentifyMode [true] => -)",
            R"(setDesignatedAsMaster [true] => -)",
            R"(rename ["Kitchen"] => -)",
            R"(name [] => "Kitchen")",
            R"(markSetupDone [] => -)",
            R"(hasBeenSetup [] => true)",
            R"(setStartupVolume [0.25] => -)",
            R"(restart [] => -)",
            R"(shutdown [] => -)",
            R"(resetToFactory [] => -)",
            R"(resetEOPPairing [] => -)",
            R"(pause [] => -)",
        };
        // The state is answered as the number 0 or 1 although it is set with a boolean. The
        // comparison is on JSON text, so an answer of false would not pass for 0.
        QTest::newRow("digital out") << QStringList() << QStringList {
            R"(isDigitalOutEnabled [] => 0)",
            R"(enableDigitalOut [true] => -)",
            R"(isDigitalOutEnabled [] => 1)",
            R"(enableDigitalOut [false] => -)",
            R"(isDigitalOutEnabled [] => 0)",
        };
        QTest::newRow("inputs") << QStringList() << QStringList {
            R"(listInputs [] => [])",
        };
        // Ann, given on the command line, has id 1 and Bob gets 2. A user without an avatar is
        // listed with null, yet getAvatarData still answers a __datastream object for her. Sources
        // 4 and 9 are hidden for user 2 and 4 is shown again, which leaves [9] for that user and
        // nothing for user 1. Deleting user 1 does not renumber user 2.
        QTest::newRow("users") << QStringList {"--master", "--users", R"(["Ann"])"} << QStringList {
            R"(getUsers [] => [[1,"Ann",null]])",
            R"(addUser ["Bob"] => 2)",
            R"(renameUser [2,"Rob"] => -)",
            R"(setAvatarData [2,{"__datastream":"0000000c000000000389504e"}] => -)",
            R"(getAvatarData [2] => {"__datastream":"0000000c000000000389504e"})",
            R"(getAvatarData [1] => {"__datastream":"0000000c0000000000"})",
            R"(getUsers [] => [[1,"Ann",null],[2,"Rob",{"__datastream":"0000000c000000000389504e"}]])",
            R"(setSourceHiddenForUser [4,2,true] => -)",
            R"(setSourceHiddenForUser [9,2,true] => -)",
            R"(setSourceHiddenForUser [4,2,false] => -)",
            R"(hiddenSourcesForUser [2] => [9])",
            R"(hiddenSourcesForUser [1] => [])",
            R"(deleteUser [1] => -)",
            R"(getUsers [] => [[2,"Rob",{"__datastream":"0000000c000000000389504e"}]])",
        };
        // The proposal answers the new source's id, 1, which renameSourceOnMaster and
        // nodeForSourceId take, while acceptSource and deleteSourceByUUID go by uuid. Accepting
        // turns "proposed" from true to false and leaves the source in the list. An id nobody has,
        // here 2, gets an empty node string rather than an error.
        QTest::newRow("libraries") << QStringList {"--master"} << QStringList {
            R"(listSources [0] => [])",
            R"(proposeSource ["{0c7a1e52-8d4b-4f0e-9a31-5b6c7d8e9f01}","{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}",{"type":"musicfolder","name":"Jazz"}] => 1)",
            R"(sourceBecomeOnline ["{0c7a1e52-8d4b-4f0e-9a31-5b6c7d8e9f01}","{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}",0] => 1)",
            R"(listSources [0] => [{"id":1,"ignored":false,"name":"Jazz","numTracks":0,"online":true,"path":"","proposed":true,"type":"musicfolder","uuid":"{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}"}])",
            R"(nodeForSourceId [1] => "{0c7a1e52-8d4b-4f0e-9a31-5b6c7d8e9f01}")",
            R"(nodeForSourceId [2] => "")",
            R"(acceptSource ["{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}"] => -)",
            R"(renameSourceOnMaster [1,"Blues"] => -)",
            R"(listSources [0] => [{"id":1,"ignored":false,"name":"Blues","numTracks":0,"online":true,"path":"","proposed":false,"type":"musicfolder","uuid":"{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}"}])",
            R"(deleteSourceByUUID ["{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}"] => -)",
            R"(listSources [0] => [])",
        };
        // The scripted state has to be set before beginUpdate, because the updateStatus after it
        // expects exactly that entry. Committing brings the status back to its initial [0,"",0],
        // and abortUpdate is accepted even then.
        QTest::newRow("firmware update") << QStringList() << QStringList {
            R"(updateStatus [] => [0,"",0])",
            // Scripted: the player would otherwise fetch the files itself.
            R"(! update-states [[1,"",0]])",
            R"(beginUpdate ["2.4.1","http://127.0.0.1:1/rootfs",1000,"0123456789abcdef0123456789abcdef","http://127.0.0.1:1/kernel",200,"fedcba9876543210fedcba9876543210"] => -)",
            R"(updateStatus [] => [1,"",0])",
            R"(commitUpdate [] => -)",
            R"(updateStatus [] => [0,"",0])",
            R"(abortUpdate [] => -)",
        };
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, steps);
        LocalPellor pellor(arguments);
        QVERIFY(pellor.isReady());
        RPCNode node;
        QVERIFY(connectTo(pellor, node));
        for (const QString& step : steps) {
            // "! <command>": a command to the stand-in between the calls.
            if (step.startsWith(QLatin1String("! "))) {
                QVERIFY2(pellor.commandDone(step.mid(2)), qPrintable(step));
                continue;
            }
            // For example, addUser ["Bob"] => 2 gives the expected text 2, the method addUser and
            // the params ["Bob"]. The method ends at the first space, so params may contain spaces
            // themselves, but a step must not have " => " inside its params.
            const QString call = step.section(" => ", 0, 0);
            const QString expected = step.section(" => ", 1);
            const QString method = call.section(' ', 0, 0);
            const QVariantList params = JSON::jsonToVariant(call.section(' ', 1)).toList();
            const QVariant answer = node.synchronousCall(method, params);
            // The expected text is parsed and written again by the same functions as the answer,
            // so spacing in the table does not matter, only the values.
            if (expected != "-")
                QCOMPARE(JSON::variantToJSON(answer),
                         JSON::variantToJSON(JSON::jsonToVariant(expected)));
            QVERIFY2(!pellor.waitFor("rpc", [&](const QJsonObject& e) {
                              return e.value("method") == method;
                          }).isEmpty(),
                     qPrintable(step));
        }
        // A refused call whose answer is marked "-" would go unnoticed in the loop, so the whole
        // event list is searched for refusals at the end.
        for (const QJsonObject& event : pellor.events())
            QVERIFY2(event.value("event") != "bad-params", qPrintable(event.value("method").toString()));
    }

    // The state a few later answers show.
    void deviceStateShows()
    {
        // Started as not yet set up, so that the effect of markSetupDone can be seen in nodeInfo.
        LocalPellor pellor({"--setup", "false"});
        RPCNode node;
        QVERIFY(connectTo(pellor, node));
        QVariantMap info = node.synchronousCall("nodeInfo", {}).toMap();
        QCOMPARE(info.value("is-identifying"), QVariant(false));
        QCOMPARE(info.value("setup-complete"), QVariant(false));
        node.synchronousCall("setIdentifyMode", {true});
        node.synchronousCall("markSetupDone", {});
        info = node.synchronousCall("nodeInfo", {}).toMap();
        QCOMPARE(info.value("is-identifying"), QVariant(true));
        QCOMPARE(info.value("setup-complete"), QVariant(true));

        // Two inputs with equal gain are put in place, then B is renamed and A gets the new gain.
        // A change applied to the wrong input would therefore show in the list.
        QVERIFY(pellor.commandDone(R"(inputs [{"id":"A","name":"Rear","gain":0},{"id":"B","name":"Front","gain":0}])"));
        node.synchronousCall("renameInput", {"B", "Turntable"});
        node.synchronousCall("adjustInputGain", {"A", 6.5});
        QCOMPARE(JSON::variantToJSON(node.synchronousCall("listInputs", {})),
                 JSON::variantToJSON(JSON::jsonToVariant(
                     R"([{"gain":6.5,"id":"A","name":"Rear"},{"gain":0,"id":"B","name":"Turntable"}])")));

        // Each updateStatus call takes the next scripted state, and the last one is repeated:
        // three calls on two entries give 40, 100 and 100.
        QVERIFY(pellor.commandDone(R"(update-states [[2,"",40],[100,"",100]])"));
        // The expected text is not normalised here, so it needs the space after each comma that
        // variantToJSON writes.
        QCOMPARE(JSON::variantToJSON(node.synchronousCall("updateStatus", {})), QString(R"([2, "", 40])"));
        QCOMPARE(JSON::variantToJSON(node.synchronousCall("updateStatus", {})), QString(R"([100, "", 100])"));
        QCOMPARE(JSON::variantToJSON(node.synchronousCall("updateStatus", {})), QString(R"([100, "", 100])"));
    }

    // The master tells its clients when its list of libraries changed.
    void sourcesChangedFollowsChanges()
    {
        LocalPellor pellor({"--master"});
        RPCNode node;
        QVERIFY(connectTo(pellor, node));
        const QString uuid = "{4b8e2f1a-3c5d-4e6f-8a9b-0c1d2e3f4a5b}";
        StandInSourcesWatcher watcher;
        node.addSubscriber(&watcher);
        node.synchronousCall("proposeSource", {"{0c7a1e52-8d4b-4f0e-9a31-5b6c7d8e9f01}", uuid,
                                               QVariantMap {{"type", "itunes"}, {"name", "Mine"}}});
        // The notification may arrive after the call has returned, so the count is polled. Waiting
        // for it before the next call ties each increase to the change that caused it.
        QTRY_COMPARE(watcher.count, 1);
        node.synchronousCall("acceptSource", {uuid});
        QTRY_COMPARE(watcher.count, 2);
        // Reading the list is not a change: the count is expected to go from 2 to 3 through the
        // delete alone.
        node.synchronousCall("listSources", {0});
        node.synchronousCall("deleteSourceByUUID", {uuid});
        QTRY_COMPARE(watcher.count, 3);
        // The ignore command notifies too, even though the source with this uuid has just been
        // deleted.
        QVERIFY(pellor.commandDone("ignore " + uuid));
        QTRY_COMPARE(watcher.count, 4);
        // The watcher is declared after the node and so is destroyed before it; it is unsubscribed
        // while both still exist.
        node.removeSubscriber(&watcher);
    }

    // Params of another number or type are refused and shown.
    void badParams_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("params");
        const QStringList none;
        // Ann is user 1, so rows using id 1 fail for their other params, while ids 5 and 7 are of
        // the right type but belong to nobody.
        const QStringList master {"--master", "--users", R"(["Ann"])"};
        QTest::newRow("setIdentifyMode text") << none << "setIdentifyMode" << R"(["yes"])";
        QTest::newRow("setDesignatedAsMaster none") << none << "setDesignatedAsMaster" << "[]";
        QTest::newRow("rename number") << none << "rename" << "[3]";
        QTest::newRow("enableDigitalOut two") << none << "enableDigitalOut" << "[true,false]";
        QTest::newRow("isDigitalOutEnabled param") << none << "isDigitalOutEnabled" << "[1]";
        QTest::newRow("nodeInfo param") << none << "nodeInfo" << "[1]";
        QTest::newRow("markSetupDone param") << none << "markSetupDone" << "[true]";
        // The type is right and only the range is wrong: 0.25 is accepted in the setup steps, 1.5
        // is not.
        QTest::newRow("setStartupVolume above 1") << none << "setStartupVolume" << "[1.5]";
        QTest::newRow("setStartupVolume text") << none << "setStartupVolume" << R"(["0.5"])";
        QTest::newRow("restart param") << none << "restart" << "[1]";
        QTest::newRow("listInputs param") << none << "listInputs" << "[0]";
        QTest::newRow("renameInput number") << none << "renameInput" << R"(["A",5])";
        QTest::newRow("adjustInputGain text") << none << "adjustInputGain" << R"(["A","6"])";
        QTest::newRow("beginUpdate short") << none << "beginUpdate" << R"(["2.4.1"])";
        // The number of params and the second checksum are well formed, so "xyz" is the malformed
        // checksum that gets the call refused.
        QTest::newRow("beginUpdate bad md5")
            << none << "beginUpdate"
            << R"(["2.4.1","u",1,"xyz","u",1,"fedcba9876543210fedcba9876543210"])";
        QTest::newRow("updateStatus param") << none << "updateStatus" << "[0]";
        QTest::newRow("commitUpdate param") << none << "commitUpdate" << "[0]";
        QTest::newRow("getUsers param") << master << "getUsers" << "[0]";
        QTest::newRow("addUser number") << master << "addUser" << "[1]";
        QTest::newRow("renameUser unknown") << master << "renameUser" << R"([7,"Zed"])";
        QTest::newRow("deleteUser text") << master << "deleteUser" << R"(["1"])";
        QTest::newRow("setAvatarData text") << master << "setAvatarData" << R"([1,"png"])";
        QTest::newRow("getAvatarData unknown") << master << "getAvatarData" << "[5]";
        QTest::newRow("hiddenSourcesForUser none") << master << "hiddenSourcesForUser" << "[]";
        QTest::newRow("setSourceHiddenForUser no flag")
            << master << "setSourceHiddenForUser" << "[4,1]";
        QTest::newRow("listSources text") << master << "listSources" << R"(["all"])";
        QTest::newRow("nodeForSourceId none") << master << "nodeForSourceId" << "[]";
        QTest::newRow("acceptSource unknown") << master << "acceptSource" << R"(["{0}"])";
        QTest::newRow("acceptSource number") << master << "acceptSource" << "[1]";
        QTest::newRow("deleteSourceByUUID number") << master << "deleteSourceByUUID" << "[1]";
    }

    void badParams()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, method);
        QFETCH(QString, params);
        // One stand-in and node per set of arguments, shared by the rows:
        // refused calls change nothing.
        const QString key = arguments.join(' ');
        if (!m_shared.contains(key)) {
            const QSharedPointer<LocalPellor> pellor(new LocalPellor(arguments));
            const QSharedPointer<RPCNode> node(new RPCNode);
            // A failed QVERIFY returns from the function, so a pair that did not connect is not
            // stored, and the next row with the same arguments tries again.
            QVERIFY(connectTo(*pellor, *node));
            m_shared.insert(key, {pellor, node});
        }
        LocalPellor& pellor = *m_shared.value(key).first;
        RPCNode& node = *m_shared.value(key).second;
        // The event list also holds refusals from earlier rows, some for the same method, such as
        // the two setStartupVolume rows. Searching from the current size makes sure that the event
        // found belongs to this call.
        const int from = pellor.events().size();
        // Created for this row and before the call, so errors from earlier rows on the shared node
        // are not counted.
        QSignalSpy failed(&node, &Node::error);
        QVERIFY(!node.synchronousCall(method, JSON::jsonToVariant(params).toList()).isValid());
        QVERIFY(!pellor.waitFor("bad-params", [&](const QJsonObject& e) {
                          return e.value("method") == method;
                      }, 10000, from).isEmpty());
        QTRY_COMPARE(failed.count(), 1);
    }

    void cleanupTestCase() { m_shared.clear(); }

private:
    // Points the node at the stand-in and waits until it is connected.
    static bool connectTo(LocalPellor& pellor, RPCNode& node)
    {
        // If the node rejects the announcement, the result is false at once. Otherwise the wait
        // runs the event loop, which the connection needs, for at most 10 seconds.
        QSignalSpy connected(&node, &Node::connected);
        return node.initFromBroadcast(pellor.announcement()) && connected.wait(10000);
    }

    QTemporaryDir m_dir;
    QMap<QString, QPair<QSharedPointer<LocalPellor>, QSharedPointer<RPCNode>>> m_shared;
};

ORVANE_TEST_MAIN(TestPlayerStandIn)
#include "tst_playerstandin.moc"
