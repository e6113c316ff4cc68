#include "TestMain.h"

#include "../model/StandInNode.h"
#include "ReplicatedLibrary.h"

#include "ClientDb.h"
#include "DatabasePrivate.h"
#include "FailedToPlayDialog.h"
#include "MessageInbox.h"
#include "PlaybackInfo.h"
#include "Settings.h"
#include "TableInfo.h"
#include "UPnPDevice.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Track 42 of library "Den Library", track 43 titled with a "%2".
const char* const FAILED_TO_PLAY_ROWS = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE track SET title = 'Forty Two' WHERE id = 42")
db.execute("UPDATE track SET title = 'Half %2 Done', source = (SELECT source FROM track WHERE id = 42) WHERE id = 43")
db.execute("UPDATE source SET name = 'Den Library' WHERE id = (SELECT source FROM track WHERE id = 42)")
db.commit()
)py";

// Nothing is escaped, so the arguments must be free of quotes and backslashes. ("{B}", 400, "42",
// "lost") gives {"uuid":"{B}","code":400,"body":"lost","payload":{"track":"42"}}.
QString messageJson(const QString& uuid, int code, const QString& track, const QString& body = "")
{
    // Each single arg() fills the lowest placeholder left, so uuid takes %1 and code %2. Body and
    // track go in together in one call, so a "%4" inside the body would stay as text instead of
    // being replaced by the track.
    return QStringLiteral("{\"uuid\":\"%1\",\"code\":%2,\"body\":\"%3\",\"payload\":{\"track\":\"%4\"}}")
        .arg(uuid)
        .arg(code)
        .arg(body, track);
}

// Counts the dialog's Show events.
class ShowCounter : public QObject
{
public:
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        // False lets the event go on to the dialog; the filter only counts and must not swallow
        // the Show.
        return false;
    }
};

}

// The failed-to-play dialog over an inbox bound to a master stand-in on
// 127.0.0.1 and a replica written by python3's sqlite3: its texts, the
// half second before it shows, and which ways of closing it answer the
// message.
class TestFailedToPlayDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ClientDb> m_db;
    std::unique_ptr<LocalPellor> m_standIn;
    QSharedPointer<Node> m_master;
    std::unique_ptr<MessageInbox> m_inbox;

    // Puts the messages in the master's list and has the inbox fetch it.
    bool post(const QStringList& messages)
    {
        // The command sets the whole list, so messages posted by an earlier test drop out here.
        if (!m_standIn->commandDone("messages [" + messages.join(",") + "]"))
            return false;
        QSignalSpy updated(m_inbox.get(), &MessageInbox::updated);
        m_inbox->refreshMessages();
        // wait() counts only signals that arrive while it runs; without an update within 10 s the
        // post counts as failed.
        return updated.wait(10000);
    }

    // Runs the action inside the dialog's own event loop once it shows.
    void whenShown(QPointer<FailedToPlayDialog> dialog, std::function<void()> action)
    {
        // The action is copied into the timer's slot, but what it captures by reference belongs to
        // the calling test. That test must therefore stay in its wait until the dialog is gone.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [dialog, poll, action] {
            // A dialog still hidden is polled again 10 ms later. One already destroyed falls
            // through, so that the timer is cleaned up and the action is skipped.
            if (dialog && !dialog->isVisible())
                return;
            // The timer owns the lambda now running, so it may only be deleted later. It is
            // stopped before the action because an event loop started by the action could
            // otherwise fire it a second time.
            poll->deleteLater();
            poll->stop();
            if (dialog)
                action();
        });
        poll->start(10);
    }

    // The answers the master saw since the event index, once a probe sent
    // after them has come.
    QStringList answersSince(int from)
    {
        // An empty result means "no answer" only once something sent later has arrived; without
        // the probe it could just as well mean "not yet".
        m_master->call("echo", {"probe"});
        // Searching from the index on keeps the echo of an earlier test from ending the wait at
        // once.
        m_standIn->waitFor("rpc", [](const QJsonObject& e) { return e.value("method") == "echo"; }, 10000, from);
        QStringList answers;
        const QList<QJsonObject> events = m_standIn->events();
        for (int i = from; i < events.size(); ++i)
            if (events.at(i).value("event") == "message-accept")
                answers << events.at(i).value("uuid").toString() + " " + events.at(i).value("tag").toString();
        return answers;
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        keepServicesLocal();
        // The result is an error text, empty on success. The rows must be in place before the
        // database is opened, since the expected titles and library name come from them.
        const QByteArray failed = writeTestReplica(
            m_dir.filePath("db"), {"--tracks", "60", "--albums", "5", "--artists", "5", "--genres", "2",
                                   "--sources", "2", "--users", "1", "--streamed", "0", "--playlists", "0"},
            FAILED_TO_PLAY_ROWS);
        QVERIFY2(failed.isEmpty(), failed.constData());
        m_db = std::make_unique<ClientDb>();
        QVERIFY(m_db->init());

        m_master = connectToStandIn(m_standIn, {"--master"}, {"master"});
        QVERIFY(m_master);
        // Gives the inbox's first fetch an empty list to find, so the tests start without
        // messages.
        QVERIFY(m_standIn->commandDone("messages []"));
        m_inbox = std::make_unique<MessageInbox>();
        // The inbox's first fetch comes 5 s after it is bound.
        QSignalSpy updated(m_inbox.get(), &MessageInbox::updated);
        m_inbox->setMaster(m_master);
        // Waiting for the first fetch here keeps its updated signal from landing inside a test,
        // where post() would take it for the answer to its own refresh.
        QVERIFY(updated.wait(20000));
    }

    void cleanupTestCase()
    {
        m_inbox.reset();
        m_master.reset();
        m_standIn.reset();
        m_db.reset();
    }

    void looks()
    {
        QVERIFY(post({messageJson("{L}", 401, "42")}));
        auto* dialog = new FailedToPlayDialog(m_inbox.get(), m_inbox->messageWithUuid("{L}"));
        QCOMPARE(dialog->windowTitle(), QString("Unable to play music"));
        QCOMPARE(dialog->icon(), QMessageBox::Information);
        QCOMPARE(dialog->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(dialog->buttons().size(), 1);
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(dialog->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
        // No event loop has run since the constructor, so the delayed show cannot have happened
        // yet.
        QVERIFY(!dialog->isVisible());
        // Delete-on-close works only through a close, and this dialog was never shown, so it is
        // deleted by hand.
        delete dialog;
    }

    // The main text by the track's protocol, the informative text by the
    // message's code.
    void texts_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text"); // %1 the description's title
        QTest::addColumn<QString>("informative");
        QTest::addColumn<QString>("debug");
        QTest::newRow("library, 401") << "42" << 401 << "" << "Unable to play track 'Forty Two' (from the library 'Den Library')"
                                      << "Unsupported bit-rate or sample-depth" << "";
        // Guards the order in which the text is filled: with chained arg() calls the "%2" of the
        // title would take the library's name and give 'Half Den Library Done'.
        QTest::newRow("library, %2 in the title")
            << "internal:43" << 400 << "reset" << "Unable to play track 'Half %2 Done' (from the library 'Den Library')"
            << "Streaming error: reset" << "";
        QTest::newRow("we7") << "we7:123" << 400 << "HTTP 404" << "Unable to play track '%1' from we7"
                             << "Streaming error: HTTP 404" << "";
        QTest::newRow("TuneIn") << "TuneIn:s1234" << 401 << "" << "Unable to play radio station '%1'"
                                << "Unsupported bit-rate or sample-depth" << "";
        QTest::newRow("DLNA") << "DLNA:6a1e0000-0000-4000-8000-000000000001;7;http://127.0.0.1:1/a.mp3" << 400 << ""
                              << "Unable to play track '%1' from the media server 'Unknown media server'"
                              << "Streaming error: " << "";
        QTest::newRow("Deezer") << "deezer:77" << 400 << "gone" << "Unable to play track '%1' from Deezer"
                                << "Streaming error: gone" << "";
        QTest::newRow("unknown protocol")
            << "spotify:1" << 401 << "" << "Unable to play track" << "Unsupported bit-rate or sample-depth"
            << "FailedToPlayDialog::updateUi: => unknown Track protocol: \"spotify\"";
        QTest::newRow("no track") << "" << 400 << "x" << "Unable to play track" << "Streaming error: x"
                                  << "FailedToPlayDialog::updateUi: => unknown Track protocol: \"\"";
        // The main text does not depend on the code, so it stays complete; only the informative
        // text is left blank.
        QTest::newRow("other code") << "42" << 402 << "x" << "Unable to play track 'Forty Two' (from the library 'Den Library')"
                                    << "" << "FailedToPlayDialog::updateUi: => unhandled OV error code: 402";
    }

    void texts()
    {
        QFETCH(QString, track);
        QFETCH(int, code);
        QFETCH(QString, body);
        QFETCH(QString, text);
        QFETCH(QString, informative);
        QFETCH(QString, debug);
        QVariantMap map {{"uuid", "{T}"}, {"code", code}, {"body", body}};
        if (!track.isEmpty())
            map.insert("payload", QVariantMap {{"track", track}});
        const ClientMessagePtr message(new ClientMessage(map));
        // A second description of the same track supplies the title to expect, so the rows need
        // not spell it out.
        std::unique_ptr<PlaybackInfo> description(PlaybackInfo::createForTrack(TrackId(track, false)));
        // Must come before the constructor, which writes the line. It also acts as a check, since
        // QtTest fails the test when an ignored message never comes.
        if (!debug.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), message);
        // Only texts with "%1" go through arg(): it fills the lowest placeholder it finds, so it
        // would replace the "%2" in 'Half %2 Done' as well.
        QCOMPARE(dialog->text(), text.contains("%1") ? text.arg(description->title()) : text);
        QCOMPARE(dialog->informativeText(), informative);
        delete dialog;
    }

    // A track of a media server that discovery knows names the server.
    void mediaServerNamed()
    {
        const QString uuid = QStringLiteral("6a1e0000-0000-4000-8000-0000000000d1");
        QBuffer description;
        description.setData(QStringLiteral(
            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
            "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
            "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
            "<friendlyName>Den NAS</friendlyName><UDN>uuid:%1</UDN></device></root>").arg(uuid).toUtf8());
        QVERIFY(description.open(QIODevice::ReadOnly));
        // Declared before the dialog and so still alive while the dialog looks up the server's
        // name.
        std::unique_ptr<UPnPDevice> server(UPnPDevice::initFromDescription(&description, uuid));
        QVERIFY(server);
        // The lookup by uuid has to work first, or the dialog would fall back to 'Unknown media
        // server'.
        QCOMPARE(UPnPDevice::findDeviceForUUID(uuid), server.get());
        const ClientMessagePtr message(new ClientMessage(QVariantMap {
            {"uuid", "{S}"}, {"code", 400}, {"body", "gone"},
            {"payload", QVariantMap {{"track", "DLNA:" + uuid + ";7;http://127.0.0.1:1/a.mp3"}}}}));
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), message);
        QVERIFY(dialog->text().endsWith(" from the media server 'Den NAS'"));
        delete dialog;
    }

    // A title that comes later is shown.
    void titleFilledInLater()
    {
        QVERIFY(post({messageJson("{U}", 401, "42")}));
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), m_inbox->messageWithUuid("{U}"));
        DBase::DatabasePrivate* db = m_db->databasePrivate();
        const int table = db->idForTable("track");
        QList<QVariant> values = db->selectFromTable(table, 42);
        QStringList columns = db->tableInfo(table)->columns();
        // The row's values then come without the id, so its name is dropped to line both lists up:
        // with columns id, title the title moves from index 1 to 0.
        if (db->tableInfo(table)->idIsRowid())
            columns.removeFirst();
        values[columns.indexOf("title")] = "Forty Three";
        QVERIFY(m_db->updateTableRow(table, 42, values));
        QCOMPARE(dialog->text(), QString("Unable to play track 'Forty Three' (from the library 'Den Library')"));
        // The replica is shared, and other tests expect the title 'Forty Two'.
        values[columns.indexOf("title")] = "Forty Two";
        QVERIFY(m_db->updateTableRow(table, 42, values));
        delete dialog;
    }

    // Half a second after it is made the dialog shows; "OK" answers the
    // message "yes", once.
    void okAnswersOnce()
    {
        QVERIFY(post({messageJson("{A}", 401, "42")}));
        const int from = m_standIn->events().size();
        QElapsedTimer clock;
        // Started before the dialog is made, so the measured time cannot come out shorter than the
        // dialog's own delay.
        clock.start();
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), m_inbox->messageWithUuid("{A}"));
        // Stays -1 if the action never runs, which fails the check below. The limit there is 500
        // ms less 5 %, which is 475.
        qint64 shownAfter = -1;
        whenShown(dialog, [&] {
            shownAfter = clock.elapsed();
            dialog->button(QMessageBox::Ok)->click();
        });
        QVERIFY(!dialog->isVisible());
        // This wait runs the event loop that shows the dialog, fires the poll and deletes the
        // dialog, upon which the QPointer turns null.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
        // Coarse timers may fire 5 % early.
        QVERIFY2(shownAfter >= 475, qPrintable(QString::number(shownAfter)));
        // Comparing the whole list checks the count too: a second "yes" would make it two entries
        // long.
        QCOMPARE(answersSince(from), QStringList {"{A} yes"});
    }

    // Escape and the window's close leave the message unanswered.
    void closingOtherwiseDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close") << false;
    }

    void closingOtherwiseDoesNotAnswer()
    {
        QFETCH(bool, escape);
        QVERIFY(post({messageJson("{B}", 400, "42", "lost")}));
        const int from = m_standIn->events().size();
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), m_inbox->messageWithUuid("{B}"));
        whenShown(dialog, [&] {
            if (escape)
                QTest::keyClick(dialog.data(), Qt::Key_Escape);
            else
                dialog->close();
        });
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
        QCOMPARE(answersSince(from), QStringList());
    }

    // The message leaving the inbox while the dialog is open closes it
    // unanswered.
    void messageGoneWhileOpen()
    {
        QVERIFY(post({messageJson("{C}", 401, "42")}));
        const int from = m_standIn->events().size();
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), m_inbox->messageWithUuid("{C}"));
        bool shown = false;
        whenShown(dialog, [&] {
            shown = true;
            m_standIn->command("messages []");
            m_inbox->refreshMessages();
        });
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
        // Tells this case from a dialog that was closed before it ever showed.
        QVERIFY(shown);
        QVERIFY(!m_inbox->messageWithUuid("{C}"));
        QCOMPARE(answersSince(from), QStringList());
    }

    // Gone before the half second is over: the dialog never comes up.
    void messageGoneBeforeShown()
    {
        QVERIFY(post({messageJson("{D}", 401, "42")}));
        const ClientMessagePtr message = m_inbox->messageWithUuid("{D}");
        QPointer<FailedToPlayDialog> dialog = new FailedToPlayDialog(m_inbox.get(), message);
        ShowCounter shows;
        // Installed before any event loop runs, so even the first Show would be counted.
        dialog->installEventFilter(&shows);
        // As the inbox announces a message the master dropped.
        emit m_inbox->messageDeleted(ClientMessagePtr(new ClientMessage(QVariantMap {{"uuid", "{D}"}})));
        QVERIFY(dialog);
        emit m_inbox->messageDeleted(message);
        QTRY_VERIFY(dialog.isNull());
        // Waits past the 500 ms delay, so a show still pending would have come by the time the
        // counter is read.
        QTest::qWait(700);
        QCOMPARE(shows.shown, 0);
    }
};

ORVANE_GUI_TEST_MAIN(TestFailedToPlayDialog)
#include "tst_failedtoplaydialog.moc"
