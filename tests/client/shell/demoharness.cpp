// The client's start-up and main window, driven as a user would play an
// album, for tst_demo_netns: once the master's replica shows the albums
// and ORVANE_HARNESS_ROOMS rooms (default 2) are known, every room is
// selected at once (as the Rooms menu's "all" entry does), the first album
// of the album page is played through the library controller's own album
// page (its play control), and the program quits when the room reports
// playing. Lines on standard output:
//   albums <n>             the album page holds n albums
//   rooms <name>, ...      the rooms selected
//   play <album id>
//   playing                the room reports playing
// A run that does not get there within ORVANE_HARNESS_SECONDS (default
// 120) says "timeout <what it waited for>" and exits with 1.

#include "AlbumsController.h"
#include "ClientMain.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "Discovery.h"
#include "ItemRoles.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Room.h"
#include "ShellPieces.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

void demoHarnessSay(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class DemoHarnessPieces : public ShellPieces
{
public:
    bool haveFirstRun() override { return true; }
    bool startLocalSource() override { return false; }
    bool stopLocalSource() override { return false; }
    bool isLocalSourceRunning() override { return false; }
    void information(QWidget*, const QString& title, const QString&) override
    {
        demoHarnessSay(QStringLiteral("box information ") + title);
    }
    void warning(QWidget*, const QString& title, const QString&) override
    {
        demoHarnessSay(QStringLiteral("box warning ") + title);
    }
    void critical(QWidget*, const QString& title, const QString&, const QString&) override
    {
        demoHarnessSay(QStringLiteral("box critical ") + title);
    }

    void initUpdater() override
    {
        m_clock.start();
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            if (step())
                timer->stop();
        });
        timer->start(200);
    }

private:
    // One look at the window; true once nothing is left to do.
    bool step()
    {
        const int limit = qEnvironmentVariable("ORVANE_HARNESS_SECONDS", QStringLiteral("120")).toInt();
        if (m_clock.elapsed() > limit * 1000LL) {
            demoHarnessSay(QStringLiteral("timeout ") + m_waiting);
            QCoreApplication::exit(1);
            return true;
        }
        if (m_played)
            return false;
        DCMainWindow* window = DCMainWindow::existingInstance();
        DCController* controller = window ? window->controller() : nullptr;
        if (!controller || !controller->haveValidDb()) {
            m_waiting = QStringLiteral("replica");
            return false;
        }
        auto* albums = qobject_cast<AlbumsController*>(controller->currentViewController());
        QAbstractItemModel* model = albums ? albums->model() : nullptr;
        if (!model || model->rowCount() == 0) {
            m_waiting = QStringLiteral("albums");
            return false;
        }
        const int rooms = qEnvironmentVariable("ORVANE_HARNESS_ROOMS", QStringLiteral("2")).toInt();
        QList<QSharedPointer<Node>> nodes;
        QStringList names;
        for (const QUuid& id : window->discovery()->rooms()) {
            if (const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id)) {
                nodes << node;
                names << node->name();
            }
        }
        if (nodes.size() < rooms) {
            m_waiting = QStringLiteral("rooms");
            return false;
        }
        demoHarnessSay(QStringLiteral("albums %1").arg(model->rowCount()));
        names.sort();
        demoHarnessSay(QStringLiteral("rooms ") + names.join(QStringLiteral(", ")));
        Room* room = controller->room();
        room->setNodes(nodes);
        QObject::connect(room, &Room::playing, [] {
            demoHarnessSay(QStringLiteral("playing"));
            QCoreApplication::quit();
        });
        const QModelIndex first = model->index(0, 0);
        demoHarnessSay(QStringLiteral("play %1").arg(first.data(ItemRoles::IdRole).toInt()));
        albums->onPlay(first);
        m_played = true;
        m_waiting = QStringLiteral("playing");
        return false;
    }

    QElapsedTimer m_clock;
    QString m_waiting = QStringLiteral("window");
    bool m_played = false;
};

}

int main(int argc, char** argv)
{
    DemoHarnessPieces pieces;
    return clientMain(argc, argv, pieces);
}
