// Screens of the now-playing panel in the top bar: a track, a stream that
// buffers, and a station whose logo is dark on a transparent ground.

#include "ScreenCatalogue.h"
#include "ScreenPlayer.h"

#include "ActionManager.h"
#include "PlaybackInfo.h"
#include "PlaybackStatus.h"
#include "Room.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// What a screen's player plays, described from its report (its track
// "screen:<name>"): the texts, the length and a picture drawn here.
class PanelScreenDescription : public PlaybackInfo
{
public:
    // The "track" value becomes the base class's track id. The whole report is kept as well, and
    // the other getters look up their keys in it when they are called.
    explicit PanelScreenDescription(const QVariantMap& report)
        : PlaybackInfo(TrackId(report.value(QStringLiteral("track")).toString()))
        , m_report(report)
    {
    }

    QString title() const override { return text("title"); }
    QString subtitle() const override { return text("subtitle"); }
    QString supertitle() const override { return text("supertitle"); }
    // A report without a duration gives -1, as PANEL_DARK_LOGO does; PANEL_TRACK gives 337.
    double durationSec() const override { return m_report.value(QStringLiteral("duration"), -1).toDouble(); }
    QPixmap artwork() const override;
    bool canShuffle() const override { return flag("shuffle"); }
    bool canRepeat() const override { return flag("repeat"); }
    // Compares the "screen" value alone, so a report with a new time or title still counts as the
    // same item. A report lacking the key yields an invalid QVariant, which does not equal this
    // one's text.
    bool isCurrent(QVariant report) const override
    {
        return report.toMap().value(QStringLiteral("screen")) == m_report.value(QStringLiteral("screen"));
    }

private:
    // A missing key gives an empty string here and false in flag(), so a report can leave out what
    // it does not need.
    QString text(const char* key) const { return m_report.value(QString::fromLatin1(key)).toString(); }
    bool flag(const char* key) const { return m_report.value(QString::fromLatin1(key)).toBool(); }

    QVariantMap m_report;
};

// An album cover: a dusk gradient with a pale sun.
QPixmap panelScreenCover()
{
    QImage cover(73, 73, QImage::Format_ARGB32);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 73);
    sky.setColorAt(0, QColor(0x2d, 0x4a, 0x7c));
    sky.setColorAt(1, QColor(0xd9, 0x8c, 0x5f));
    // A new QImage holds undefined pixels; this fill covers all of them, so no separate clearing
    // is needed.
    painter.fillRect(cover.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf6, 0xe7, 0xb4));
    painter.drawEllipse(QRectF(24, 30, 25, 25));
    // Painted last so that it hides the foot of the sun: the disc spans 30 to 55 vertically and
    // this band starts at 52.
    painter.fillRect(QRectF(0, 52, 73, 21), QColor(0x1e, 0x2a, 0x3a));
    return QPixmap::fromImage(cover);
}

// A station's logo: a dark ring and bars on a transparent ground.
QPixmap panelScreenDarkLogo()
{
    QImage logo(73, 73, QImage::Format_ARGB32);
    // The drawing leaves most of the image untouched, and without this fill those pixels would be
    // undefined rather than transparent.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1a, 0x1a, 0x2e), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(10, 10, 53, 53));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1a, 0x1a, 0x2e));
    const qreal heights[] = {10, 22, 30, 22, 10};
    // The bars are centred vertically on 36.5, half of 73, and start 6.5 apart. For i = 2 the bar
    // begins at x = 34 and its height of 30 runs from 21.5 to 51.5.
    for (int i = 0; i < 5; ++i)
        painter.drawRect(QRectF(21 + 6.5 * i, 36.5 - heights[i] / 2, 4, heights[i]));
    return QPixmap::fromImage(logo);
}

// The "picture" text picks the drawing; another value, or none, gives a null pixmap.
QPixmap PanelScreenDescription::artwork() const
{
    const QString picture = text("picture");
    if (picture == QLatin1String("cover"))
        return panelScreenCover();
    if (picture == QLatin1String("dark-logo"))
        return panelScreenDarkLogo();
    return QPixmap();
}

// The rooms of these screens describe screen reports themselves, every
// other report as the client does.
void usePanelScreenDescriptions()
{
    RoomDescriptions descriptions;
    // The presence of the "screen" key decides. PANEL_TRACK and PANEL_DARK_LOGO have it and get a
    // PanelScreenDescription, while PANEL_BUFFERING lacks it and goes to the client's own factory.
    descriptions.create = [](const QVariant& report) -> PlaybackInfo* {
        if (report.toMap().contains(QStringLiteral("screen")))
            return new PanelScreenDescription(report.toMap());
        return PlaybackInfo::createPlaybackInfo(report);
    };
    // A virtual call, so a PanelScreenDescription compares by its "screen" key and other
    // descriptions use their own rule.
    descriptions.isCurrent = [](const PlaybackInfo* info, const QVariant& report) {
        return info->isCurrent(report);
    };
    descriptions.trackId = [](const PlaybackInfo* info) { return info->trackId(); };
    descriptions.object = [](PlaybackInfo* info) -> QObject* { return info; };
    // This setting belongs to the Room class and not to one room, so it stays in force after the
    // screen that made it is gone.
    Room::setDescriptions(descriptions);
}

// The four actions the panel follows, as the main window registers them,
// set to the screen's shuffle and repeat mode.
void panelScreenActions(bool shuffle, const char* repeatMode)
{
    ActionManager* actions = ActionManager::instance();
    const QList<QPair<const char*, const char*>> names {{"shuffle", "Shuffle"}, {"cancelRepeat", "No Repeat"},
                                                        {"repeat", "Repeat All"}, {"repeatOnce", "Repeat Track"}};
    for (const auto& name : names) {
        QAction* action = actions->create(QString::fromLatin1(name.first), QString::fromLatin1(name.second));
        // A QAction can be checked only once it is checkable, so this has to come before
        // setChecked.
        action->setCheckable(true);
        // With shuffle on and "repeat" as the mode, "shuffle" and "repeat" end up checked and the
        // other two unchecked. qstrcmp compares the characters; comparing the pointers would not
        // be reliable.
        action->setChecked(qstrcmp(name.first, repeatMode) == 0 || (shuffle && qstrcmp(name.first, "shuffle") == 0));
    }
}

QWidget* panelScreen(const QVariantMap& report, bool shuffle, const char* repeatMode)
{
    // The descriptions and the actions are set up first, because the room and the panel created
    // below depend on them.
    usePanelScreenDescriptions();
    panelScreenActions(shuffle, repeatMode);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("topwidget"));
    frame->setWindowTitle(QStringLiteral("Now playing"));
    // The bar's own 88 pixels would cut the panel's 91: the screen shows
    // the panel whole.
    frame->setStyleSheet(QStringLiteral("QFrame#topwidget { min-height: 93px; max-height: 93px; }"));
    auto* room = new Room;
    // The frame owns the room, so the room lives as long as the panel that was given a pointer to
    // it.
    room->setParent(frame);
    // The player is attached before PlaybackStatus is created, so the panel starts with a room
    // that already has its node.
    room->setNode(QSharedPointer<Node>(new ScreenPlayer(report, false)));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PlaybackStatus(room, frame));
    // The stretch takes up spare width and keeps the panel at the left edge.
    layout->addStretch(1);
    return frame;
}

// The time of 154.2 against a duration of 337 puts the track a little before its middle. The
// "shuffle" and "repeat" flags here say what the item permits; the modes in force are passed to
// panelScreen separately.
const QVariantMap PANEL_TRACK {{"screen", "track"}, {"track", "screen:track"}, {"state", 3}, {"time", 154.2}, {"can-seek", true},
    {"title", "Blue in Green"}, {"subtitle", "Kind of Blue"}, {"supertitle", "Miles Davis"},
    {"duration", 337}, {"picture", "cover"}, {"shuffle", true}, {"repeat", true}};
// No "screen" key and no texts: what the panel shows comes from the client's own description of
// this track id.
const QVariantMap PANEL_BUFFERING {{"track", "TuneIn:s24862"}, {"state", 4}, {"time", 0}};
// A time beyond one hour, 3725 seconds being 1:02:05, with no duration, so durationSec() returns
// -1.
const QVariantMap PANEL_DARK_LOGO {{"screen", "logo"}, {"track", "screen:logo"}, {"state", 3}, {"time", 3725},
    {"title", "Night Owl Radio"}, {"supertitle", "Late jazz, all night"}, {"picture", "dark-logo"}};

// The height of 93 matches the minimum and maximum that panelScreen's style sheet sets on the
// frame.
const ScreenCatalogue::Registration panelTrack(QStringLiteral("playbackstatus-track"), QSize(400, 93),
    [] { return panelScreen(PANEL_TRACK, true, "repeat"); });
const ScreenCatalogue::Registration panelBuffering(QStringLiteral("playbackstatus-buffering-stream"),
    QSize(400, 93), [] { return panelScreen(PANEL_BUFFERING, false, "cancelRepeat"); });
const ScreenCatalogue::Registration panelDarkLogo(QStringLiteral("playbackstatus-dark-logo"), QSize(400, 93),
    [] { return panelScreen(PANEL_DARK_LOGO, false, "cancelRepeat"); });

}
