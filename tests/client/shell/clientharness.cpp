// The client's start-up with pieces that print what was asked of them, one
// line each on standard output, for tst_clientstartup_netns:
//   window             the main window is being built
//   wizard             the first-run wizard ran (its answer: ORVANE_HARNESS_WIZARD, default 1)
//   title <text>       the main window's title changed
//   updater            the updater was armed
//   loop               the event loop runs; then these, and the loop quits:
//   style <which>      "Style" when the client's style draws underneath
//   sheet <n>          the length of the application style sheet
//   window-sheet <n>   the length of the main window's style sheet
//   report <json>      the status report
//   box <kind> <title> a message box was shown (it is not waited on)
//   threads <n>        after the start-up returned: the threads still running
//   thread-names <a,b> their names
// The loop quits at once, or, with ORVANE_HARNESS_NODES=<n>, once n nodes
// are connected and, with ORVANE_HARNESS_NETWORK=<id>, once the replica is
// open and holds that network's id.

#include "ClientDb.h"
#include "ClientMain.h"
#include "DCMainWindow.h"
#include "Node.h"
#include "NodeFactory.h"
#include "ShellPieces.h"
#include "StatusReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Whether the run has come as far as the environment asks.
bool farEnough()
{
    const int nodes = qEnvironmentVariableIntValue("ORVANE_HARNESS_NODES");
    int connected = 0;
    for (const QUuid& id : NodeFactory::instance()->getAllNodeIds()) {
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
        if (node && node->isConnected())
            ++connected;
    }
    if (connected < nodes)
        return false;
    const QString network = qEnvironmentVariable("ORVANE_HARNESS_NETWORK");
    if (network.isEmpty())
        return true;
    ClientDb* db = ClientDb::instance();
    return db && db->inited() && QUuid(db->networkId()) == QUuid(network);
}

// Quits the loop once the run is far enough.
void quitWhenFarEnough()
{
    if (farEnough()) {
        QCoreApplication::quit();
        return;
    }
    QTimer::singleShot(50, &quitWhenFarEnough);
}

class RecordingPieces : public ShellPieces
{
public:
    int runFirstRun(Discovery*, DCController*) override
    {
        say(QStringLiteral("wizard"));
        QObject::connect(DCMainWindow::instance(), &QWidget::windowTitleChanged,
            [](const QString& title) { say(QStringLiteral("title ") + title); });
        return qEnvironmentVariable("ORVANE_HARNESS_WIZARD", QStringLiteral("1")).toInt();
    }

    void initUpdater() override
    {
        say(QStringLiteral("updater"));
        QTimer::singleShot(0, [] {
            say(QStringLiteral("loop"));
            // The style sheet wraps the application's style; what it draws
            // with underneath shows in the icons it hands out.
            const QImage icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage();
            const bool ours = icon.convertToFormat(QImage::Format_ARGB32)
                == QImage(QStringLiteral(":/icons/message-warning")).convertToFormat(QImage::Format_ARGB32);
            say(QStringLiteral("style ") + (ours ? QStringLiteral("Style") : QStringLiteral("other")));
            say(QStringLiteral("sheet %1").arg(qApp->styleSheet().size()));
            say(QStringLiteral("window-sheet %1").arg(DCMainWindow::instance()->styleSheet().size()));
            say(QStringLiteral("report ") + QString::fromUtf8(StatusReport::generateReport()).simplified());
            quitWhenFarEnough();
        });
    }

    bool startLocalSource() override { return false; }
    bool stopLocalSource() override { return false; }

    void information(QWidget*, const QString& title, const QString&) override
    {
        say(QStringLiteral("box information ") + title);
    }
    void warning(QWidget*, const QString& title, const QString&) override
    {
        say(QStringLiteral("box warning ") + title);
    }
    void critical(QWidget*, const QString& title, const QString&, const QString&) override
    {
        say(QStringLiteral("box critical ") + title);
    }

    ScreenProvider* screens() override
    {
        say(QStringLiteral("window"));
        return nullptr;
    }
};

}

int main(int argc, char** argv)
{
    RecordingPieces pieces;
    const int result = clientMain(argc, argv, pieces);
    // A thread that Qt has joined may still be listed for a moment while
    // the system ends it: the names are read until only the main thread and
    // Qt's own D-Bus thread (which ends with Qt's globals, after main) are
    // left, or for ten seconds.
    QStringList names;
    for (int round = 0; round < 1000; ++round) {
        names.clear();
        for (const QFileInfo& task :
            QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(task.filePath() + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                names << QString::fromUtf8(comm.readAll().trimmed());
        }
        if (names.size() - names.count(QStringLiteral("QDBusConnection")) <= 1)
            break;
        QThread::msleep(10);
    }
    say(QStringLiteral("threads %1").arg(names.size()));
    say(QStringLiteral("thread-names ") + names.join(QLatin1Char(',')));
    return result;
}
