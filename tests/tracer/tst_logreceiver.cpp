/*
 * Binds a LogReceiver to a UDP port, opens a log file for it and then mixes datagrams with marks
 * to see how both end up in that file. The order of calls is bind, openLogFile, start; the senders
 * then ask port() where to send. A datagram counts as arrived once takeDatagrams has handed it
 * over, and only then is the next mark written, so the order in the file is known. One case sends
 * from its own socket, the other lets the logger program send.
 */
#include "TestMain.h"

#include "LogReceiver.h"

#include <QTemporaryDir>
#include <QUdpSocket>

// The tracer's log file: each datagram and each mark is one line of it,
// whatever line end the sender gave (or none).
class TestLogReceiver : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // An unreadable file gives an empty array, so the comparison that follows fails instead of the
    // read.
    static QByteArray content(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void eachEntryIsOneLine()
    {
        LogReceiver receiver;
        QVERIFY(receiver.bind());
        const QString path = m_dir.filePath(QStringLiteral("Orvane_14_12_26.log"));
        QVERIFY(receiver.openLogFile(path));
        receiver.start();
        // QTRY_COMPARE evaluates its expression again and again, once more after it first holds,
        // so the sizes are summed here. A bare size() would be back at 0 by then, as the datagram
        // had already been taken.
        int taken = 0;
        QUdpSocket sender;
        const auto send = [&](const QByteArray& datagram) {
            QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, receiver.port()),
                     qint64(datagram.size()));
            // Each one is in the file before the next thing is written.
            QTRY_COMPARE(taken += receiver.takeDatagrams().size(), 1);
            // Back to 0, so that the next call again waits for exactly one datagram.
            taken = 0;
        };
        // A fixed time is handed to writeMark, so the stamp in the file can be worked out
        // beforehand.
        const QDateTime time(QDate(2026, 12, 14), QTime(9, 12, 44));
        const QByteArray stamp = time.toString(Qt::TextDate).toUtf8();

        receiver.writeMark(QStringLiteral("before restart"), time);
        send("<31> 1 2026-12-14T15:30:00.250Z node-host Source 4242 1 ended\n");
        receiver.writeMark(QString(), time);
        send("<13>Dec 14 09:12:44 player tag: no line end");
        // Line ends inside a label must not split the mark: the line feed and the carriage return
        // each become a space, which gives "two lines " with a space at its end.
        receiver.writeMark(QStringLiteral("two\nlines\r"), time);
        send("<31> 1 2026-12-14T15:30:00.250Z node-host Source 4242 2 last\n");

        const QByteArray expected = stamp + ": MARK:before restart\n"
            + "127.0.0.1/<31> 1 2026-12-14T15:30:00.250Z node-host Source 4242 1 ended\n"
            + stamp + ": MARK:\n"
            + "127.0.0.1/<13>Dec 14 09:12:44 player tag: no line end\n"
            + stamp + ": MARK:two lines \n"
            + "127.0.0.1/<31> 1 2026-12-14T15:30:00.250Z node-host Source 4242 2 last\n";
        QCOMPARE(content(path), expected);
    }

    // logger (util-linux) ends no datagram with a line end: each of its
    // lines still stands alone beside a mark.
    void loggerLinesStandAlone()
    {
        if (!OrvaneTest::havePrograms({ QStringLiteral("logger") }))
            QSKIP("needs logger (util-linux)");
        LogReceiver receiver;
        QVERIFY(receiver.bind());
        const QString path = m_dir.filePath(QStringLiteral("logger.log"));
        QVERIFY(receiver.openLogFile(path));
        receiver.start();
        const QDateTime time(QDate(2026, 12, 14), QTime(9, 12, 44));
        int taken = 0;
        for (const QString& text : { QStringLiteral("first line"), QStringLiteral("second line") }) {
            const OrvaneTest::ProcessResult result = OrvaneTest::run(QStringLiteral("logger"),
                { QStringLiteral("--udp"), QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--port"), QString::number(receiver.port()),
                  QStringLiteral("-t"), QStringLiteral("player"), text });
            QCOMPARE(result.exitCode, 0);
            QTRY_COMPARE(taken += receiver.takeDatagrams().size(), 1);
            taken = 0;
            receiver.writeMark(text, time);
        }
        // The text between the host's time stamp and the message depends on the machine, so
        // logger's lines are compared by their start and end only, the marks in full.
        const QList<QByteArray> lines = content(path).split('\n');
        QCOMPARE(lines.size(), 5); // four lines and the empty rest after the last line end
        QVERIFY2(lines.at(0).startsWith("127.0.0.1/<13>") && lines.at(0).endsWith("first line"),
                 lines.at(0).constData());
        QCOMPARE(lines.at(1), time.toString(Qt::TextDate).toUtf8() + ": MARK:first line");
        QVERIFY2(lines.at(2).startsWith("127.0.0.1/<13>") && lines.at(2).endsWith("second line"),
                 lines.at(2).constData());
        QCOMPARE(lines.at(3), time.toString(Qt::TextDate).toUtf8() + ": MARK:second line");
        QCOMPARE(lines.at(4), QByteArray());
    }
};

ORVANE_GUI_TEST_MAIN(TestLogReceiver)
#include "tst_logreceiver.moc"
