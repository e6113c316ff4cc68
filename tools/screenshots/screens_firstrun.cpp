// Screens of the first-run wizard: each of its six pages in the wizard's
// frame, reached as a user reaches it. The screenshot run starts the
// players' stand-in (tests/fixtures/pellor.py) in its own network
// namespace: the master "Den" with the user "Bob" and the player "Hall";
// the wizard's discovery finds them and each screen walks there with Next.
// Without them (no fixture, no interface that broadcasts, no master heard
// in time) the wizard is moved on through its own steps, as a master's
// answer would move it, and says so on standard error.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "Discovery.h"
#include "FirstRun.h"
#include "ShellPieces.h"
#include "client/updates/UpdatePrompter.h"
#include "cmake/CheckoutDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

const bool firstRunScreenResourcesReady = (initClientResources(), true);
const int FIRSTRUN_SCREEN_WAIT_MS = 20000;

// Runs the event loop until `done` holds or the time is up. Nothing here
// opens a modal window: a screen must never wait on a user.
bool firstRunScreenWait(const std::function<bool()>& done, int ms = FIRSTRUN_SCREEN_WAIT_MS)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// The boxes the walk may raise, answered at once with their default and
// said on standard error: a modal box would hold the run for good.
class FirstRunScreenPieces : public ShellPieces
{
public:
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override
    {
        std::fprintf(stderr, "firstrun screens: question \"%s\" answered\n", qPrintable(title));
        return defaultButton;
    }
    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon, QWidget*, const QString& title,
        const QString&, QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override
    {
        std::fprintf(stderr, "firstrun screens: box \"%s\" closed\n", qPrintable(title));
        return defaultButton;
    }
    void information(QWidget*, const QString& title, const QString&) override { said(title); }
    void warning(QWidget*, const QString& title, const QString&) override { said(title); }
    void critical(QWidget*, const QString& title, const QString&, const QString&) override { said(title); }

private:
    static void said(const QString& title)
    {
        std::fprintf(stderr, "firstrun screens: box \"%s\" closed\n", qPrintable(title));
    }
};

class FirstRunScreenPrompter : public UpdatePrompter
{
public:
    QMessageBox::StandardButton question(const QString& title, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override
    {
        std::fprintf(stderr, "firstrun screens: update question \"%s\" answered\n", qPrintable(title));
        return defaultButton;
    }
    void warning(const QString& title, const QString&) override
    {
        std::fprintf(stderr, "firstrun screens: update warning \"%s\" closed\n", qPrintable(title));
    }
    void information(const QString&, const QString&) override {}
    QMessageBox::StandardButton offer(const QString&, const QString&, QMessageBox::StandardButtons) override
    {
        return QMessageBox::No;
    }
};

// The stand-in players and the discovery that finds them, made for the
// first wizard screen that walks and kept until the welcome screen (the
// last of the wizard's, by name) or the application's end.
class FirstRunScreenNetwork
{
public:
    static FirstRunScreenNetwork& instance()
    {
        static FirstRunScreenNetwork network;
        return network;
    }

    bool isUp() const { return m_up; }
    Discovery* discovery() const { return m_discovery; }

    // Stops the players and the discovery, if they were started: the
    // screens after the wizard's own must not find them.
    static void stop()
    {
        if (!s_started)
            return;
        FirstRunScreenNetwork& network = instance();
        network.m_up = false;
        if (network.m_discovery) {
            network.m_discovery->shutdown();
            delete network.m_discovery;
            network.m_discovery = nullptr;
        }
        for (QProcess* player : s_players) {
            player->write("quit\n");
            if (!player->waitForFinished(5000)) {
                player->kill();
                player->waitForFinished();
            }
            delete player;
        }
        s_players.clear();
    }

private:
    FirstRunScreenNetwork()
    {
        const QString fixture = QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/tests/fixtures/pellor.py");
        if (!QFile::exists(fixture)) {
            std::fprintf(stderr, "firstrun screens: no stand-in at %s\n", qPrintable(fixture));
            return;
        }
        s_started = true;
        const QStringList quick {"--interval", "1000", "--quiet"};
        start(fixture, QStringList {"--master", "--users", "[\"Bob\"]", "--name", "Den"} + quick);
        start(fixture, QStringList {"--name", "Hall"} + quick);
        qAddPostRoutine(&FirstRunScreenNetwork::stop);
        m_discovery = new Discovery(nullptr);
        m_up = m_discovery->init()
            && firstRunScreenWait([this] { return m_discovery->haveMaster() && m_discovery->rooms().size() >= 2; });
        if (!m_up)
            std::fprintf(stderr, "firstrun screens: the stand-ins were not heard; pages shown without them\n");
    }

    void start(const QString& fixture, const QStringList& arguments)
    {
        auto* player = new QProcess;
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->setStandardOutputFile(QProcess::nullDevice());
        player->start(QStringLiteral("python3"), QStringList {fixture} + arguments);
        s_players << player;
    }

    static QList<QProcess*> s_players;
    static bool s_started;
    Discovery* m_discovery = nullptr;
    bool m_up = false;
};

QList<QProcess*> FirstRunScreenNetwork::s_players;
bool FirstRunScreenNetwork::s_started = false;

QString firstRunScreenPage(FirstRun* wizard)
{
    auto* contents = wizard->findChild<QWidget*>(QStringLiteral("contents"));
    QString name;
    for (QObject* child : contents->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && contents->layout()->indexOf(widget) >= 0)
            name = widget->objectName();
    }
    return name;
}

// Next as the user presses it, once it is on; then until the page shows
// what it has fetched.
bool firstRunScreenNext(FirstRun* wizard, const QString& expected)
{
    auto* next = wizard->findChild<QPushButton*>(QStringLiteral("firstRunNext"));
    if (!firstRunScreenWait([next] { return next->isEnabled(); }))
        return false;
    next->click();
    if (!firstRunScreenWait([&] { return firstRunScreenPage(wizard) == expected; }))
        return false;
    if (expected == QLatin1String("manageRooms")) {
        // The first room's name in its field.
        auto* name = wizard->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
        firstRunScreenWait([name] { return name && !name->text().isEmpty(); });
    } else if (expected == QLatin1String("addUser") || expected == QLatin1String("selectMaster")) {
        // The master's users, or its players, listed: Next comes on.
        firstRunScreenWait([next] { return next->isEnabled(); });
    }
    return true;
}

// The wizard shown on its page number `steps` (0 the welcome page).
QWidget* firstRunScreen(int steps)
{
    (void)firstRunScreenResourcesReady;
    ScreenCatalogue::useClientStyle();
    const QStringList pages {"welcome-noreg", "selectMaster", "checkForUpdates", "manageRooms",
                             "addUser", "importMusic"};
    static FirstRunScreenPieces pieces;
    static FirstRunScreenPrompter prompter;
    // The welcome page asks nothing of the network; it comes last of the
    // wizard's screens, and the stand-ins and the walk's answers go before
    // the screens after it.
    const bool walk = steps > 0;
    ShellPieces::setInstance(walk ? &pieces : nullptr);
    UpdatePrompter::setInstance(walk ? &prompter : nullptr);
    if (!walk)
        FirstRunScreenNetwork::stop();
    else if (FirstRunScreenNetwork& network = FirstRunScreenNetwork::instance(); network.isUp()) {
        auto* wizard = new FirstRun(nullptr, network.discovery(), nullptr);
        wizard->setModal(false);
        wizard->show();
        bool walked = true;
        for (int step = 1; step <= steps && walked; ++step)
            walked = firstRunScreenNext(wizard, pages.at(step));
        if (walked)
            return wizard;
        std::fprintf(stderr, "firstrun screens: the walk to %s stopped at %s\n", qPrintable(pages.at(steps)),
                     qPrintable(firstRunScreenPage(wizard)));
        delete wizard;
    }
    // The wizard's discovery, never started (no master, no players), goes
    // with the wizard.
    auto* discovery = new Discovery(nullptr);
    auto* wizard = new FirstRun(nullptr, discovery, nullptr);
    discovery->setParent(wizard);
    wizard->setModal(false);
    for (int step = 1; step <= steps; ++step) {
        // The master page goes on when the master reports back; the others
        // on Next.
        QMetaObject::invokeMethod(wizard, step == 2 ? "onDidSetMaster" : "onNext");
    }
    return wizard;
}

const QSize firstRunScreenSize(800, 550);
const ScreenCatalogue::Registration firstRunWelcome(QStringLiteral("firstrun-welcome"),
    firstRunScreenSize, [] { return firstRunScreen(0); });
const ScreenCatalogue::Registration firstRunMaster(QStringLiteral("firstrun-master"),
    firstRunScreenSize, [] { return firstRunScreen(1); });
const ScreenCatalogue::Registration firstRunUpdates(QStringLiteral("firstrun-updates"),
    firstRunScreenSize, [] { return firstRunScreen(2); });
const ScreenCatalogue::Registration firstRunRooms(QStringLiteral("firstrun-rooms"),
    firstRunScreenSize, [] { return firstRunScreen(3); });
const ScreenCatalogue::Registration firstRunUsers(QStringLiteral("firstrun-users"),
    firstRunScreenSize, [] { return firstRunScreen(4); });
const ScreenCatalogue::Registration firstRunMusic(QStringLiteral("firstrun-music"),
    firstRunScreenSize, [] { return firstRunScreen(5); });

}
