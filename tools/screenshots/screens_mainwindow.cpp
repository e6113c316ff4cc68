// The whole main window as a user sees it once a master is in use: a room
// playing a library track, the albums of a small library; and the same
// with the playlists side bar open. Discovery runs without a network; the master and the
// player are nodes in this process.

#include "ScreenCatalogue.h"
#include "ScreenReplica.h"

#include "ClientDb.h"
#include "ClientResources.h"
#include "DCController.h"
#include "DCMainWindow.h"
#include "DCMainWindowPrivate.h"
#include "DatabasePaths.h"
#include "DatabasePrivate.h"
#include "Discovery.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Platform.h"
#include "TableInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// Runs the real main window on made-up data until it looks like a client in use. wholeWindow
// prepares the database folder and discovery, fills the replica with eight albums, adds two
// WholeWindowNode objects as room and master, and selects the room. Replies from the nodes arrive
// through the event loop, so the function pumps events before it opens the albums and again before
// it returns the window. Both screens share this path and differ only in whether the playlists
// side bar is opened.
const bool wholeWindowResourcesReady = (initClientResources(), true);

// A node that answers the methods it was given, from the event loop.
class WholeWindowNode : public Node
{
public:
    WholeWindowNode(const QString& name, const QStringList& flags, const QVariantMap& answers)
        : m_name(name)
        , m_flags(flags)
        , m_answers(answers)
    {
    }

    QString name() const override { return m_name; }
    QUuid id() const override { return m_id; }
    QString type() const override { return QStringLiteral("pellor"); }
    quint16 httpPort() const override { return 50003; }
    QVariant infoData(QString) const override { return QVariant(); }
    QString softwareVersion() const override { return QStringLiteral("2.3.20060"); }
    QString hardwareVersion() const override { return QStringLiteral("1"); }
    bool hasFlag(QString flag) const override { return m_flags.contains(flag); }
    QHostAddress address() const override { return QHostAddress::LocalHost; }
    bool isLocal() const override { return false; }
    bool isConnected() const override { return true; }
    // Calls that expect no result are dropped, so commands sent to the node change nothing.
    void call(const QString&, const QVariantList&) override {}
    // A method without a prepared answer gives an invalid QVariant here, whereas callWithCallback
    // stays silent for it.
    QVariant synchronousCall(const QString& method, const QVariantList&) override
    {
        return m_answers.value(method);
    }
    void callWithCallback(const QString& method, const QVariantList&, QObject* receiver, const char* slot,
                          QVariant userData) override
    {
        // The receiver gets no callback at all for an unknown method, not even an empty one. A new
        // request made by the window needs an entry in the answers before its reply can show up.
        if (!m_answers.contains(method))
            return;
        const QVariant result = m_answers.value(method);
        QPointer<QObject> target(receiver);
        // Copies the slot name, since the caller's pointer need not be valid any more when the
        // timer fires.
        const QByteArray slotName(slot);
        // Even a zero timeout waits for the event loop, so the caller finishes before its slot
        // runs. The lambda holds copies and not the node itself, and the guarded pointer skips the
        // callback if the receiver has been deleted meanwhile.
        QTimer::singleShot(0, [target, slotName, userData, result] {
            if (target)
                invokeCallback(target, slotName.constData(), userData, result);
        });
    }
    // Subscribers are not kept, so the node never announces changes; what the window learns from
    // it comes from the answers.
    void addSubscriber(QObject*) override {}
    void removeSubscriber(QObject*) override {}

private:
    QString m_name;
    // Made once per node, so the id stays the same for its lifetime but differs from run to run.
    QUuid m_id = QUuid::createUuid();
    QStringList m_flags;
    QVariantMap m_answers;
};

struct WholeWindowAlbum
{
    const char* title;
    const char* artist;
    const char* year;
    QStringList tracks;
};

// Row ids are assigned by hand and refer to each other, so source, artists, albums and tracks must
// keep their numbering in step. The source mask written here is 2, the same value the master
// answers for sourceMaskForUser.
void fillWholeWindowReplica(ClientDb* db)
{
    const auto insert = [db](const char* table, qint64 rowid, const QVariantMap& values) {
        insertScreenRow(db, table, rowid, values);
    };
    const QList<WholeWindowAlbum> albums {
        {"Kind of Blue", "Miles Davis", "1959", {"So What", "Freddie Freeloader", "Blue in Green"}},
        {"Time Out", "The Dave Brubeck Quartet", "1959", {"Blue Rondo a la Turk", "Strange Meadow Lark", "Take Five"}},
        {"Mingus Ah Um", "Charles Mingus", "1959", {"Better Git It in Your Soul", "Goodbye Pork Pie Hat"}},
        {"A Love Supreme", "John Coltrane", "1965", {"Acknowledgement", "Resolution"}},
        {"Moanin'", "Art Blakey", "1958", {"Moanin'", "Are You Real"}},
        {"Somethin' Else", "Cannonball Adderley", "1958", {"Autumn Leaves", "Love for Sale"}},
        {"Blue Train", "John Coltrane", "1957", {"Blue Train", "Moment's Notice"}},
        {"Saxophone Colossus", "Sonny Rollins", "1956", {"St. Thomas", "You Don't Know What Love Is"}},
    };
    insert("source", 1, {{"id", 1}, {"name", "Study Mac"}, {"node", "node"}, {"uuid", "source-1"}, {"state", 0},
                         {"stamp", 1}});
    QStringList artists;
    int track = 1;
    for (int i = 0; i < albums.size(); ++i) {
        const WholeWindowAlbum& album = albums.at(i);
        const QString artist = QString::fromUtf8(album.artist);
        // An artist gets a row only on first sight. John Coltrane comes with albums 4 and 7 but is
        // stored once, as artist 4, which leaves seven artists for eight albums.
        if (!artists.contains(artist)) {
            artists << artist;
            insert("artist", artists.size(), {{"name", artist}, {"sourceMask", 2}, {"source", 1}});
        }
        // List positions start at 0 and row ids at 1. The insert above uses the list's size after
        // appending, which gives the same number.
        const int artistId = artists.indexOf(artist) + 1;
        insert("album", i + 1, {{"title", QString::fromUtf8(album.title)}, {"performer", artistId},
                                {"year", album.year}, {"sourceMask", 2}, {"source", 1}});
        // The track id runs on across albums while the position starts again: the first track of
        // the second album has id 4 and position 1. Durations grow with the id, so track 3 gets
        // 300000 + 21000 = 321000.
        for (int position = 0; position < album.tracks.size(); ++position, ++track) {
            insert("track", track, {{"title", album.tracks.at(position)}, {"duration", 300000 + 7000 * track},
                                    {"streamed", 0}, {"source", 1}, {"sourceMask", 2}, {"album", i + 1},
                                    {"performer", artistId}, {"position", position + 1}});
        }
    }
    insert("playlist", 1, {{"name", "Sunday Morning"}, {"type", "user"}, {"source", 0}});
    insert("playlist", 2, {{"name", "Late Night"}, {"type", "user"}, {"source", 0}});
}

// The window with a master in use and the room playing; with sideBar, the
// playlists side bar opened on its first playlist.
QWidget* wholeWindow(bool sideBar)
{
    ScreenCatalogue::useClientStyle();
    const QString cacheDir = userCachedDataPath();
    // The folder is created before the database code is pointed at it.
    QDir().mkpath(cacheDir);
    setDatabaseDir(cacheDir);
    // Set before the window is asked for, so that whatever the window starts already finds
    // discovery without a network.
    Discovery::setNetworkless(true);
    DCMainWindow* window = DCMainWindow::instance();
    DCMainWindow::DCMainWindowPrivate* d = window->privatePart();

    fillWholeWindowReplica(screenReplica(window, QStringLiteral("whole-window")));
    const QSharedPointer<Node> master(new WholeWindowNode(
        QStringLiteral("Kitchen"), {QStringLiteral("master")}, {{QStringLiteral("sourceMaskForUser"), 2}}));
    // Track "3" is the row id, as text, of "Blue in Green" in the replica. Changing the order of
    // the albums or their tracks changes what the room appears to play.
    const QVariantMap playing {{"track", "3"}, {"state", 3}, {"volume", 0.6}, {"time", 121.0},
                               {"can-next", true}, {"can-previous", true}, {"can-seek", true}, {"queue-count", 9}};
    // The room has no flags, so hasFlag("master") is false for it and true only for the other
    // node.
    const QSharedPointer<Node> room(new WholeWindowNode(
        QStringLiteral("Living Room"), {},
        {{QStringLiteral("playbackInfo"), playing}, {QStringLiteral("isDigitalOutEnabled"), false},
         {QStringLiteral("hasBeenSetup"), true}}));
    NodeFactory::instance()->addNode(room);
    NodeFactory::instance()->addNode(master);
    // The room is selected by id, after both nodes have been added to the factory.
    d->selectRoom(room->id());

    // The answers come from the event loop: the albums once the mask is in.
    QElapsedTimer settle;
    settle.start();
    // Waits a fixed time, not for a condition: events are handled in turns of up to 50 ms until
    // 1.5 seconds have passed. Cutting this short risks opening the albums before the replies are
    // in.
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    window->controller()->showAlbums();
    if (sideBar)
        d->processMenu(QStringLiteral("Playlists"));
    // Gives the albums and the side bar time to fill before the window is handed over. With the
    // first wait, one call takes at least 2.3 seconds.
    settle.restart();
    while (settle.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window;
}

const ScreenCatalogue::Registration wholeWindowScreen(QStringLiteral("shell-whole-window"), QSize(1280, 800),
                                                      [] { return wholeWindow(false); });
const ScreenCatalogue::Registration playlistsWindowScreen(QStringLiteral("shell-whole-window-playlists"),
                                                          QSize(1280, 800), [] { return wholeWindow(true); });

}
