// The "Music Libraries" page: libraries pending, importing, shared and
// offline on a master and a desktop source in this process; the import
// report of one of them (a file the source stopped in among the formats); the credentials prompt of a network share.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "Discovery.h"
#include "LibraryPeers.h"
#include "LocalSourceControl.h"
#include "MusicLibraryWidget.h"
#include "NetworkShareStep.h"
#include "RecordingNode.h"
#include "ShareMusicDialog.h"
#include "ShellPieces.h"
#include "ToplevelDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Drives the real ShareMusicDialog against recorded nodes, and also shows the credentials prompt
// on its own. ShareScreenPeers supplies the master, the desktop source and the folder chooser,
// with answers prepared in its constructor. shareMusicScreen installs it globally, waits for the
// rows, adds a folder, selects the shared library and can open its import report. The order
// matters, since each step works on what the one before has put on the page. The global hooks are
// cleared when the dialog is destroyed.
const bool shareMusicScreenResources = (initClientResources(), true);

// These ids tie the parts together: the master lists libraries under them, the source answers for
// them, and shareMusicScreen finds the shared row by its id. They differ in the last digit.
const char* const SHARE_SCREEN_IMPORTING = "{2b7c8f4e-1d3a-4e6b-9c2d-7a1e5f3b8c01}";
const char* const SHARE_SCREEN_SHARED = "{2b7c8f4e-1d3a-4e6b-9c2d-7a1e5f3b8c02}";
const char* const SHARE_SCREEN_OFFLINE = "{2b7c8f4e-1d3a-4e6b-9c2d-7a1e5f3b8c03}";

// The desktop source: one library importing, the others idle.
class ShareScreenSource : public RecordingNode
{
public:
    using RecordingNode::RecordingNode;
    void callWithCallback(const QString& method, const QVariantList& params, QObject* receiver,
        const char* slot, QVariant userData) override
    {
        // Just the sync status of the importing library is answered here; other methods and other
        // libraries get the base class's recorded answers.
        if (method != QLatin1String("sourceSyncStatus")
            || params.value(0).toString() != QLatin1String(SHARE_SCREEN_IMPORTING)) {
            RecordingNode::callWithCallback(method, params, receiver, slot, userData);
            return;
        }
        // The answer is delivered later, and the receiver may be deleted in the meantime; the
        // QPointer then turns null and the callback is skipped.
        const QPointer<QObject> target(receiver);
        // Copies the text, because the caller's pointer need not stay valid until the timer fires.
        const QByteArray slotName(slot);
        // A zero timer runs from the event loop, so the caller has returned before its callback
        // arrives. With this node as context, the timer is dropped if the node is destroyed first.
        QTimer::singleShot(0, this, [target, slotName] {
            if (target)
                invokeCallback(target, slotName.constData(), QVariant(),
                    QVariantList {2, 310, 1204});
        });
    }
};

// The page's master and local source, and its folder chooser.
class ShareScreenPeers : public LibraryPeers, public ShellPieces
{
public:
    ShareScreenPeers()
    {
        // Started before the nodes are created, since both are given its address.
        clock.start();
        masterNode.reset(new RecordingNode(QStringLiteral("master"), &calls, &clock));
        sourceNode.reset(new ShareScreenSource(QStringLiteral("Study iMac"), &calls, &clock));
        masterNode->answer(QStringLiteral("nodeForSourceId"), sourceNode->id().toString());
        // The last entry's 1204 tracks match the total in ShareScreenSource's sync status, where
        // 310 are counted.
        masterNode->answer(QStringLiteral("listSources"),
            QVariantList {library(SHARE_SCREEN_OFFLINE, 3, "Party disk", "usbdisk", false, 512),
                library(SHARE_SCREEN_SHARED, 2, "Classical", "musicfolder", true, 2211),
                library(SHARE_SCREEN_IMPORTING, 1, "Jazz", "networkdisk", true, 1204)});
        // The answer for libraries that are not importing; ShareScreenSource overrides it for the
        // one that is.
        sourceNode->answer(QStringLiteral("sourceSyncStatus"), QVariantList {0, -1, -1});
        sourceNode->answer(QStringLiteral("findSource"), QString());
        sourceNode->answer(QStringLiteral("willSourceSyncAutomatically"), true);
        // The total matches the 2211 tracks of "Classical" in the master's list. Two "wma" entries
        // differ in their path alone, "VoRbIs" has mixed case, and "stopped-reading" stands where
        // the others have a format.
        sourceNode->answer(QStringLiteral("sourceImportReport"),
            QVariantMap {{QStringLiteral("uuid"), QString::fromLatin1(SHARE_SCREEN_SHARED)},
                {QStringLiteral("tracks"), 2211},
                {QStringLiteral("filtered"),
                    QVariantList {QVariantList {"wma", 44100, 16, true, "/a.wma"},
                        QVariantList {"wma", 44100, 16, true, "/b.wma"},
                        QVariantList {"flac", 192000, 24, false, "/c.flac"},
                        QVariantList {"aac", 44100, 16, true, "/d.m4p"},
                        QVariantList {"VoRbIs", 0, 0, false, "/e.ogg"},
                        QVariantList {"stopped-reading", 0, 0, false, "/f.mp3"}}}});
    }

    // Makes one entry of the master's list. The path follows from the name, so "Jazz" becomes
    // /home/user/Music/Jazz.
    static QVariantMap library(
        const char* uuid, int id, const char* name, const char* type, bool online, int tracks)
    {
        return {{QStringLiteral("uuid"), QString::fromLatin1(uuid)}, {QStringLiteral("id"), id},
            {QStringLiteral("name"), QString::fromLatin1(name)},
            {QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("online"), online},
            {QStringLiteral("path"), QStringLiteral("/home/user/Music/") + QString::fromLatin1(name)},
            {QStringLiteral("numTracks"), tracks}};
    }

    QSharedPointer<Node> master(Discovery*) override { return masterNode; }
    QSharedPointer<Node> localSource(Discovery*) override { return sourceNode; }
    // Knows the desktop source alone; any other id, the master's included, gives a null pointer.
    QSharedPointer<Node> node(const QUuid& id) override
    {
        return id == sourceNode->id() ? sourceNode.staticCast<Node>() : QSharedPointer<Node>();
    }
    void callOnAllRooms(Discovery*, const QString&, const QVariantList&) override { }
    // Returns a fixed folder at once, so clicking the add button does not stop at a dialog waiting
    // for an answer.
    QString existingDirectory(QWidget*, const QString&, const QString&) override
    {
        return QStringLiteral("/home/user/Music/Podcasts");
    }

    // The clock and the call list are declared ahead of the nodes that receive their addresses, so
    // they are destroyed after the node pointers are released.
    QElapsedTimer clock;
    QList<RecordingNode::Call> calls;
    QSharedPointer<RecordingNode> masterNode;
    QSharedPointer<RecordingNode> sourceNode;
};

// Created on the first call, not at program start, and kept until the program exits. Both page
// screens therefore share the same nodes and the same list of recorded calls.
ShareScreenPeers& shareScreenPeers()
{
    static ShareScreenPeers peers;
    return peers;
}

// Tests the condition before processing events, so a condition already met costs no time. It gives
// the caller no sign when the 5 seconds run out.
void shareScreenWait(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The page in its dialog frame, its rows listed and one folder pending.
QWidget* shareMusicScreen(bool report)
{
    ScreenCatalogue::useClientStyle();
    ShareScreenPeers& peers = shareScreenPeers();
    // Installed before the page is created, so the page finds these peers from its first request
    // on.
    LibraryPeers::setInstance(&peers);
    ShellPieces::setInstance(&peers);
    LocalSourceControl::setNodeProvider([] { return shareScreenPeers().sourceNode.staticCast<Node>(); });
    // Handed to the page as its discovery; the peers ignore this argument and return their own
    // nodes. Being static, it outlives the dialogs that point to it.
    static Discovery discovery(nullptr);

    auto* dialog = new ToplevelDialog(nullptr);
    auto* page = new ShareMusicDialog(nullptr, dialog);
    page->setDiscovery(&discovery);
    dialog->setCentralWidget(page);
    dialog->setMinimumSize(600, 450);
    // Takes the hooks out again when the dialog is gone, so that a later screen does not run
    // against these peers.
    QObject::connect(dialog, &QObject::destroyed, [] {
        LibraryPeers::setInstance(nullptr);
        ShellPieces::setInstance(nullptr);
        LocalSourceControl::setNodeProvider(LocalSourceControl::NodeProvider());
    });

    auto* add = page->findChild<QToolButton*>(QStringLiteral("addButton"));
    shareScreenWait([page] { return page->findChildren<MusicLibraryWidget*>().size() >= 3; });
    // click() does nothing on a disabled button, so the folder would not be added without this
    // wait.
    shareScreenWait([add] { return add->isEnabled(); });
    add->click();
    // The shared library's row selected; its report shown on request.
    for (MusicLibraryWidget* row : page->findChildren<MusicLibraryWidget*>()) {
        // Emits the row's own signal, which selects it as a click would, without needing a mouse
        // event or a visible window.
        if (row->libraryId() == QLatin1String(SHARE_SCREEN_SHARED))
            emit row->clicked();
    }
    // Rows fetch their state from the source a few turns later.
    QElapsedTimer settle;
    settle.start();
    // A fixed pause of 300 milliseconds that keeps events running, in place of a condition to test
    // as in the waits above.
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (report) {
        // Comes after the shared row was selected, because the source's prepared report carries
        // that library's id.
        page->onReport();
        auto* stack = page->findChild<QStackedWidget*>(QStringLiteral("stack"));
        // The report is ready to show once the stack has switched to its second page, index 1.
        shareScreenWait([stack] { return stack->currentIndex() == 1; });
    }
    return dialog;
}

QWidget* shareCredentialsScreen()
{
    ScreenCatalogue::useClientStyle();
    // The escaped text is the share \\NAS\MUSIC. The prompt has no parent and starts from a
    // default-constructed UsernamePassword.
    return NetworkShareStep::createPrompt(nullptr, QStringLiteral("\\\\NAS\\MUSIC"), UsernamePassword());
}

const ScreenCatalogue::Registration shareMusicLibraries(
    QStringLiteral("setup-share-music"), QSize(), [] { return shareMusicScreen(false); });
const ScreenCatalogue::Registration shareMusicReport(
    QStringLiteral("setup-share-music-report"), QSize(), [] { return shareMusicScreen(true); });
// The function takes no arguments and is passed directly; the two above need a lambda to fix their
// report argument.
const ScreenCatalogue::Registration shareMusicCredentials(
    QStringLiteral("setup-share-credentials"), QSize(), shareCredentialsScreen);

} // namespace
