// Screens of the transport strip and the room chooser in the top bar.

#include "ScreenCatalogue.h"
#include "ScreenPlayer.h"

#include "ActionManager.h"
#include "ListViewComboBox.h"
#include "Node.h"
#include "PlaybackControls.h"
#include "Room.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// Builds the transport strip in five states and hands each builder to the catalogue through a
// namespace-scope registration with a name and a size. A strip first gets its actions, then its
// controls and bar, and gets a room only when its report holds entries. The action states live in
// the one ActionManager instance shared by the strips, so a strip with a room sets play and mute
// afresh. The room chooser goes another way: it shows a real bar, runs the event loop until the
// list is up, and returns a label holding both grabs.
void ensureActions()
{
    ActionManager* actions = ActionManager::instance();
    for (const char* name : {"previousTrack", "play", "nextTrack", "mute"})
        actions->create(QString::fromLatin1(name), QString::fromLatin1(name));
    actions->get(QStringLiteral("play"))->setCheckable(true);
    actions->get(QStringLiteral("mute"))->setCheckable(true);
}

// The top bar as the main window has it, holding the widget.
QFrame* topBar(QWidget* content)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("topwidget"));
    frame->setWindowTitle(QStringLiteral("Transport strip"));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch(1);
    return frame;
}

// Sets a checkable action so that the buttons bound to it follow.
void setAction(const char* name, bool on)
{
    QAction* action = ActionManager::instance()->get(QString::fromLatin1(name));
    // A QAction signals toggled only when its state changes. Going through the opposite value
    // first forces a change: with play already on and true wanted, it goes off and on again, and
    // the bound buttons hear the final true. The action must be checkable for this.
    action->setChecked(!on);
    action->setChecked(on);
}

// An empty report gives the controls without a room; otherwise digital goes to the player and
// playing to the play action.
QWidget* strip(const QVariantMap& report, bool digital, bool playing)
{
    ensureActions();
    auto* controls = new PlaybackControls(nullptr);
    QFrame* frame = topBar(controls);
    if (report.isEmpty())
        return frame;
    auto* room = new Room;
    // The frame owns the room, so deleting the returned widget deletes the room too.
    room->setParent(frame);
    room->setNode(QSharedPointer<Node>(new ScreenPlayer(report, digital)));
    controls->setRoom(room);
    setAction("play", playing);
    // A report without the muted key yields an invalid QVariant, which toBool() turns into false.
    setAction("mute", report.value(QStringLiteral("muted")).toBool());
    return frame;
}

const QVariantMap PLAYING {{"state", 3}, {"volume", 0.6}, {"can-next", true}, {"track", "we7:7"},
    {"can-previous", true}, {"title", "So What"}, {"artist", "Miles Davis"}, {"album", "Kind of Blue"}};

// The map comes in by value, so PLAYING stays as it is. Inserting an existing key replaces its
// value: state 3 becomes 2 for the digital screen.
QVariantMap with(QVariantMap map, const QString& key, const QVariant& value)
{
    map.insert(key, value);
    return map;
}

// The room chooser with its list open, as one picture: the list is a window
// of its own, which a grab of the bar does not hold.
QWidget* chooserOpen()
{
    auto* combo = new ListViewComboBox;
    combo->setObjectName(QStringLiteral("roomChooser"));
    auto* model = new QStandardItemModel(0, 2, combo);
    for (const char* name : {"Den", "Kitchen", "Living Room", "all", "bathroom"}) {
        model->appendRow({new QStandardItem(QString::fromLatin1(name)),
                          new QStandardItem(QUuid::createUuid().toString())});
    }
    combo->setModel(model);
    // Rows count from zero, so this picks Living Room.
    combo->setCurrentIndex(2);
    QFrame* frame = topBar(combo);
    frame->resize(300, 88);
    frame->show();
    QElapsedTimer clock;
    clock.start();
    // Showing and painting happen through events, so the loop runs for 300 ms before the list is
    // opened, in passes of at most 50 ms.
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    clock.restart();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const QPixmap bar = frame->grab();
    const QPixmap list = popup->grab();
    const QPoint at = popup->mapToGlobal(QPoint(0, 0)) - frame->mapToGlobal(QPoint(0, 0));
    // The union covers both windows even when the list starts left of or above the bar. A bar of
    // 300 by 88 and a list of 200 by 150 at (-5, 60) give an area of 305 by 210 from (-5, 0), so
    // the bar is drawn at (5, 0) and the list at (0, 60).
    QRect area = QRect(QPoint(0, 0), bar.size()) | QRect(at, list.size());
    QPixmap shot(area.size());
    shot.fill(QColor(0xf1, 0xf1, 0xf1));
    {
        QPainter painter(&shot);
        painter.drawPixmap(-area.topLeft(), bar);
        painter.drawPixmap(at - area.topLeft(), list);
    }
    combo->hidePopup();
    // Takes the combo box and its model along; the grabs are pictures of their own and stay valid.
    delete frame;

    auto* picture = new QLabel;
    picture->setWindowTitle(QStringLiteral("Room chooser"));
    picture->setPixmap(shot);
    picture->setFixedSize(shot.size());
    return picture;
}

const ScreenCatalogue::Registration noRoom(QStringLiteral("transport-no-room"), QSize(600, 88),
    [] { return strip(QVariantMap(), false, false); });
const ScreenCatalogue::Registration playing(QStringLiteral("transport-playing"), QSize(600, 88),
    [] { return strip(PLAYING, false, true); });
const ScreenCatalogue::Registration muted(QStringLiteral("transport-muted"), QSize(600, 88),
    [] { return strip(with(PLAYING, "muted", true), false, true); });
const ScreenCatalogue::Registration digital(QStringLiteral("transport-digital"), QSize(600, 88),
    [] { return strip(with(PLAYING, "state", 2), true, false); });
const ScreenCatalogue::Registration chooser(
    QStringLiteral("transport-room-chooser-open"), QSize(), chooserOpen);

}
