/*
 * Takes one Tracer through its life: start phase, incoming datagrams, marks, clearing and
 * searching, a new day, a status request and at last a start that fails. The functions run in the
 * order declared and share m_tracer, which startPhase creates; those that need it skip if it is
 * missing, and bindFailure drops it to make its own. Rows and log file are checked side by side,
 * since filters and the clear button change the rows but must leave the file alone. A Python
 * script both sends the numbered lines and checks the file for them.
 */
#include "TestMain.h"
#include "TestNetwork.h"
#include "BroadcastHearer.h"

#include "Broadcast.h"
#include "LogFilterProxyModel.h"
#include "LogFinder.h"
#include "LogView.h"
#include "Settings.h"
#include "StatusReportViewer.h"
#include "Tracer.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QToolButton>
#include <QUdpSocket>

#include <functional>
#include <memory>

using OrvaneTest::BroadcastHearer;
using OrvaneTest::TestNetwork;

namespace {

// Calls answer on the next modal dialog once it shows.
void answerNextDialog(const std::function<void(QWidget*)>& answer)
{
    // Has to be called before the dialog opens: a modal dialog holds its caller in an event loop
    // of its own, in which this timer goes on firing. The timer has no parent and removes itself
    // after the first dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before the answer is given, so the same dialog cannot be answered twice
            // should the event loop run meanwhile.
            poll->stop();
            // Not deleted at once, as this lambda is being called by the timer itself.
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start(20);
}

// An unreadable file reads as empty.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// Runs on h1 of a one-host test network: the tracer broadcasts.
class TestTracer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startPhase();
    void loggerDatagrams_data();
    void loggerDatagrams();
    void busyLog();
    void marks();
    void clearResetAndFind();
    void newDayNewFile();
    void reportAsksTwice();
    void bindFailure();
    void cleanupTestCase();

private:
    // Sends the sender script's datagrams and checks the file holds them
    // exactly from offset on.
    void sendAndCheck(int first, int count, qint64 offset);
    QString dayFile(int daysAhead) const;
    // The rows shown, and all rows behind the filters.
    QAbstractItemModel* rows() const { return m_tracer->findChild<LogView*>("logView")->model(); }
    // The view's model is a filter; its source also has the rows that are hidden.
    QAbstractItemModel* allRows() const
    {
        return qobject_cast<QSortFilterProxyModel*>(rows())->sourceModel();
    }
    // Column 3 is the message. This is the last row shown, so a filter can change which one it is.
    QString lastMessage() const { return rows()->index(rows()->rowCount() - 1, 3).data().toString(); }
    template <typename T>
    T* widget(const char* name) const { return m_tracer->findChild<T*>(name); }

    TestNetwork m_net;
    QTemporaryDir m_dir;
    std::unique_ptr<Tracer> m_tracer;
    // The clock given to the tracer reads this at each call, so raising it moves the tracer to a
    // later day.
    int m_daysAhead = 0;
};

void TestTracer::initTestCase()
{
    if (!m_net.isValid())
        QSKIP("runs on the test network only (tests/network/testnet.py run)");
    // Set before the first Tracer is made, so no run reads or changes a user's settings.
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    qRegisterMetaType<QHostAddress>();
}

// One file a day on the desktop: 14 December 2026 gives Orvane_14_12_26.log.
QString TestTracer::dayFile(int daysAhead) const
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Orvane_"
        + QDate::currentDate().addDays(daysAhead).toString("dd_MM_yy") + ".log";
}

void TestTracer::sendAndCheck(int first, int count, qint64 offset)
{
    // Counted behind the filters, so this works as well while they hide everything.
    const int before = allRows()->rowCount();
    const OrvaneTest::ProcessResult sent = OrvaneTest::runPython("tracer/log_sender.py",
        { "send", "127.0.0.1", QString::number(m_tracer->logPort()), QString::number(first),
            QString::number(count) });
    // The script sends two datagrams besides the numbered lines, the raw bytes and the one that is
    // no syslog. A count of 3 thus means 5 datagrams and 4 new rows.
    QCOMPARE(sent.out.trimmed(), QByteArray("sent ") + QByteArray::number(count + 2));
    // Every node line and the raw bytes are rows; the line that is no
    // syslog is not.
    QTRY_COMPARE(allRows()->rowCount(), before + count + 1);
    // Compares the file from offset on, so the caller takes its size before sending.
    const OrvaneTest::ProcessResult check = OrvaneTest::runPython("tracer/log_sender.py",
        { "check", m_tracer->logFilePath(), QString::number(offset), QString::number(first),
            QString::number(count), "127.0.0.1" });
    QVERIFY2(check.exitCode == 0, check.out.constData());
}

void TestTracer::startPhase()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The folder must be missing at first, or the test could not tell that the tracer makes it.
    QVERIFY(!QDir(desktop).exists());
    // Listens before the tracer exists, so its first query cannot be missed.
    BroadcastHearer hearer;
    QVERIFY(hearer.isBound());

    m_tracer.reset(new Tracer);
    // Set before init(), so that the first log file is already named by this clock.
    m_tracer->setClock([this] { return QDateTime::currentDateTime().addDays(m_daysAhead); });
    QVERIFY(m_tracer->init());
    // The port is bound once init() returns, long before the window shows; senders can use it from
    // then on.
    const quint16 port = m_tracer->logPort();
    QVERIFY(port != 0);
    QVERIFY(!m_tracer->isVisible());
    QSplashScreen* splash = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        splash = splash ? splash : qobject_cast<QSplashScreen*>(top);
    QVERIFY(splash && splash->isVisible());
    QVERIFY(!splash->pixmap().isNull());

    // During the start phase: it asks, but neither answers a query nor
    // reads the log socket.
    // The endpoint asks twice.
    const QString ownAddress = m_net.address(m_net.localHost(), 0);
    QTRY_COMPARE(hearer.count("query", ownAddress), 2);
    // This query is heard by its own sender as well: 2 from the tracer and this one make 3.
    hearer.send({ { "action", "query" } });
    QTRY_COMPARE(hearer.count("query"), 3);
    // Nobody reads the log socket yet, so these datagrams wait in its buffer until the start phase
    // is over.
    const OrvaneTest::ProcessResult sent = OrvaneTest::runPython("tracer/log_sender.py",
        { "send", "127.0.0.1", QString::number(port), "1", "3" });
    QCOMPARE(sent.exitCode, 0);

    QTRY_VERIFY_WITH_TIMEOUT(m_tracer->isVisible(), 15000);
    const qint64 shownAt = hearer.elapsed();
    // The window must not come early: at least 4.5 seconds by the hearer's clock, and the same
    // goes for the first announcement below.
    QVERIFY2(shownAt >= 4500, qPrintable(QString::number(shownAt)));
    QTRY_VERIFY(!hearer.announcements(port).isEmpty());
    const int first = hearer.announcements(port).first();
    QVERIFY2(hearer.times.at(first) >= 4500, qPrintable(QString::number(hearer.times.at(first))));
    QVERIFY(!splash->isVisible());
    QCOMPARE(m_tracer->windowTitle(), QString("Form"));

    // Started, it answers a query with its announcement.
    const int announced = hearer.announcements(port).size();
    // The same query as in the start phase, which went without an announcement then.
    hearer.send({ { "action", "query" } });
    QTRY_VERIFY(hearer.announcements(port).size() > announced);

    // The datagrams of the start phase, then the mark and the note.
    QTRY_COMPARE(rows()->rowCount(), 6);
    QCOMPARE(rows()->index(0, 3).data().toString(), QString("line number 1"));
    QCOMPARE(rows()->index(0, 1).data().toString(), QString("127.0.0.1/node-host"));
    // Rows 0 to 3 are the three numbered lines and the raw bytes, so the mark is row 4 and the
    // note with the port row 5, six in all.
    QCOMPARE(rows()->index(4, 3).data().toString(), QString("Tracer Starting"));
    QCOMPARE(lastMessage(), QString("on port:%1").arg(port));

    // The missing desktop folder was made; the file holds the datagrams,
    // the one that is no syslog too, and neither the mark nor the note.
    QCOMPARE(m_tracer->logFilePath(), dayFile(0));
    // Checked from offset 0, so the file begins with the datagrams of the start phase.
    const OrvaneTest::ProcessResult check = OrvaneTest::runPython(
        "tracer/log_sender.py", { "check", dayFile(0), "0", "1", "3", "127.0.0.1" });
    QVERIFY2(check.exitCode == 0, check.out.constData());
}

void TestTracer::loggerDatagrams_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("RFC 3164") << QStringList { "--rfc3164", "--id=77", "-t", "player", "one line" }
                              << " one line";
    QTest::newRow("multi-line") << QStringList { "--rfc3164", "--id=78", "-t", "player", "first\nsecond" }
                                << " first\nsecond";
    // The empty message stands for a check of the end only, since in this layout part of the
    // header stays in the message.
    QTest::newRow("default") << QStringList { "-t", "player", "default form" } << QString();
}

void TestTracer::loggerDatagrams()
{
    if (!m_tracer || !OrvaneTest::havePrograms({ "logger" }))
        QSKIP("needs the started tracer and logger (util-linux)");
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // The file already holds earlier lines; from this size on, it is what this case adds.
    const qint64 offset = QFileInfo(m_tracer->logFilePath()).size();
    const int before = rows()->rowCount();
    const OrvaneTest::ProcessResult result = OrvaneTest::run("logger",
        QStringList { "--udp", "--server", "127.0.0.1", "--port",
            QString::number(m_tracer->logPort()) }
            + arguments);
    QCOMPARE(result.exitCode, 0);
    QTRY_COMPARE(rows()->rowCount(), before + 1);
    if (!message.isEmpty())
        QCOMPARE(lastMessage(), message);
    else
        QVERIFY2(lastMessage().endsWith("default form"), qPrintable(lastMessage()));
    // The user role gives the bare address, while the text shown may have the host after it.
    QCOMPARE(rows()->index(before, 1).data(Qt::UserRole).toString(), QString("127.0.0.1"));
    // Read as soon as the row is there, so the line has to be in the file by then.
    const QByteArray added = fileContent(m_tracer->logFilePath()).mid(int(offset));
    QVERIFY2(added.startsWith("127.0.0.1/<13>"), added.constData());
    QVERIFY2(added.contains(arguments.last().toUtf8()), added.constData());
}

// The bursts start at 1000, 6000 and 11000 with 3000 lines each, so no number comes twice and a
// line of one burst cannot pass for one of another.
void TestTracer::busyLog()
{
    if (!m_tracer)
        QSKIP("needs the started tracer");
    // Bursts far beyond what one pass of the window takes: each one whole,
    // in the rows and byte for byte in the file, after the one before it
    // was taken (a socket left unread after a pass that found nothing
    // would drop every later burst).
    for (int burst = 0; burst < 3; ++burst)
        sendAndCheck(1000 + burst * 5000, 3000, QFileInfo(m_tracer->logFilePath()).size());
}

void TestTracer::marks()
{
    if (!m_tracer)
        QSKIP("needs the started tracer");
    const QString path = m_tracer->logFilePath();
    qint64 offset = QFileInfo(path).size();
    // Prepared before the click, which returns only when the dialog has been closed. The checks
    // after the click therefore need no waiting.
    answerNextDialog([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input);
        QCOMPARE(input->windowTitle(), QString("Enter mark label"));
        QCOMPARE(input->labelText(), QString("Enter a label for this marker:"));
        QCOMPARE(input->textValue(), QString());
        input->setTextValue("before restart");
        input->accept();
    });
    widget<QPushButton>("markButton")->click();
    QCOMPARE(lastMessage(), QString("before restart"));
    QByteArray added = fileContent(path).mid(int(offset));
    QVERIFY2(added.endsWith(": MARK:before restart\n"), added.constData());
    // One line feed in all, so the mark is a single line.
    QCOMPARE(added.count('\n'), 1);
    // What stands before the mark must read back as a date in the same text format.
    const QString stamp = QString::fromUtf8(added.left(added.indexOf(": MARK:")));
    QVERIFY2(QDateTime::fromString(stamp, Qt::TextDate).isValid(), qPrintable(stamp));

    // A cancelled dialog still marks, with an empty label; the mark is a
    // line of its own, and the next datagram's line starts after it.
    offset = QFileInfo(path).size();
    answerNextDialog([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    widget<QPushButton>("markButton")->click();
    QCOMPARE(lastMessage(), QString());
    added = fileContent(path).mid(int(offset));
    QVERIFY2(added.endsWith(": MARK:\n"), added.constData());
    QCOMPARE(added.count('\n'), 1);
    // Starts right behind the mark just written, so any stray byte between the two would show.
    sendAndCheck(10, 1, offset + added.size());
}

void TestTracer::clearResetAndFind()
{
    if (!m_tracer)
        QSKIP("needs the started tracer");
    auto* proxy = qobject_cast<LogFilterProxyModel*>(rows());
    QVERIFY(proxy);
    // Clearing writes nothing, so this size is still the right offset for the datagrams sent
    // further down.
    const qint64 size = QFileInfo(m_tracer->logFilePath()).size();
    widget<QPushButton>("clearButton")->click();
    QCOMPARE(proxy->sourceModel()->rowCount(), 0);
    QCOMPARE(QFileInfo(m_tracer->logFilePath()).size(), size);

    // Filters on host, process and message that together hide every row to come.
    proxy->setFilteredHosts({ "127.0.0.1" });
    proxy->setFilteredProcesses({ "Source" });
    proxy->setFilteredMessages({ "line" });
    sendAndCheck(20, 2, size);
    // Two numbered lines and the raw bytes: the model has all three while the view shows none.
    QCOMPARE(allRows()->rowCount(), 3);
    QCOMPARE(proxy->rowCount(), 0);
    // Empties all three filters at once, and the hidden rows come back without being sent again.
    widget<QPushButton>("pushButton")->click();
    QCOMPARE(proxy->rowCount(), 3);
    QVERIFY(proxy->filteredHosts().isEmpty() && proxy->filteredProcesses().isEmpty()
        && proxy->filteredMessages().isEmpty());

    // The find buttons stop following the output and select the next or
    // previous row holding the search text, going round; nothing found
    // leaves the selection as it was.
    auto* follow = widget<QCheckBox>("scrollsOnOutput");
    auto* view = widget<LogView>("logView");
    // In capitals on purpose, as the rows say "line number": the search ignores case.
    widget<QLineEdit>("searchInput")->setText("LINE NUMBER");
    // Rows 0 and 1 hold the text and row 2 does not. Forward it goes 0, 1 and round to 0, then
    // backward round to 1 and on to 0.
    const struct
    {
        const char* button;
        int row;
    } presses[] = { { "toolButton", 0 }, { "toolButton", 1 }, { "toolButton", 0 },
                    { "findPrevious", 1 }, { "findPrevious", 0 } };
    for (const auto& press : presses) {
        // Switched on again before each press, so that each press has to switch it off itself.
        follow->setChecked(true);
        widget<QToolButton>(press.button)->click();
        QVERIFY(!follow->isChecked());
        // Searching selects and hides nothing.
        QCOMPARE(proxy->rowCount(), 3);
        QCOMPARE(view->currentIndex().row(), press.row);
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    }
    widget<QLineEdit>("searchInput")->setText("nowhere");
    widget<QToolButton>("toolButton")->click();
    // Still the row of the last press above.
    QCOMPARE(view->currentIndex().row(), 0);
    // The field turns red: most of it is drawn in that colour.
    const QImage field = widget<QLineEdit>("searchInput")->grab().toImage();
    QHash<QRgb, int> colours;
    for (int y = 0; y < field.height(); ++y) {
        for (int x = 0; x < field.width(); ++x)
            ++colours[field.pixel(x, y)];
    }
    // More than half must have the colour: in a field of 200 by 20 that is over 2000 of the 4000
    // pixels. The rest is left to frame and text.
    QVERIFY2(colours.value(LogFinder::noMatchColour().rgb()) * 2 > field.width() * field.height(),
        qPrintable(QString("%1 of %2 pixels").arg(colours.value(LogFinder::noMatchColour().rgb()))
                       .arg(field.width() * field.height())));
    // Leaves the window as the later cases expect it, with no search text and following its
    // output.
    widget<QLineEdit>("searchInput")->clear();
    follow->setChecked(true);
}

void TestTracer::newDayNewFile()
{
    if (!m_tracer)
        QSKIP("needs the started tracer");
    const QString today = m_tracer->logFilePath();
    const QByteArray kept = fileContent(today);
    // Moves the clock on by a day and then asks for the check directly, instead of waiting for it
    // to come round.
    m_daysAhead = 1;
    m_tracer->onCheckLogFile();
    QCOMPARE(m_tracer->logFilePath(), dayFile(1));
    // The new file starts empty, so the check begins at offset 0.
    sendAndCheck(30, 2, 0);
    // Lines that come after the change must not reach the old file.
    QCOMPARE(fileContent(today), kept);
}

void TestTracer::reportAsksTwice()
{
    if (!m_tracer)
        QSKIP("needs the started tracer");
    // A new hearer, so it counts none of the earlier traffic; made before the click, as it must
    // hear both requests.
    BroadcastHearer hearer;
    QTest::ignoreMessage(QtDebugMsg, "on report");
    widget<QPushButton>("pushButton_2")->click();
    StatusReportViewer* viewer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        viewer = viewer ? viewer : qobject_cast<StatusReportViewer*>(top);
    QVERIFY(viewer && viewer->isVisible());
    // A single press sends the request twice.
    QTRY_COMPARE(hearer.count("status"), 2);
    viewer->close();
}

void TestTracer::bindFailure()
{
    // Lets go of the shared tracer before the port range is narrowed.
    m_tracer.reset();
    // One ephemeral port in this namespace, held by another socket.
    const QString rangeFile("/proc/sys/net/ipv4/ip_local_port_range");
    const QByteArray saved = fileContent(rangeFile);
    QUdpSocket holder;
    // Takes any free port on all addresses. With the range cut down to just this port, a bind that
    // leaves the choice to the system finds none.
    QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    const QByteArray only = QByteArray::number(holder.localPort());
    {
        // The block closes the file at its end, so the buffered text is written out before the
        // tracer tries to bind.
        QFile range(rangeFile);
        if (!range.open(QIODevice::WriteOnly) || range.write(only + ' ' + only + '\n') < 0)
            QSKIP("cannot narrow the port range of this namespace");
    }
    QString title;
    QString text;
    // The box holds up init() until it is closed, so its texts are copied here and compared later.
    answerNextDialog([&](QWidget* box) {
        title = box->windowTitle();
        text = qobject_cast<QMessageBox*>(box)->text();
        box->close();
    });
    QTest::ignoreMessage(QtWarningMsg, "bind failed");
    Tracer tracer;
    // The result is only kept for now: a failed check returns at once and would leave the range
    // narrowed, so the saved one is written back first.
    const bool started = tracer.init();
    QFile range(rangeFile);
    QVERIFY(range.open(QIODevice::WriteOnly) && range.write(saved) > 0);
    range.close();
    QVERIFY(!started);
    QCOMPARE(title, QString("Network failure"));
    // The text goes on in brackets with a part that is not fixed, so only its start is compared.
    QVERIFY2(text.startsWith("Failed to bind network port, logging won't work ("), qPrintable(text));
    QVERIFY(!tracer.isVisible());
}

// Does nothing once bindFailure has run; if only some functions are run, the shared tracer ends
// here.
void TestTracer::cleanupTestCase()
{
    m_tracer.reset();
}

ORVANE_GUI_TEST_MAIN(TestTracer)
#include "tst_tracer.moc"
