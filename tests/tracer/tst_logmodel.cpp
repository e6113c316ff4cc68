/*
 * Checks how a log model turns syslog datagrams, marks and notes into table rows, and what it logs
 * when it turns a datagram down. A table of datagrams drives the main test, which parses each one
 * with fromSyslogBytes to compare the fields and, through addEntry, compares the row shown. The
 * messages expected in the log are registered before each of these calls. The other tests build
 * rows from ready entries, marks and notes, and watch the signals of a model that grows and is
 * cleared.
 */
#include "TestMain.h"

#include "LogModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>

namespace {

const QHostAddress SENDER("10.213.1.7");

// The background of a row as a colour; an invalid colour for none.
QColor background(const LogModel& model, int row)
{
    const QVariant value = model.data(model.index(row, 0), Qt::BackgroundRole);
    // No value means the row sets no background, which the tests write as an invalid colour.
    if (!value.isValid())
        return QColor();
    const QBrush brush = value.value<QBrush>();
    // A brush that is not solid comes back as black, which no test expects, so a patterned or
    // empty brush fails the comparison instead of passing by its colour.
    return brush.style() == Qt::SolidPattern ? brush.color() : QColor(Qt::black);
}

const QColor ORANGE(255, 159, 63);

// A log line expected while parsing: a warning or debug text, or a pattern.
struct Expected
{
    QtMsgType type;
    QString text;
    // Set when the text is a regular expression. The tables use it for long datagrams ending in a
    // line feed, where matching the start is enough.
    bool pattern = false;
};

// Registers the messages for the next call only: each registration covers one message, and one
// that never comes fails the test. A second parse of the same datagram therefore needs a second
// call.
void expect(const QList<Expected>& messages)
{
    for (const Expected& m : messages) {
        if (m.pattern)
            QTest::ignoreMessage(m.type, QRegularExpression(m.text));
        else
            QTest::ignoreMessage(m.type, m.text.toUtf8().constData());
    }
}

}

// Lets the list be stored in a test data column and fetched from it again.
Q_DECLARE_METATYPE(QList<Expected>)

class TestLogModel : public QObject
{
    Q_OBJECT
private slots:
    void parsesDatagrams_data();
    void parsesDatagrams();
    void backgroundBySeverity_data();
    void backgroundBySeverity();
    void marksNotesAndHeaders();
    void appendsAndClearKeepTheModelSound();
};

void TestLogModel::parsesDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("app");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("msgId");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("facility");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<Expected>>("logged");

    const QString time("2012-01-01T10:00:00.000Z");
    // The priority holds two numbers, facility times 8 plus severity: 14 is 1 * 8 + 6, hence
    // facility 1 and severity 6. The closing line feed is not part of the message.
    QTest::newRow("nodes' layout")
        << QByteArray("<14> 1 2012-01-01T10:00:00.000Z box app 12 7 hello\n") << true << time
        << "box" << "app" << 12 << 7 << "hello" << 1 << 6 << QColor() << 20 << QList<Expected>();
    // 28 is 3 * 8 + 4, and severity 4 is the mildest that is still coloured. Blanks at the end of
    // the message are cut, while the two inside it stay.
    QTest::newRow("nodes' warning")
        << QByteArray("<28> 1 2012-01-01T10:00:00.000Z box Source 3 9 disk  full \n") << true
        << time << "box" << "Source" << 3 << 9 << "disk  full" << 3 << 4 << ORANGE << 20
        << QList<Expected>();
    // Two line feeds remain after the last is cut, which makes three lines of 20 pixels, so a
    // height of 60.
    QTest::newRow("two line feeds")
        << QByteArray("<31> 1 2012-01-01T10:00:00.000Z box app 12 8 one\ntwo\nthree\n") << true
        << time << "box" << "app" << 12 << 8 << "one\ntwo\nthree" << 3 << 7 << QColor() << 60
        << QList<Expected>();
    // The length of 29 is given because the datagram holds a zero byte, at which a plain C string
    // would end. The message stops there and "junk" is dropped.
    QTest::newRow("UTF-8 up to the first zero byte")
        << QByteArray("<14> 1 t h a 1 2 gr\xc3\xbc\xc3\x9f\0junk\n", 29) << true << "t" << "h"
        << "a" << 1 << 2 << QString::fromUtf8("gr\xc3\xbc\xc3\x9f") << 1 << 6 << QColor() << 20
        << QList<Expected>();
    // An unreadable priority between the brackets does not reject the datagram. It counts as 0,
    // and severity 0 colours the row.
    QTest::newRow("priority not a number")
        << QByteArray("<x> 1 t h a 1 2 m") << true << "t" << "h" << "a" << 1 << 2 << "m" << 0 << 0
        << ORANGE << 20 << QList<Expected>();
    // The priority is read before the version, so a rejected entry still has facility 1 and
    // severity 6 while the other fields keep their defaults. The height of a rejected datagram is
    // not compared.
    QTest::newRow("version 2")
        << QByteArray("<14> 2 2012-01-01T10:00:00.000Z box app 12 7 hello\n") << false
        << QString() << QString() << QString() << -1 << -1 << QString() << 1 << 6 << QColor()
        << 0
        << QList<Expected> { { QtWarningMsg, "bad syslog version: \"2\"" },
               { QtDebugMsg, "^\"<14> 2 2012-01-01T10:00:00.000Z box app 12 7 hello", true } };
    // A "-" is not accepted as a number. The fields before it are already filled in when the entry
    // is turned down, so time, host and app stay set.
    QTest::newRow("procid nil")
        << QByteArray("<14> 1 2012-01-01T10:00:00.000Z box app - 7 hello\n") << false << time
        << "box" << "app" << -1 << -1 << QString() << 1 << 6 << QColor() << 0
        << QList<Expected> { { QtWarningMsg,
               "^bad syslog header \"<14> 1 2012-01-01T10:00:00.000Z box app - 7 hello", true } };
    QTest::newRow("msgid nil")
        << QByteArray("<14> 1 t box app 12 - hello") << false << "t" << "box" << "app" << 12 << -1
        << QString() << 1 << 6 << QColor() << 0
        << QList<Expected> { { QtWarningMsg, "bad syslog header \"<14> 1 t box app 12 - hello\"" } };
    // The BSD layout takes 15 characters as the time, whatever they are, and skips the one after
    // them. Here that gives "1 2012-01-01T10", drops the colon and leaves the rest as the message.
    QTest::newRow("no blank after the priority: BSD layout")
        << QByteArray("<14>1 2012-01-01T10:00:00.000Z box app 12 7 hello\n") << true
        << "1 2012-01-01T10" << QString() << QString() << -1 << -1
        << "00:00.000Z box app 12 7 hello" << 1 << 6 << QColor() << 20 << QList<Expected>();
    // Host, app and pid are recognised by the brackets. The text after the colon is kept as it is,
    // with its leading blank.
    QTest::newRow("BSD with pid")
        << QByteArray("<13>Oct 11 22:14:15 box1 player[123]: started") << true << "Oct 11 22:14:15"
        << "box1" << "player" << 123 << -1 << " started" << 1 << 5 << QColor() << 20
        << QList<Expected>();
    // Without brackets nothing is split off: host and app stay empty and the whole rest is the
    // message.
    QTest::newRow("BSD without pid")
        << QByteArray("<13>Oct 11 22:14:15 box1 player: started") << true << "Oct 11 22:14:15"
        << QString() << QString() << -1 << -1 << "box1 player: started" << 1 << 5 << QColor()
        << 20 << QList<Expected>();
    // Empty brackets still mark host and app, and the pid becomes 0 rather than the -1 that stands
    // for no pid.
    QTest::newRow("BSD empty pid")
        << QByteArray("<11>Oct 11 22:14:15 box1 player[]: x\n") << true << "Oct 11 22:14:15"
        << "box1" << "player" << 0 << -1 << " x" << 1 << 3 << ORANGE << 20 << QList<Expected>();
    QTest::newRow("kernel")
        << QByteArray("<6>Oct 11 22:14:15 kernel: oops") << true << "Oct 11 22:14:15"
        << QString() << "kernel" << 0 << -1 << " oops" << 0 << 6 << QColor() << 20
        << QList<Expected>();
    // Fewer than 15 characters are taken as the time altogether, which leaves an empty message but
    // an accepted row.
    QTest::newRow("BSD short")
        << QByteArray("<6>Oct 11") << true << "Oct 11" << QString() << QString() << -1 << -1
        << QString() << 0 << 6 << QColor() << 20 << QList<Expected>();
    QTest::newRow("no blank at all")
        << QByteArray("<14>nothing") << false << QString() << QString() << QString() << -1 << -1
        << QString() << 0 << 0 << QColor() << 0
        << QList<Expected> { { QtWarningMsg, "nextWord: no word matched in \"<14>nothing\"" },
               { QtWarningMsg, "bad syslog priority: \"\"" } };
    QTest::newRow("no <")
        << QByteArray("14> 1 t h a 1 2 m") << false << QString() << QString() << QString() << -1
        << -1 << QString() << 0 << 0 << QColor() << 0
        << QList<Expected> { { QtWarningMsg, "bad syslog priority: \"14>\"" } };
    // The first word "<14" still yields the priority, so facility and severity are set before the
    // missing ">" rejects the datagram.
    QTest::newRow("no > at all")
        << QByteArray("<14 1 t") << false << QString() << QString() << QString() << -1 << -1
        << QString() << 1 << 6 << QColor() << 0
        << QList<Expected> { { QtWarningMsg, "parseRFC3164Bytes: couldn't find '>' \"<14 1 t\"" } };
}

// Every field of the entry, then the row the model shows for it.
void TestLogModel::parsesDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, accepted);
    QFETCH(QList<Expected>, logged);

    LogModel model;
    LogModel::Entry entry;
    expect(logged);
    QCOMPARE(model.fromSyslogBytes(datagram, entry), accepted);
    QTEST(entry.timestamp, "timestamp");
    QTEST(entry.host, "host");
    QTEST(entry.app, "app");
    QTEST(entry.pid, "pid");
    QTEST(entry.msgId, "msgId");
    QTEST(entry.message, "message");
    QTEST(entry.facility, "facility");
    QTEST(entry.severity, "severity");
    QCOMPARE(entry.multiLine, entry.message.contains('\n'));
    // Parsing sees only the bytes. The sender's address is added by addEntry, which is handed it
    // separately.
    QVERIFY(entry.address.isNull());

    // addEntry parses the datagram again and logs the same messages, and the first registrations
    // are used up.
    expect(logged);
    model.addEntry(datagram, SENDER);
    QCOMPARE(model.rowCount(), accepted ? 1 : 0);
    if (!accepted)
        return;
    QCOMPARE(model.data(model.index(0, 0)).toString(), entry.timestamp);
    QCOMPARE(model.data(model.index(0, 1)).toString(),
        entry.host.isEmpty() ? SENDER.toString() : SENDER.toString() + "/" + entry.host);
    QCOMPARE(model.data(model.index(0, 2)).toString(), entry.app);
    QCOMPARE(model.data(model.index(0, 3)).toString(), entry.message);
    for (int column = 0; column < 4; ++column) {
        // Tool tip and user role give the bare address in each column, without the stated host
        // name.
        QCOMPARE(model.data(model.index(0, column), Qt::ToolTipRole).toString(), SENDER.toString());
        QCOMPARE(model.data(model.index(0, column), Qt::UserRole).toString(), SENDER.toString());
        QTEST(background(model, 0), "background");
        if (column != 3)
            QVERIFY(!model.data(model.index(0, column), Qt::SizeHintRole).isValid());
    }
    QFETCH(int, height);
    QCOMPARE(model.data(model.index(0, 3), Qt::SizeHintRole).toSize(), QSize(1000, height));
    QVERIFY(!model.data(model.index(0, 3), Qt::DecorationRole).isValid());
    // Row 1 does not exist, so the index is invalid and data must answer with an empty variant.
    QVERIFY(!model.data(model.index(1, 3)).isValid());
}

void TestLogModel::backgroundBySeverity_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<QColor>("colour");
    for (int severity = 0; severity <= 4; ++severity)
        QTest::addRow("severity %d", severity) << severity << ORANGE;
    for (int severity = 5; severity <= 7; ++severity)
        QTest::addRow("severity %d", severity) << severity << QColor();
    QTest::newRow("note") << int(LogModel::NOTE_SEVERITY) << QColor(Qt::lightGray);
    QTest::newRow("mark") << int(LogModel::MARK_SEVERITY) << QColor(Qt::magenta);
    // -1 is neither the note nor the mark value, so it falls in with the coloured severities
    // instead of going without a background.
    QTest::newRow("other negative") << -1 << ORANGE;
}

void TestLogModel::backgroundBySeverity()
{
    QFETCH(int, severity);
    LogModel model;
    LogModel::Entry entry;
    entry.severity = severity;
    // appendEntry takes a finished entry, so severities can be tried that are not tied to a
    // datagram's priority.
    model.appendEntry(entry);
    QTEST(background(model, 0), "colour");
}

void TestLogModel::marksNotesAndHeaders()
{
    LogModel model;
    QCOMPARE(model.columnCount(), 4);
    const QStringList titles { "Time", "Host", "App", "Message" };
    for (int section = 0; section < 4; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), titles.at(section));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // The message column's title at its start (the column is wider than
    // the view); the others as the header places them.
    QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());

    model.addMark("--- mark ---");
    model.addNote("restarted the player\nin the den");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(background(model, 0), QColor(Qt::magenta));
    QCOMPARE(background(model, 1), QColor(Qt::lightGray));
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model.data(model.index(row, 0)).toString(), QString());
        QCOMPARE(model.data(model.index(row, 1)).toString(), QString());
        QCOMPARE(model.data(model.index(row, 2)).toString(), QString());
        // The address of a mark or note is an empty text, not a placeholder; the host filter's
        // empty value depends on this.
        QCOMPARE(model.data(model.index(row, 1), Qt::UserRole).toString(), QString());
        // A note is not parsed: its line feed does not make the row taller.
        QCOMPARE(model.data(model.index(row, 3), Qt::SizeHintRole).toSize(), QSize(1000, 20));
    }
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString("--- mark ---"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QString("restarted the player\nin the den"));
}

void TestLogModel::appendsAndClearKeepTheModelSound()
{
    LogModel model;
    // Checks the model's signals and indexes while the rows change, and reports an inconsistency
    // as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    for (int i = 0; i < 60; ++i)
        model.addEntry("<14> 1 t box app 1 " + QByteArray::number(i) + " line\n", SENDER);
    model.addMark("mark");
    QTest::ignoreMessage(QtWarningMsg, "bad syslog priority: \"junk\"");
    model.addEntry("junk here", SENDER);
    // 60 lines and the mark make 61. The rejected datagram adds no row and sends no rowsInserted,
    // so the last insertion is still the mark at row 60.
    QCOMPARE(model.rowCount(), 61);
    QCOMPARE(inserted.count(), 61);
    QCOMPARE(inserted.last().at(1).toInt(), 60);
    QCOMPARE(inserted.last().at(2).toInt(), 60);
    QCOMPARE(model.data(model.index(59, 3)).toString(), QString("line"));

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // Clearing is announced as one reset, and the next row starts again at 0.
    QCOMPARE(reset.count(), 1);
    model.addEntry("<13>Oct 11 22:14:15 box1 player[123]: again", SENDER);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(inserted.last().at(1).toInt(), 0);
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString(" again"));

    // Rows are never capped.
    LogModel large;
    for (int i = 0; i < 20000; ++i)
        large.addMark("m");
    QCOMPARE(large.rowCount(), 20000);
}

ORVANE_GUI_TEST_MAIN(TestLogModel)
#include "tst_logmodel.moc"
