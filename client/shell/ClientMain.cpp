/*
 * Runs the client from start to exit. It splits the command line between Qt and its own parser,
 * sets up the application, the cache folder and the settings, then creates the main window and
 * styles it. Depending on the first run it enters the event loop or goes straight to the cleanup.
 * The order matters at both ends: widgets need a living QApplication, so it is created before the
 * window and deleted after it.
 */
#include "ClientMain.h"

#include "Application.h"
#include "ClientImageCache.h"
#include "ClientResources.h"
#include "CommandLineParser.h"
#include "DCMainWindow.h"
#include "DatabasePaths.h"
#include "Logging.h"
#include "NodeFactory.h"
#include "Platform.h"
#include "ScreenProvider.h"
#include "Settings.h"
#include "ShellPieces.h"
#include "ShutdownManager.h"
#include "Style.h"
#include "ThreadCount.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTextStream>

#include <vector>

namespace {

// The names must match the strings given to isOptionSet() and optionValue() in clientMain().
OptionItemDescription options[] = {
    {QStringLiteral("debug"), QStringLiteral("put client into debug mode"), OptionItemDescription::NONE},
    {QStringLiteral("help"), QStringLiteral("help"), OptionItemDescription::NONE},
    {QStringLiteral("stylesheet"), QStringLiteral("specify a stylesheet to be used"), OptionItemDescription::STRING},
    {QString(), QString(), OptionItemDescription::NONE},
};

// Sets the sheet on both the application and the window. A file that cannot be read is only
// logged, and the client goes on without the sheet.
void applyStyleSheet(const QString& path, DCMainWindow* window)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "failed to read stylesheet:" << path;
        return;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    qApp->setStyleSheet(sheet);
    window->setStyleSheet(sheet);
}

}

int clientMain(int& argc, char** argv, ShellPieces& pieces)
{
    ovInitLogging(QStringLiteral("orvane-client"));

    // QApplication takes "--stylesheet FILE" as its own option and removes
    // it; the client's option would never be seen. Parse the whole command
    // line as given, and leave that option out of what QApplication gets.
    QStringList arguments;
    // Holds pointers into argv, not copies. QApplication keeps using this array and qtArgc by
    // reference, so both must outlive app.
    std::vector<char*> qtArgv;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        const QByteArray arg(argv[i]);
        // For "client --stylesheet a.css --debug" the parser gets all four words and Qt gets
        // "client" and "--debug". If the file name is missing, i reaches argc and the loop ends
        // without reading past the arguments.
        if (i > 0 && (arg == "--stylesheet" || arg == "-stylesheet")) {
            ++i;
            if (i < argc)
                arguments << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        qtArgv.push_back(argv[i]);
    }
    // Counted before the closing null is added, as argc does not include it.
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    auto* app = new QApplication(qtArgc, qtArgv.data());
    QApplication::setStyle(new Style);

    app->setProperty("start-time", QDateTime::currentDateTime());
    app->setProperty("name", computerName());
    initClientResources();
    QFontDatabase::addApplicationFont(QStringLiteral(":/systemfont"));

    QCoreApplication::setApplicationName(QStringLiteral("ZeduzezIridad"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvane.net"));
    QCoreApplication::setApplicationVersion(Application::version());

    // The signal comes as exec() ends, so killAll() runs before the window is deleted below.
    QObject::connect(app, &QCoreApplication::aboutToQuit, ShutdownManager::instance(), &ShutdownManager::killAll);

    const QString cacheDir = userCachedDataPath();
    // Without the folder the replica can't be written; say so rather than
    // fail later without a word.
    if (cacheDir.isEmpty() || (!QDir(cacheDir).exists() && !QDir().mkpath(cacheDir)))
        qWarning() << "failed to create the cache folder:" << cacheDir;
    qDebug() << "userCacheDir:" << cacheDir;
    setDatabaseDir(cacheDir);

    auto* parser = new CommandLineParser;
    parser->init(options);
    // Leaves before the settings, the window and the pieces are set up, so only the parser and app
    // need deleting.
    if (parser->parse(arguments) < 0 || parser->isOptionSet(QStringLiteral("help"))) {
        const QString program = arguments.value(0);
        qDebug() << "usage:" << program;
        qDebug().noquote() << parser->description();
        QTextStream out(stdout);
        out << "usage: " << program << "\n" << parser->description() << "\n";
        out.flush();
        delete parser;
        delete app;
        return 0;
    }

    Settings::init(QSettings::UserScope, QString());
    // Written at every start, so a start without --debug turns an earlier debug setting off again.
    Settings::setValue<bool>(Settings::SECTION_GENERAL + Settings::DEBUG,
        parser->isOptionSet(QStringLiteral("debug")));

    // Only the pointer is registered: pieces stays the caller's and must live until the instance
    // is cleared below.
    ShellPieces::setInstance(&pieces);
    if (ScreenProvider* screens = pieces.screens())
        ScreenProvider::setInstance(screens);

    DCMainWindow* window = DCMainWindow::instance();
    applyStyleSheet(parser->isOptionSet(QStringLiteral("stylesheet"))
            ? parser->optionValue(QStringLiteral("stylesheet"))
            : QStringLiteral(":/css/style.css"),
        window);
    ClientImageCache::instance()->setResizeMode(Qt::KeepAspectRatio, Qt::SmoothTransformation);

    int result = 0;
    // If haveFirstRun() is true the loop starts directly. Otherwise runFirstRun() decides: true
    // refreshes the room and starts the loop, false skips it and the client ends with 0.
    if (pieces.haveFirstRun()) {
        pieces.initUpdater();
        result = QApplication::exec();
    } else if (pieces.runFirstRun(window->discovery(), window->controller())) {
        window->roomChanged();
        pieces.initUpdater();
        result = QApplication::exec();
    }

    // The window goes first, while the application and the registered pieces are still there for
    // its destructor.
    delete window;
    delete parser;
    ScreenProvider::setInstance(nullptr);
    ShellPieces::setInstance(nullptr);
    // The connections to the master and the players read on threads of
    // their own: they end and are joined before the exit.
    NodeFactory::releaseInstance();
    delete app;
    qDebug() << "Orvane: threads running at exit:" << runningThreadCount();
    return result;
}
