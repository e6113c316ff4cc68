/*
 * Connects the transport strip to the client's actions and to one room at a time. Button clicks go
 * to the actions, while a slider change shows a tooltip at once and reaches the room through
 * volumeLimiter. In the other direction the room's signals refresh the buttons, the slider and the
 * loudspeaker icon. Values written to the slider by the code are set under a SignalBlocker, so
 * that they are not taken for the user's and sent to the room.
 */
#include "PlaybackControls.h"

#include "ActionManager.h"
#include "Node.h"
#include "PlaybackControlsPrivate.h"
#include "Room.h"
#include "SignalBlocker.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>

PlaybackControls::PlaybackControls(QWidget* parent)
    : QWidget(parent)
    , d(new PlaybackControlsPrivate(this))
{
}

void PlaybackControls::setRoom(Room* room)
{
    d->setRoom(room);
}

PlaybackControls::PlaybackControlsPrivate::PlaybackControlsPrivate(PlaybackControls* owner)
    : QObject(owner)
    , q(owner)
{
    ui.setupUi(owner);
    connect(ui.volumeSlider, &QSlider::valueChanged, this, &PlaybackControlsPrivate::onSliderMoved);
    connect(ui.volumeSlider, &QSlider::valueChanged, &volumeLimiter,
            qOverload<int>(&SignalRateLimiter::activate));
    connect(&volumeLimiter, qOverload<int>(&SignalRateLimiter::fired), this,
            &PlaybackControlsPrivate::onSetVolume);
    digitalOutput = false;
    updateUi();
}

void PlaybackControls::PlaybackControlsPrivate::setRoom(Room* newRoom)
{
    if (newRoom) {
        // Asked before the check for an unchanged room, so that setting the same room again renews
        // the answer. The callback is named by a string, which has to change along with the slot
        // gotAudioOutputStatus.
        if (const QSharedPointer<Node> node = newRoom->node()) {
            // The player's id travels with the question: an answer that
            // comes once the room has other players is not theirs.
            node->callWithCallback(QStringLiteral("isDigitalOutEnabled"), QVariantList(), this,
                                   "gotAudioOutputStatus", node->id().toString());
        }
    }
    if (newRoom == room)
        return;
    if (room) {
        // This also drops the destroyed handler below, since its context object is this.
        QObject::disconnect(room, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, room, nullptr);
    }
    room = newRoom;
    if (!room)
        return;
    {
        SignalBlocker blocker(ui.volumeSlider);
        ui.volumeSlider->setValue(room->volumePercent());
    }
    bindActions();
    connect(room, &Room::playbackChanged, this, &PlaybackControlsPrivate::updateUi);
    connect(room, &Room::error, this, &PlaybackControlsPrivate::updateUi);
    connect(room, &Room::volumePercentChanged, this, &PlaybackControlsPrivate::onRoomVolumeChanged);
    // The room may be deleted before the strip: forget it then.
    connect(room, &QObject::destroyed, this, [this](QObject* gone) {
        // The pointer is cleared before updateUi(), which then takes its branch without a room and
        // calls nothing on the dying object.
        if (gone == room) {
            room = nullptr;
            updateUi();
        }
    });
    updateUi();
}

void PlaybackControls::PlaybackControlsPrivate::bindActions()
{
    // The actions outlive a change of room, so they are connected once. A second connection would
    // make one click on next trigger the action twice and skip two tracks.
    if (actionsBound)
        return;
    actionsBound = true;
    ActionManager* actions = ActionManager::instance();
    if (QAction* previous = actions->get(QStringLiteral("previousTrack")))
        connect(ui.previousButton, &QPushButton::clicked, previous, &QAction::trigger);
    if (QAction* next = actions->get(QStringLiteral("nextTrack")))
        connect(ui.nextButton, &QPushButton::clicked, next, &QAction::trigger);
    if (QAction* play = actions->get(QStringLiteral("play"))) {
        // Connected both ways, the button and the action follow each other. This does not go round
        // in circles, because setChecked() emits toggled only when the state changes.
        connect(ui.playButton, &QPushButton::toggled, play, &QAction::setChecked);
        connect(play, &QAction::toggled, ui.playButton, &QPushButton::setChecked);
    }
    if (QAction* mute = actions->get(QStringLiteral("mute"))) {
        connect(ui.mute, &QPushButton::toggled, mute, &QAction::setChecked);
        connect(mute, &QAction::toggled, ui.mute, &QPushButton::setChecked);
    }
}

void PlaybackControls::PlaybackControlsPrivate::updateUi()
{
    if (!room) {
        ui.nextButton->setEnabled(false);
        ui.previousButton->setEnabled(false);
        ui.mute->setEnabled(false);
        ui.playButton->setEnabled(false);
        // Lowering the maximum to 0 pulls the value down with it; unblocked, that would show a
        // tooltip and start the limiter.
        SignalBlocker blocker(ui.volumeSlider);
        ui.volumeSlider->setMaximum(0);
        ui.mute->setIcon(QIcon(QPixmap(QStringLiteral(":/volumeslider/loudspeaker-mute"))));
        return;
    }
    ui.playButton->setEnabled(room->currentTrack().isValid());
    ui.nextButton->setEnabled(room->hasNext());
    ui.previousButton->setEnabled(room->hasPrevious());
    ui.mute->setEnabled(!digitalOutput);
    ui.volumeSlider->setEnabled(!digitalOutput);
    {
        // A new range may move the value; that is no volume of the user's.
        SignalBlocker blocker(ui.volumeSlider);
        ui.volumeSlider->setMaximum(digitalOutput ? 0 : 100);
    }
    updateVolumeIcon();
}

void PlaybackControls::PlaybackControlsPrivate::updateVolumeIcon()
{
    QString image;
    const int volume = room ? room->volumePercent() : 0;
    // Digital output goes before mute, and mute before the level. For the rest, 0 gives the low
    // picture, 1 to 24 one, 25 to 74 two, and 75 upwards three.
    if (digitalOutput)
        image = QStringLiteral(":/volumeslider/loudspeaker-digital");
    else if (!room || room->isMuted())
        image = QStringLiteral(":/volumeslider/loudspeaker-mute");
    else if (volume <= 0)
        image = QStringLiteral(":/volumeslider/loudspeaker-low");
    else if (volume < 25)
        image = QStringLiteral(":/volumeslider/loudspeaker-one");
    else if (volume < 75)
        image = QStringLiteral(":/volumeslider/loudspeaker-two");
    else
        image = QStringLiteral(":/volumeslider/loudspeaker-three");
    ui.mute->setIcon(QIcon(QPixmap(image)));
}

void PlaybackControls::PlaybackControlsPrivate::onRoomVolumeChanged(int volPercent)
{
    // While the user holds the handle, the room's reports must not pull it away; the icon still
    // follows them.
    if (!ui.volumeSlider->isSliderDown()) {
        SignalBlocker blocker(ui.volumeSlider);
        ui.volumeSlider->setValue(volPercent);
    }
    updateVolumeIcon();
}

void PlaybackControls::PlaybackControlsPrivate::onSetVolume(int v)
{
    // The limiter can fire after the room has gone, in which case the volume is dropped.
    if (!room)
        return;
    // Choosing a volume ends a mute, since the new level could not be heard otherwise.
    if (room->isMuted())
        room->setMute(false);
    room->setVolumePercent(v);
}

void PlaybackControls::PlaybackControlsPrivate::onSliderMoved(int v)
{
    QSlider* slider = ui.volumeSlider;
    const QPoint topLeft = slider->mapToGlobal(QPoint(0, 0));
    // Runs on every change of value, by keyboard too, when the pointer may be elsewhere; so x is
    // kept within the slider. With the slider from 100 to 180 and the pointer at 250, the tip
    // appears at 180.
    const int x = qBound(topLeft.x(), QCursor::pos().x(), topLeft.x() + slider->width());
    QToolTip::showText(QPoint(x, topLeft.y() + 15), QString::number(v), slider);
}

void PlaybackControls::PlaybackControlsPrivate::gotAudioOutputStatus(QVariant nodeId, QVariant v)
{
    // A late answer from the previous room's player would lock the volume of
    // the room now shown.
    const QSharedPointer<Node> node = room ? room->node() : QSharedPointer<Node>();
    if (!node || node->id().toString() != nodeId.toString())
        return;
    digitalOutput = v.toBool();
    updateUi();
}
