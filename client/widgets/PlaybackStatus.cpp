/*
 * Shows what the room is playing: cover, texts, times and a seek line, with the shuffle and repeat
 * buttons. The room's signals run update(), which fills the whole panel and ends in updateTime();
 * a timer repeats updateTime() alone between them. Moves of the timeline go through seekLimiter to
 * doSeek(), and seekPending keeps updateTime() from moving the handle meanwhile. Shuffle and
 * repeat are held by the client's actions: the buttons change the actions, and the actions change
 * the buttons back. The room pointer may be null, at the start or after the room's destruction,
 * and the methods that use it check for that.
 */
#include "PlaybackStatus.h"

#include "ActionManager.h"
#include "ClientImageCache.h"
#include "ElidedTextLabel.h"
#include "PixmapButton.h"
#include "PlaybackInfo.h"
#include "PlaybackStatusPrivate.h"
#include "Room.h"
#include "ScalingPixmapLabel.h"
#include "SignalBlocker.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTime>

#include <cmath>

namespace {

const QString PLAYBACK_STATUS_DEFAULT_ARTWORK = QStringLiteral(":/icons/default-artwork-wpn");
const int PLAYBACK_STATUS_REFRESH_MS = 500;
// The timeline counts in thousandths of the track, whatever its length: for a track of 240 seconds
// one step is 0.24 seconds.
const int PLAYBACK_STATUS_LINE_RANGE = 1000;

QAction* playbackStatusAction(const char* name)
{
    return ActionManager::instance()->get(QString::fromLatin1(name));
}

// Seconds as a whole number, halves up, within what a time of day and an
// int hold (a player's report is outside input).
int playbackStatusWholeSeconds(double seconds)
{
    // Written as a negation so that NaN, for which every comparison is false, gives 0 as well.
    if (!(seconds > 0))
        return 0;
    // The cap comes before the conversion, because turning a double beyond int's range into an int
    // is undefined. 2.4 gives 2 and 2.5 gives 3.
    return int(std::floor(qMin(seconds, 1.0e9) + 0.5));
}

QString playbackStatusTimeText(int seconds, const QString& sign)
{
    const QTime t = QTime(0, 0).addSecs(seconds);
    // The sign is put into the format itself, where a minus is copied as it stands. 65 seconds
    // read 1:05, and 3725 read 1:02:05.
    return t.toString(sign + (t.hour() != 0 ? QStringLiteral("h:mm:ss") : QStringLiteral("m:ss")));
}

}

PlaybackStatus::PlaybackStatus(Room* room, QWidget* parent)
    : QWidget(parent)
    , d(new PlaybackStatusPrivate(this, room))
{
}

QSize PlaybackStatus::minimumSizeHint() const
{
    return QSize(369, 91);
}

void PlaybackStatus::paintEvent(QPaintEvent*)
{
    // A subclass of QWidget gets its style sheet background and border only when it draws
    // PE_Widget itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void PlaybackStatus::resizeEvent(QResizeEvent*)
{
}

PlaybackStatus::PlaybackStatusPrivate::PlaybackStatusPrivate(PlaybackStatus* owner, Room* aRoom)
    : QObject(owner)
    , q(owner)
    , room(aRoom)
{
    // Has to be set before initWidgets(), which connects the seeking only if it is true.
    seekAllowed = true;
    initWidgets();
    timer.setInterval(PLAYBACK_STATUS_REFRESH_MS);
    connect(&timer, &QTimer::timeout, this, &PlaybackStatusPrivate::updateTime);
    // The timer also runs without a room; updateTime() then returns at once.
    timer.start();
    if (room) {
        connect(room, &Room::infoChanged, this, &PlaybackStatusPrivate::update);
        connect(room, &Room::playbackChanged, this, &PlaybackStatusPrivate::update);
        // A room that goes first leaves the panel as without one; its
        // destruction has begun, so it is not asked anything more.
        connect(room, &QObject::destroyed, this, [this] {
            room = nullptr;
            update();
        });
    }
    // Fills the panel now, as the room's signals only tell of later changes.
    update();
}

void PlaybackStatus::PlaybackStatusPrivate::initWidgets()
{
    // Set on the shared cache before update() asks it for the default cover.
    ClientImageCache::instance()->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);

    coverart = new ScalingPixmapLabel(q);
    coverart->setObjectName(QStringLiteral("coverart"));
    coverart->setMargin(0);
    coverart->setNaturalSizeIsMaximum(false);
    coverart->setFixedWidth(70);
    connect(coverart, &ScalingPixmapLabel::doubleClicked, q, &PlaybackStatus::artworkClicked);

    auto textLine = [this](const char* name) {
        auto* label = new ElidedTextLabel(q);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    mediatypelabel = textLine("mediatypelabel");
    playbackBottomText = textLine("playbackBottomText");
    playbackArtist = textLine("playbackArtist");

    elapsed = new QLabel(q);
    elapsed->setObjectName(QStringLiteral("elapsed"));
    timeline = new QSlider(Qt::Horizontal, q);
    timeline->setObjectName(QStringLiteral("timeline"));
    timeline->setRange(0, PLAYBACK_STATUS_LINE_RANGE);
    // Lets eventFilter() see mouse presses before the slider does.
    timeline->installEventFilter(this);
    remaining = new QLabel(q);
    remaining->setObjectName(QStringLiteral("remaining"));

    seekLimiter.setQuietTime(100);
    seekLimiter.setMinimumInterval(250);
    if (seekAllowed) {
        // Slots run in the order they were connected, so seekPending is set before the limiter is
        // activated. The limiter may fire within that very call, and doSeek() then clears the
        // flag; the other way round it would stay set and the line would stand still.
        // actionTriggered comes from the user's actions and not from setValue(), so the timer's
        // updates start no seek.
        connect(timeline, &QSlider::actionTriggered, this, [this] { seekPending = true; });
        connect(timeline, &QSlider::actionTriggered, &seekLimiter,
                qOverload<>(&SignalRateLimiter::activate));
        connect(&seekLimiter, qOverload<>(&SignalRateLimiter::fired), this,
                &PlaybackStatusPrivate::doSeek);
    }

    shufflebutton = new PixmapButton(q);
    shufflebutton->setObjectName(QStringLiteral("shufflebutton"));
    shufflebutton->setCheckable(true);
    // PixmapButton makes itself auto-exclusive, and a checked button of that kind cannot be
    // unchecked by a click; shuffle has to go off again.
    shufflebutton->setAutoExclusive(false);
    shufflebutton->setPixmap(QPixmap(QStringLiteral(":/playbackstatus/shuffle-checked")), QIcon::On);
    shufflebutton->setPixmap(QPixmap(QStringLiteral(":/playbackstatus/shuffle-enabled")), QIcon::Off);
    bindShuffle();

    repeatbutton = new PixmapButton(q);
    repeatbutton->setObjectName(QStringLiteral("repeatbutton"));
    // Repeat has three modes, which one check mark cannot show. The button stays unchecked, and
    // each mode sets its own picture for QIcon::Off.
    repeatbutton->setCheckable(false);
    repeatbutton->setAutoExclusive(false);
    bindRepeat();

    auto* grid = new QGridLayout(q);
    grid->setSpacing(6);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(coverart, 0, 0, 4, 1);
    grid->addWidget(mediatypelabel, 0, 1);
    grid->addWidget(shufflebutton, 0, 2);
    grid->addWidget(repeatbutton, 0, 3);
    grid->addWidget(playbackBottomText, 1, 1, 1, 3);
    grid->addWidget(playbackArtist, 2, 1, 1, 3);
    auto* times = new QHBoxLayout;
    times->setSpacing(3);
    times->addWidget(elapsed);
    times->addWidget(timeline);
    times->addWidget(remaining);
    grid->addLayout(times, 3, 1, 1, 3);
    // The text column takes the spare width, so the cover and the buttons keep theirs.
    grid->setColumnStretch(1, 10);
    grid->setRowStretch(2, 10);
}

void PlaybackStatus::PlaybackStatusPrivate::bindShuffle()
{
    QAction* shuffle = playbackStatusAction("shuffle");
    if (!shuffle)
        return;
    // The two connections settle after one round, since setChecked() emits nothing when the state
    // is already right.
    connect(shufflebutton, &PixmapButton::toggled, shuffle, &QAction::setChecked);
    connect(shuffle, &QAction::toggled, shufflebutton, &PixmapButton::setChecked);
}

void PlaybackStatus::PlaybackStatusPrivate::bindRepeat()
{
    // The position in this list is the repeat mode: 0 for none, 1 for all, 2 for once. The mode
    // list below and repeatState use the same numbers, so their order must change together.
    const QList<QPixmap> pictures {QPixmap(QStringLiteral(":/playbackstatus/repeat-enabled")),
                                   QPixmap(QStringLiteral(":/playbackstatus/repeat-checked")),
                                   QPixmap(QStringLiteral(":/playbackstatus/repeat-once-checked"))};
    repeatPixmapStepper = new ActionSequenceStepper<QPixmap>(pictures, repeatbutton);
    repeatModeStepper = new ActionSequenceStepper<int>(QList<int> {0, 1, 2}, repeatbutton);
    connect(repeatPixmapStepper, qOverload<QPixmap>(&ActionSequenceStepperBase::triggered),
            repeatbutton, qOverload<const QPixmap&>(&PixmapButton::setPixmap));
    connect(repeatModeStepper, qOverload<int>(&ActionSequenceStepperBase::triggered), this,
            &PlaybackStatusPrivate::onRepeat);
    // A click advances both steppers. The mode stepper's signal runs onRepeat(), which checks the
    // matching action; that action's toggled leads to repeatState, which sends both steppers to
    // the same position. An action already checked emits nothing more, which ends the round.
    connect(repeatbutton, &PixmapButton::clicked, repeatPixmapStepper,
            &ActionSequenceStepperBase::triggerNext);
    connect(repeatbutton, &PixmapButton::clicked, repeatModeStepper,
            &ActionSequenceStepperBase::triggerNext);
    connect(this, &PlaybackStatusPrivate::repeatState, repeatPixmapStepper,
            &ActionSequenceStepperBase::triggerNth);
    connect(this, &PlaybackStatusPrivate::repeatState, repeatModeStepper,
            &ActionSequenceStepperBase::triggerNth);
    if (QAction* cancel = playbackStatusAction("cancelRepeat"))
        connect(cancel, &QAction::toggled, this, &PlaybackStatusPrivate::onSetCancelRepeat);
    if (QAction* all = playbackStatusAction("repeat"))
        connect(all, &QAction::toggled, this, &PlaybackStatusPrivate::onSetRepeat);
    if (QAction* once = playbackStatusAction("repeatOnce"))
        connect(once, &QAction::toggled, this, &PlaybackStatusPrivate::onSetRepeatOnce);
    // Initialised last, because a signal sent before the connections exist would reach nobody.
    repeatPixmapStepper->init();
    repeatModeStepper->init();
}

void PlaybackStatus::PlaybackStatusPrivate::onSeekPrefChanged(QVariant v)
{
    // Takes effect at the next mouse press, when eventFilter() reads it; the connections made in
    // initWidgets() stay as they are.
    seekAllowed = v.toBool();
}

void PlaybackStatus::PlaybackStatusPrivate::onRepeat(int mode)
{
    // A mode other than 1 or 2 counts as no repeat.
    const char* name = mode == 2 ? "repeatOnce" : mode == 1 ? "repeat" : "cancelRepeat";
    if (QAction* action = playbackStatusAction(name))
        action->setChecked(true);
}

void PlaybackStatus::PlaybackStatusPrivate::onSetCancelRepeat(bool on)
{
    // An action being switched off also emits toggled. Only the one switched on sets the mode, or
    // the action being left would put its own mode back.
    if (on)
        emit repeatState(0);
}

void PlaybackStatus::PlaybackStatusPrivate::onSetRepeat(bool on)
{
    if (on)
        emit repeatState(1);
}

void PlaybackStatus::PlaybackStatusPrivate::onSetRepeatOnce(bool on)
{
    if (on)
        emit repeatState(2);
}

void PlaybackStatus::PlaybackStatusPrivate::update()
{
    const QPixmap defaultArtwork
        = ClientImageCache::instance()->recieveImage(PLAYBACK_STATUS_DEFAULT_ARTWORK, QSize(70, 70));
    // Nothing below may run without a room. The time labels, the line and both buttons are hidden,
    // and the default cover is shown.
    if (!room) {
        coverart->setPixmap(defaultArtwork);
        const QList<QWidget*> controls {repeatbutton, shufflebutton, elapsed, timeline, remaining};
        for (QWidget* w : controls)
            w->hide();
        return;
    }
    // A room may have no current playback: then every flag is false, the texts are emptied and the
    // default cover is used.
    const PlaybackInfo* info = room->currentPlayback();
    const bool canShuffle = info && info->canShuffle();
    const bool canRepeat = info && info->canRepeat();
    const bool showElapsed = info && info->showElapsedTime();
    const bool showLine = info && info->durationSec() > 0 && showElapsed;

    shufflebutton->show();
    repeatbutton->show();
    shufflebutton->setEnabled(canShuffle);
    repeatbutton->setEnabled(canRepeat);
    showShuffleAndRepeat(canShuffle, canRepeat);
    elapsed->setVisible(showElapsed);
    timeline->setVisible(showLine);
    remaining->setVisible(showLine);

    coverart->setPixmap(artworkToShow(info ? info->artwork() : QPixmap(), defaultArtwork));

    mediatypelabel->setText(info ? info->title() : QString());
    playbackArtist->setText(info ? info->supertitle() : QString());
    const QString subtitle = info ? info->subtitle() : QString();
    playbackBottomText->setVisible(!subtitle.isEmpty());
    playbackBottomText->setText(subtitle);

    timeline->setEnabled(room->canSeek());
    // Comes last because it fills the times and may hide the line again while the track is
    // buffering.
    updateTime();
}

// What cannot be shuffled or repeated shows shuffle off and no repeat, in
// the panel only: the actions, and with them the players, keep the user's
// choice for the next track that can. Otherwise the buttons show the
// actions' states.
void PlaybackStatus::PlaybackStatusPrivate::showShuffleAndRepeat(bool canShuffle, bool canRepeat)
{
    {
        QAction* shuffle = playbackStatusAction("shuffle");
        // Unblocked, setChecked() would emit toggled, which bindShuffle() has connected to the
        // action, and the user's choice would be overwritten.
        SignalBlocker blocker(shufflebutton);
        shufflebutton->setChecked(canShuffle && shuffle && shuffle->isChecked());
    }
    int mode = 0;
    if (canRepeat) {
        QAction* once = playbackStatusAction("repeatOnce");
        QAction* all = playbackStatusAction("repeat");
        // Once wins over all if both are checked, and a missing action counts as unchecked. If the
        // user chose all and the track cannot be repeated, the mode is 0; at the next track that
        // can, it is read from the action as 1 again.
        mode = once && once->isChecked() ? 2 : all && all->isChecked() ? 1 : 0;
    }
    if (repeatModeStepper->index() != mode) {
        // The picture stepper is triggered so that its signal changes the pixmap. The mode stepper
        // is moved with goToNth() instead, because its triggered signal is connected to
        // onRepeat(), which would check an action.
        repeatPixmapStepper->triggerNth(mode);
        repeatModeStepper->goToNth(mode);
    }
}

void PlaybackStatus::PlaybackStatusPrivate::updateTime()
{
    if (!room)
        return;
    const PlaybackInfo* info = room->currentPlayback();
    // A report may place the track before its start; that is its start.
    const int e = playbackStatusWholeSeconds(room->currentTrackElapsed());
    const double elapsedSec = qMax(0.0, room->currentTrackElapsed());
    const double d = info ? info->durationSec() : -1;
    bool showLine = d > 0 && info && info->showElapsedTime();

    const QString elapsedText = playbackStatusTimeText(e, QString());
    // Here e is the rounded time, so the buffering text can show only below half a second. The
    // line is hidden with it.
    if (e == 0 && info && info->showBuffering()) {
        elapsed->setText(tr("Buffering..."));
        showLine = false;
    } else {
        elapsed->setText(elapsedText);
    }
    timeline->setVisible(showLine);
    remaining->setVisible(showLine);
    // Beyond this point d is above 0, which the division below needs.
    if (!showLine)
        return;
    // Past the end (a late report or a wrong duration) nothing remains.
    remaining->setText(playbackStatusTimeText(playbackStatusWholeSeconds(d - elapsedSec),
                                              QStringLiteral("-")));
    // While the user drags, or a seek has not yet been sent, the handle stays where the user put
    // it; the room's old position would make it jump back.
    if (!timeline->isSliderDown() && !seekPending) {
        const double fraction = qBound(0.0, elapsedSec / d, 1.0);
        // 60 seconds of 240 give 0.25 and so position 250. The bound keeps a time past the end at
        // 1000.
        timeline->setValue(int(fraction * PLAYBACK_STATUS_LINE_RANGE));
    }
}

void PlaybackStatus::PlaybackStatusPrivate::doSeek()
{
    // Cleared before the checks, so that a seek given up below does not leave the line frozen.
    seekPending = false;
    if (!room || !room->canSeek())
        return;
    const PlaybackInfo* info = room->currentPlayback();
    if (!info)
        return;
    // A seek forced during a drag fires inside the slider's action, which
    // has moved the position but not yet the value.
    const double target
        = info->durationSec() * 1000.0 * timeline->sliderPosition() / PLAYBACK_STATUS_LINE_RANGE;
    // The target is in milliseconds here, and the helper only rounds it and keeps it in range:
    // position 250 of a 240-second track gives 240 * 1000 * 250 / 1000 = 60000.
    room->seekTo(playbackStatusWholeSeconds(target));
}

bool PlaybackStatus::PlaybackStatusPrivate::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the press from the slider, so no drag begins. Other events go on to it.
    if (watched == timeline && event->type() == QEvent::MouseButtonPress && !seekAllowed)
        return true;
    return QObject::eventFilter(watched, event);
}

double PlaybackStatus::PlaybackStatusPrivate::brightness(const QImage& image)
{
    // In the premultiplied format the colours are already scaled by alpha, so transparent pixels
    // count as black.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qint64 pixels = qint64(argb.width()) * argb.height();
    if (pixels == 0)
        return 0;
    // Needs 64 bits: a white image of 2000 by 2000 pixels adds up to 3,060,000,000, more than an
    // int holds.
    qint64 sum = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]);
    }
    // 765 is three channels of 255, so the mean runs from 0 for black to 1 for opaque white. An
    // even grey of 51 gives 153 / 765 = 0.2.
    return double(sum) / 765.0 / double(pixels);
}

QPixmap PlaybackStatus::PlaybackStatusPrivate::artworkToShow(const QPixmap& artwork,
                                                             const QPixmap& fallback)
{
    // An artwork without pixels is none (its brightness would divide by 0).
    if (artwork.isNull() || artwork.width() <= 0 || artwork.height() <= 0)
        return fallback;
    const QImage image = artwork.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Brighter covers are returned as they are. A black drawing on a transparent ground has
    // brightness 0 and goes on to get a pale backing.
    if (brightness(image) > 0.17)
        return artwork;
    QImage composed(image.size(), QImage::Format_ARGB32);
    // White with an alpha of 100 out of 255. It shows through only where the cover is transparent;
    // an opaque dark cover hides it and looks the same as before.
    composed.fill(0x64ffffff);
    {
        // The block ends the painter before composed is turned into a pixmap.
        QPainter painter(&composed);
        painter.drawImage(0, 0, image);
    }
    return QPixmap::fromImage(composed);
}
