// The client's start-up and main window, driven as a user plays an album,
// for tst_demo_netns: once the master's replica shows the albums and
// ORVANE_HARNESS_ROOMS rooms (default 2) are known, every room is selected
// at once (as the Rooms menu's "all" entry does in party mode); then, with
// the mouse on the window, the pointer goes over the first cover of the
// album grid, a click on its play icon opens the queue pop-up, and a click
// on its "Play Now" button plays the album. Once the room reports playing,
// the volume slider goes to 91; once the room reports that volume, a click
// on the loudspeaker mutes; the program quits once the room's report (its
// first player's) holds the mute too. Lines on standard output:
//   albums <n>             the album page holds n albums
//   rooms <name>, ...      the rooms selected
//   shows <title>          a cover in view with its title drawn (one line
//                          per cover, in the grid's order)
//   hover <title>          the pointer is over the first cover, its play
//                          icon shows
//   popup <title>          the queue pop-up opened, titled so
//   click Play Now
//   play <album id>        the album of the cover clicked
//   playing                the room reports playing
//   set volume 91          the slider moved as a drag moves it
//   strip volume <percent> the slider once the room reports the volume
//   click mute             the loudspeaker clicked
//   strip volume <percent> muted <true|false>
//                          the strip once the room reports the mute
//   report <room> volume <v> muted <true|false>
//                          each player's own "playbackInfo" then
// A run that does not get there within ORVANE_HARNESS_SECONDS (default
// 120) says "timeout <what it waited for>" and exits with 1.

#include "AlbumsController.h"
#include "ClientMain.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "Discovery.h"
#include "GridView.h"
#include "GridViewItem.h"
#include "ItemRoles.h"
#include "Node.h"
#include "NodeFactory.h"
#include "QueuePopUp.h"
#include "Room.h"
#include "ShellPieces.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void demoHarnessSay(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The dark pixels (text) of image within rect.
int demoHarnessInk(const QImage& image, const QRect& rect)
{
    int ink = 0;
    const QRect within = rect & image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ++ink;
        }
    }
    return ink;
}

// Where a cover's artwork centre (its play icon) is, in the viewport.
QPoint demoHarnessCentre(const GridView* grid, const GridViewItem* cover)
{
    return grid->mapFromScene(cover->mapToScene(QPointF(0, 0)));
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
    enum class Stage { Rooms, Covers, Hover, PopUp, Playing, Volume, Mute, Muted };

    // The volume the slider is moved to, in percent.
    static constexpr int VOLUME = 91;

    // One look at the window; true once nothing is left to do.
    bool step()
    {
        const int limit = qEnvironmentVariable("ORVANE_HARNESS_SECONDS", QStringLiteral("120")).toInt();
        if (m_clock.elapsed() > limit * 1000LL) {
            demoHarnessSay(QStringLiteral("timeout ") + m_waiting);
            QCoreApplication::exit(1);
            return true;
        }
        DCMainWindow* window = DCMainWindow::existingInstance();
        DCController* controller = window ? window->controller() : nullptr;
        if (!controller || !controller->haveValidDb()) {
            m_waiting = QStringLiteral("replica");
            return false;
        }
        switch (m_stage) {
        case Stage::Rooms:
            if (selectRooms(window, controller))
                m_stage = Stage::Covers;
            return false;
        case Stage::Covers:
            if (reportCovers(controller))
                m_stage = Stage::Hover;
            return false;
        case Stage::Hover:
            if (pointAtFirstCover(controller))
                m_stage = Stage::PopUp;
            return false;
        case Stage::PopUp:
            if (clickPlayNow())
                m_stage = Stage::Playing;
            return false;
        case Stage::Playing:
            if (m_playing)
                m_stage = Stage::Volume;
            return false;
        case Stage::Volume:
            if (turnVolume(window))
                m_stage = Stage::Mute;
            return false;
        case Stage::Mute:
            if (clickMute(window, controller))
                m_stage = Stage::Muted;
            return false;
        case Stage::Muted:
            return muteReported(window, controller);
        }
        return false;
    }

    // Waits for the albums and the rooms; selects every room.
    bool selectRooms(DCMainWindow* window, DCController* controller)
    {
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
        m_nodes = nodes;
        QObject::connect(room, &Room::playing, [this] {
            if (m_playing)
                return;
            m_playing = true;
            demoHarnessSay(QStringLiteral("playing"));
        });
        return true;
    }

    // The covers in view, once each of them has its text drawn: what the
    // grid paints in its viewport, each cover's text area holding ink.
    bool reportCovers(DCController* controller)
    {
        m_waiting = QStringLiteral("covers");
        GridView* grid = controller->gridView();
        if (!grid || !grid->isVisible() || !grid->window()->isVisible())
            return false;
        const QImage shown = grid->viewport()->grab().toImage();
        QStringList titles;
        for (GridViewItem* cover : grid->items()) {
            if (!cover->isVisible())
                continue;
            const QRect text = grid->mapFromScene(
                cover->mapToScene(QRectF(-80, 80, 160, 40))).boundingRect();
            if (!grid->viewport()->rect().contains(text))
                continue;
            // Text on its white ground: a line of it is well over 50 pixels.
            if (demoHarnessInk(shown, text) < 50)
                return false;
            titles << cover->modelIndex().data(ItemRoles::FirstLineRole).toString();
        }
        if (titles.isEmpty())
            return false;
        for (const QString& title : titles)
            demoHarnessSay(QStringLiteral("shows ") + title);
        return true;
    }

    // Moves the pointer over the first cover's artwork, then presses and
    // releases on its play icon once the icon shows.
    bool pointAtFirstCover(DCController* controller)
    {
        m_waiting = QStringLiteral("hover");
        GridView* grid = controller->gridView();
        GridViewItem* cover = grid ? grid->cover(0) : nullptr;
        if (!cover)
            return false;
        const QPoint centre = demoHarnessCentre(grid, cover);
        if (!cover->isHovered()) {
            // Off the icon first, then onto it, as a pointer comes in.
            QTest::mouseMove(grid->viewport(), centre + QPoint(-60, -60));
            QTest::mouseMove(grid->viewport(), centre);
            return false;
        }
        m_title = cover->modelIndex().data(ItemRoles::FirstLineRole).toString();
        m_albumId = cover->modelIndex().data(ItemRoles::IdRole).toInt();
        demoHarnessSay(QStringLiteral("hover ") + m_title);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        return true;
    }

    // Clicks "Play Now" in the queue pop-up once it shows.
    bool clickPlayNow()
    {
        m_waiting = QStringLiteral("popup");
        QueuePopUp* popUp = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QueuePopUp*>(top); candidate && candidate->isVisible())
                popUp = candidate;
        }
        if (!popUp)
            return false;
        QPushButton* playNow = nullptr;
        for (QPushButton* button : popUp->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Play Now") && button->isVisible())
                playNow = button;
        }
        if (!playNow)
            return false;
        demoHarnessSay(QStringLiteral("popup ") + popUp->findChild<QLabel*>(QStringLiteral("queueObjectName"))->text());
        demoHarnessSay(QStringLiteral("click Play Now"));
        demoHarnessSay(QStringLiteral("play %1").arg(m_albumId));
        QTest::mouseClick(playNow, Qt::LeftButton);
        m_waiting = QStringLiteral("playing");
        return true;
    }

    QSlider* volumeSlider(DCMainWindow* window) const
    {
        return window->findChild<QSlider*>(QStringLiteral("volumeSlider"));
    }
    QPushButton* muteButton(DCMainWindow* window) const
    {
        return window->findChild<QPushButton*>(QStringLiteral("mute"));
    }

    // Moves the transport strip's volume slider to VOLUME (its value
    // changes as under a drag).
    bool turnVolume(DCMainWindow* window)
    {
        m_waiting = QStringLiteral("volume slider");
        QSlider* slider = volumeSlider(window);
        if (!slider || !slider->isEnabled() || !slider->isVisible())
            return false;
        slider->setValue(VOLUME);
        demoHarnessSay(QStringLiteral("set volume %1").arg(VOLUME));
        m_waiting = QStringLiteral("volume reported");
        return true;
    }

    // Once the room reports the volume (and the slider still shows it),
    // clicks the loudspeaker to mute. A volume sent unmutes, as on a player:
    // the click comes after the volume is reported, as a user's would.
    bool clickMute(DCMainWindow* window, DCController* controller)
    {
        if (controller->room()->volumePercent() != VOLUME)
            return false;
        demoHarnessSay(QStringLiteral("strip volume %1").arg(volumeSlider(window)->value()));
        QPushButton* mute = muteButton(window);
        if (!mute || !mute->isEnabled() || !mute->isVisible())
            return false;
        QTest::mouseClick(mute, Qt::LeftButton);
        demoHarnessSay(QStringLiteral("click mute"));
        m_waiting = QStringLiteral("mute reported");
        return true;
    }

    // Once the room reports the mute: what the strip shows, and each
    // player's own report. True when done.
    bool muteReported(DCMainWindow* window, DCController* controller)
    {
        Room* room = controller->room();
        if (!room->isMuted())
            return false;
        demoHarnessSay(QStringLiteral("strip volume %1 muted %2")
                           .arg(volumeSlider(window)->value())
                           .arg(muteButton(window)->isChecked() ? QStringLiteral("true") : QStringLiteral("false")));
        for (const QSharedPointer<Node>& node : qAsConst(m_nodes)) {
            const QVariantMap report = node->synchronousCall(QStringLiteral("playbackInfo"), {}).toMap();
            demoHarnessSay(QStringLiteral("report %1 volume %2 muted %3")
                               .arg(node->name())
                               .arg(report.value(QStringLiteral("volume")).toString(),
                                    report.value(QStringLiteral("muted")).toString()));
        }
        QCoreApplication::quit();
        return true;
    }

    QElapsedTimer m_clock;
    bool m_playing = false;
    QList<QSharedPointer<Node>> m_nodes;
    QString m_waiting = QStringLiteral("window");
    Stage m_stage = Stage::Rooms;
    QString m_title;
    int m_albumId = 0;
};

}

int main(int argc, char** argv)
{
    DemoHarnessPieces pieces;
    return clientMain(argc, argv, pieces);
}
