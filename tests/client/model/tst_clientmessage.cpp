/*
 * Checks how ClientMessage reads a QVariantMap that may lack keys or hold values of the wrong
 * type, and how MessageHub turns one text and a set of flag bits into signals and log lines.
 * Table-driven tests pair a slot ending in _data with the slot it is named after, which then runs
 * once for each row. Message tests build their maps inline and share no message between them. The
 * hub test works on one shared instance, so each row connects its recorders, posts, and
 * disconnects them again.
 */
#include "TestMain.h"

#include "Application.h"
#include "ClientMessage.h"
#include "DeviceText.h"
#include "MessageHub.h"
#include "Settings.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

// Messages as the client reads the master's maps, the notices it builds
// itself, and the message hub.
class TestClientMessage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
    }

    void accessors_data()
    {
        // The names must match those given to QFETCH and QTEST in accessors(), and each row
        // streams its values in this order with exactly these types.
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("priority");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QVariant>("track");

        // A complete choice, one without a tag and one that is no map. Each still takes a place in
        // both lists, giving names Yes, No, "" and tags yes, "", "", so that an index means the
        // same choice in either list.
        const QVariantList choices {QVariantMap {{"name", "Yes"}, {"tag", "yes"}},
                                    QVariantMap {{"name", "No"}}, QVariant("not a map")};
        // Missing numbers read as 0. The "def" is the fallback accessors() passes to data(),
        // returned because there is no track.
        QTest::newRow("empty") << QVariantMap() << QString() << 0 << 0 << 0 << false
                               << QStringList() << QStringList() << QVariant("def");
        // The track lies inside the payload map, so data("track") has to look there and returns 17
        // instead of the fallback.
        QTest::newRow("full") << QVariantMap {{"uuid", "{a}"}, {"code", 400}, {"style", 2},
                                              {"priority", 2}, {"local", true},
                                              {"choices", choices},
                                              {"payload", QVariantMap {{"track", 17}}}}
                              << "{a}" << 400 << 2 << 2 << true
                              << QStringList {"Yes", "No", ""} << QStringList {"yes", "", ""}
                              << QVariant(17);
        // Text that holds a number is converted, "401" to 401; "x" cannot be and gives 0, just as
        // a missing key does.
        QTest::newRow("numbers as text") << QVariantMap {{"code", "401"}, {"style", "x"}}
                                         << QString() << 401 << 0 << 0 << false
                                         << QStringList() << QStringList() << QVariant("def");
        QTest::newRow("payload without track")
            << QVariantMap {{"payload", QVariantMap {{"other", 1}}}} << QString() << 0 << 0 << 0
            << false << QStringList() << QStringList() << QVariant("def");
        QTest::newRow("payload not a map")
            << QVariantMap {{"payload", "text"}} << QString() << 0 << 0 << 0 << false
            << QStringList() << QStringList() << QVariant("def");
        // A bare string is not taken for a list of one choice: names and tags both stay empty.
        QTest::newRow("choices not a list")
            << QVariantMap {{"choices", "Yes"}} << QString() << 0 << 0 << 0 << false
            << QStringList() << QStringList() << QVariant("def");
    }
    void accessors()
    {
        QFETCH(QVariantMap, map);
        const ClientMessage message(map);
        QTEST(message.uuid(), "uuid");
        QTEST(message.code(), "code");
        QTEST(message.style(), "style");
        QTEST(message.priority(), "priority");
        QTEST(message.isLocal(), "local");
        QTEST(message.choiceNames(), "names");
        QTEST(message.choiceTags(), "tags");
        QTEST(message.data("track", "def"), "track");
        // No row has a stamp, and a missing one must read as invalid, not as the current time.
        QVERIFY(!message.stamp().isValid());
    }

    void textFields()
    {
        const ClientMessage message(QVariantMap {
            {"origin", "{o}"}, {"subject", "Kitchen"}, {"body", "Cannot play"}});
        QCOMPARE(message.origin(), QString("{o}"));
        QCOMPARE(message.subject(), QString("Kitchen"));
        QCOMPARE(message.body(), QString("Cannot play"));
        ClientMessage local(QVariantMap {{"uuid", "{l}"}});
        // The flag is written into the map itself, so it travels with whatever messageMap() hands
        // on.
        local.setLocal();
        QVERIFY(local.isLocal());
        QCOMPARE(local.messageMap().value("local"), QVariant(true));
    }

    // A master's texts of megabytes are cut where the message is made:
    // subject and choice names to the name bound, the body to the longer
    // one. Tags go back to the master whole, and a cut name still finds
    // its tag.
    void longTextsCut()
    {
        // Three times the body bound is too long for either limit, so both cuts show.
        const QString huge(3 * DeviceText::MAX_BODY_LENGTH, QLatin1Char('x'));
        const ClientMessage message(QVariantMap {
            {"uuid", "{l}"}, {"subject", huge}, {"body", huge},
            {"choices", QVariantList {QVariantMap {{"name", huge}, {"tag", huge}}}}});
        QCOMPARE(message.subject(), huge.left(DeviceText::MAX_NAME_LENGTH));
        QCOMPARE(message.body(), huge.left(DeviceText::MAX_BODY_LENGTH));
        QCOMPARE(message.choiceNames(), QStringList {huge.left(DeviceText::MAX_NAME_LENGTH)});
        QCOMPARE(message.choiceTags(), QStringList {huge});
        // The lookup must compare against the shortened names; the full text in the map would not
        // equal the one passed here.
        QCOMPARE(message.tagForChoice(message.choiceNames().first()), huge);
        QCOMPARE(message.uuid(), QString("{l}"));
    }

    void tagForChoice()
    {
        const ClientMessage message(QVariantMap {
            {"choices", QVariantList {QVariantMap {{"name", "Keep"}, {"tag", "k"}},
                                      QVariantMap {{"name", "Keep"}, {"tag", "second"}},
                                      QVariantMap {{"name", "Drop"}, {"tag", "d"}}}}});
        // Two choices share the name "Keep"; the first one's tag wins, so "second" cannot be
        // reached by name.
        QCOMPARE(message.tagForChoice("Keep"), QString("k"));
        QCOMPARE(message.tagForChoice("Drop"), QString("d"));
        // Announced before the call that logs it; the test fails if the warning does not come.
        // Names are matched with their case, and an unknown one gives a null string.
        QTest::ignoreMessage(QtWarningMsg, "tagForChoice: unknown choice: \"keep\"");
        QVERIFY(message.tagForChoice("keep").isNull());
    }

    void equalityByUuidOnly()
    {
        // Messages a and b differ in subject and code but share the uuid; c shares a's subject
        // only. This shows that content neither separates nor joins messages.
        const ClientMessage a(QVariantMap {{"uuid", "{1}"}, {"subject", "one"}});
        const ClientMessage b(QVariantMap {{"uuid", "{1}"}, {"subject", "two"}, {"code", 3}});
        const ClientMessage c(QVariantMap {{"uuid", "{2}"}, {"subject", "one"}});
        QVERIFY(a == b);
        QVERIFY(!(a != b));
        QVERIFY(a != c);
    }

    // Qt::TextDate names days and months in English whatever the locale.
    void stampUnderGermanLocale()
    {
        // Keeps the default locale so it can be put back before the comparison: a failing QCOMPARE
        // returns at once and would leave German set for the later tests. The German short form is
        // "Dez", so reading "Dec" by locale would fail.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const ClientMessage message(QVariantMap {{"stamp", "Sun Dec 13 17:08:01 2026"}});
        const QDateTime stamp = message.stamp();
        QLocale::setDefault(saved);
        QCOMPARE(stamp, QDateTime(QDate(2026, 12, 13), QTime(17, 8, 1)));
    }

    void notices_data()
    {
        QTest::addColumn<bool>("critical");
        QTest::addColumn<int>("priority");
        QTest::newRow("info") << false << 0;
        QTest::newRow("critical") << true << 2;
    }
    void notices()
    {
        QFETCH(bool, critical);
        auto make = [&] {
            return critical ? ClientMessage::createCriticalNotice("Database", "Cannot open")
                            : ClientMessage::createInfoNotice("Database", "Cannot open");
        };
        // A stamp in the text form used above holds whole seconds. A notice made at 17:08:01.700
        // may read back as 17:08:01.000, earlier than the time taken just before it; the second
        // subtracted allows for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const ClientMessagePtr first = make();
        const ClientMessagePtr second = make();
        const QVariantMap map = first->messageMap();
        // Compares the exact set of keys, so an added code, choices or local entry fails too. The
        // extra parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(QSet<QString>(map.keyBegin(), map.keyEnd()),
                 (QSet<QString> {"style", "priority", "body", "subject", "uuid", "stamp", "origin"}));
        QCOMPARE(map.value("style"), QVariant(0));
        QTEST(map.value("priority").toInt(), "priority");
        // The check above converts with toInt() and would accept the text "2"; this one requires a
        // stored int.
        QCOMPARE(map.value("priority").type(), QVariant::Int);
        QCOMPARE(first->subject(), QString("Database"));
        QCOMPARE(first->body(), QString("Cannot open"));
        QCOMPARE(first->origin(), Application::id().toString());
        QVERIFY(!QUuid(first->uuid()).isNull());
        // QUuid also parses text without braces, so the braces need a check of their own.
        QVERIFY(first->uuid().startsWith('{'));
        QVERIFY(first->uuid() != second->uuid());
        QVERIFY(first->stamp() >= before && first->stamp() <= QDateTime::currentDateTime());
        QVERIFY(!first->isLocal());
    }

    void debugPrint()
    {
        const ClientMessage message(QVariantMap {
            {"uuid", "{u}"}, {"origin", "{o}"}, {"subject", "S"}, {"body", "B"},
            {"choices", QVariantList {QVariantMap {{"name", "Yes"}, {"tag", "yes"}}}}});
        QString text;
        {
            // The inner block destroys the QDebug before the text is read, as its stream may hold
            // output back until then.
            QDebug debug(&text);
            debug << message;
        }
        const QStringList lines = text.split('\n');
        // The address changes from run to run, so only the start of the line is compared.
        QVERIFY(lines.at(0).startsWith("ClientMessage @0x"));
        // Labels are right-aligned to 14 characters including the colon, so the leading blanks are
        // part of the expected text.
        QCOMPARE(lines.mid(1, 4), (QStringList {"         uuid: \"{u}\"", "       origin: \"{o}\"",
                                                "      subject: \"S\"", "         body: \"B\""}));
        QVERIFY(lines.at(5).startsWith(" choice names:") && lines.at(5).contains("Yes"));
        QVERIFY(lines.at(6).startsWith("  choice tags:") && lines.at(6).contains("yes"));
    }

    void hubPost_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("expected"); // signal:arguments in order
        // Number of log lines of each level, each holding the posted text in quotes.
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("debugs");

        // The colon has no meaning here: the log signal carries the whole text.
        QTest::newRow("log") << "a:b" << 0x01 << QStringList {"log:a:b"} << 0 << 0;
        QTest::newRow("status") << "s" << 0x10 << QStringList {"status:s"} << 0 << 0;
        // A dialog text is split at its first colon only, so the body keeps its own: "Title" and
        // "Body: more".
        QTest::newRow("info dialog") << "Title:Body: more" << 0x20
                                     << QStringList {"info:Title|Body: more"} << 0 << 0;
        // Without a colon the title is empty and the whole text becomes the body.
        QTest::newRow("dialog without colon") << "whole text" << 0x20
                                              << QStringList {"info:|whole text"} << 0 << 0;
        // 0x28 is 0x20 with 0x08: the added bit turns the info dialog into a warning dialog and
        // also logs one warning. The next row shows the same for 0x04.
        QTest::newRow("warning dialog") << "T:M" << 0x28 << QStringList {"warning:T|M"} << 1 << 0;
        QTest::newRow("warning dialog 0x04") << "T:M" << 0x24 << QStringList {"warning:T|M"} << 1
                                             << 0;
        QTest::newRow("debug") << "d" << 0x02 << QStringList() << 0 << 1;
        // 0x0C is 0x04 and 0x08 together. Each bit logs a line of its own, and without 0x20 no
        // dialog signal is sent.
        QTest::newRow("warned twice") << "w" << 0x0C << QStringList() << 2 << 0;
        // With every bit set the warning dialog replaces the info dialog instead of joining it,
        // and the signals come in the order log, status, dialog.
        QTest::newRow("all") << "x:y" << 0x3F
                             << QStringList {"log:x:y", "status:x:y", "warning:x|y"} << 2 << 1;
        QTest::newRow("none") << "n" << 0 << QStringList() << 0 << 0;
    }
    void hubPost()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        QFETCH(int, warnings);
        QFETCH(int, debugs);
        MessageHub* hub = MessageHub::instance();
        QCOMPARE(MessageHub::instance(), hub);
        QStringList seen;
        // The lambdas write to the local list by reference, while their context object outlives
        // this function. The connections are therefore kept so that they can be cut by hand.
        QList<QMetaObject::Connection> connections {
            connect(hub, &MessageHub::logMessageReceived, this,
                    [&](QString t) { seen << "log:" + t; }),
            connect(hub, &MessageHub::statusMessageReceived, this,
                    [&](QString t) { seen << "status:" + t; }),
            connect(hub, &MessageHub::infoDialogMessageReceived, this,
                    [&](QString t, QString m) { seen << "info:" + t + "|" + m; }),
            connect(hub, &MessageHub::warningDialogMessageReceived, this,
                    [&](QString t, QString m) { seen << "warning:" + t + "|" + m; })};
        // QDebug prints a QString in double quotes, and ignoreMessage compares the whole line.
        const QString quoted = "\"" + text + "\"";
        // One call covers one line, so two expected warnings need two calls; a line that fails to
        // come fails the test.
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(quoted));
        for (int i = 0; i < debugs; ++i)
            QTest::ignoreMessage(QtDebugMsg, qPrintable(quoted));
        hub->post(text, flags);
        // Must come before QTEST, which returns on a mismatch and would leave the shared hub
        // calling lambdas whose list is gone.
        for (const QMetaObject::Connection& c : connections)
            disconnect(c);
        QTEST(seen, "expected");
    }

private:
    QTemporaryDir m_dir;
};

ORVANE_TEST_MAIN(TestClientMessage)
#include "tst_clientmessage.moc"
