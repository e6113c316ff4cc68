#pragma once

#include "ActionSequenceStepper.h"
#include "PlaybackStatus.h"
#include "SignalRateLimiter.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class ElidedTextLabel;
class PixmapButton;
class QAction;
class QLabel;
class QSlider;
class ScalingPixmapLabel;

class PlaybackStatus::PlaybackStatusPrivate : public QObject
{
    Q_OBJECT
public:
    PlaybackStatusPrivate(PlaybackStatus* owner, Room* room);

    // The picture the panel shows for a description's artwork: the fallback
    // for none, the artwork itself when it is bright enough, else the
    // artwork drawn over a translucent white backdrop, so that a dark logo
    // on a transparent ground does not vanish into the top bar.
    static QPixmap artworkToShow(const QPixmap& artwork, const QPixmap& fallback);
    // The mean of the colour bytes of every pixel (premultiplied, alpha not
    // counted) over 765 per pixel: 0 black or transparent, 1 white.
    static double brightness(const QImage& image);

    PlaybackStatus* q;
    // The library controller's room; guarded, for a room that goes first.
    QPointer<Room> room;
    ScalingPixmapLabel* coverart = nullptr;
    ElidedTextLabel* mediatypelabel = nullptr;
    ElidedTextLabel* playbackBottomText = nullptr;
    ElidedTextLabel* playbackArtist = nullptr;
    QLabel* elapsed = nullptr;
    QSlider* timeline = nullptr;
    QLabel* remaining = nullptr;
    PixmapButton* shufflebutton = nullptr;
    PixmapButton* repeatbutton = nullptr;
    ActionSequenceStepper<QPixmap>* repeatPixmapStepper = nullptr;
    ActionSequenceStepper<int>* repeatModeStepper = nullptr;
    QTimer timer;
    SignalRateLimiter seekLimiter;
    // Whether a press on the time line may seek.
    bool seekAllowed = true;
    // A step of the time line waits for its seek: the refresh leaves the
    // line where the user put it until the seek has gone.
    bool seekPending = false;

signals:
    void repeatState(int mode);

public slots:
    void onSeekPrefChanged(QVariant v);

private slots:
    void onRepeat(int mode);
    void onSetCancelRepeat(bool on);
    void onSetRepeat(bool on);
    void onSetRepeatOnce(bool on);
    void update();
    void updateTime();
    void doSeek();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initWidgets();
    void bindShuffle();
    void bindRepeat();
    void showShuffleAndRepeat(bool canShuffle, bool canRepeat);
};
