// The tracer's splash, its window with rows of every colour (as it opens, with
// a row found by the search, and with a search that finds nothing), and its
// status report viewer with the reports of two nodes.

#include "ScreenCatalogue.h"

#include "LogFilterProxyModel.h"
#include "LogModel.h"
#include "LogView.h"
#include "StatusReportViewer.h"
#include "Tracer.h"

#include <QLineEdit>
#include <QSplashScreen>
#include <QTreeWidget>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initTracerScreenResources()
{
    Q_INIT_RESOURCE(tracer);
}

namespace {

QWidget* tracerSplash()
{
    initTracerScreenResources();
    auto* splash = new QSplashScreen(QPixmap(QStringLiteral(":splash")));
    splash->showMessage(
        QStringLiteral("Joining network..."), Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    // A splash is its picture, at the picture's size: drawn any wider it
    // would show blank beside the picture and its message off centre.
    splash->setFixedSize(splash->size());
    return splash;
}

LogModel::Entry logRow(const QString& app, int severity, const QString& message)
{
    LogModel::Entry entry;
    entry.host = QStringLiteral("study-mac");
    entry.address = QHostAddress(QStringLiteral("10.0.1.12"));
    entry.timestamp = QStringLiteral("2026-12-14T09:12:44.%1Z").arg(100 + severity * 37);
    entry.app = app;
    entry.pid = 4242;
    entry.severity = severity;
    entry.message = message;
    entry.multiLine = message.contains(QLatin1Char('\n'));
    return entry;
}

QWidget* tracerWindow()
{
    // Not started: the window shows without announcing or opening a log file.
    auto* tracer = new Tracer;
    tracer->init();
    auto* proxy = qobject_cast<LogFilterProxyModel*>(tracer->findChild<LogView*>()->model());
    auto* model = qobject_cast<LogModel*>(proxy->sourceModel());
    model->addMark(QStringLiteral("Tracer Starting"));
    model->addNote(QStringLiteral("on port:43817"));
    const char* texts[] = { "emergency: out of memory", "alert: database damaged",
        "critical: cannot write the replica", "error: connection refused",
        "warning: slow reply from the master", "notice: library import started",
        "info: 1284 tracks", "debug: polling the players" };
    for (int severity = 0; severity < 8; ++severity)
        model->appendEntry(logRow(severity % 2 ? "Source" : "Orvane", severity, texts[severity]));
    model->appendEntry(logRow("Orvane", 6, "a report of two lines:\nthe second line"));
    model->addMark(QStringLiteral("before restart"));
    return tracer;
}

// The window after the search field's text and a press of "Next".
QWidget* tracerSearch(const QString& text)
{
    auto* tracer = static_cast<Tracer*>(tracerWindow());
    tracer->findChild<QLineEdit*>(QStringLiteral("searchInput"))->setText(text);
    tracer->onFindNext();
    return tracer;
}

const ScreenCatalogue::Registration tracerSplashScreen(
    QStringLiteral("tracer-splash"), QSize(), tracerSplash);
const ScreenCatalogue::Registration tracerWindowScreen(
    QStringLiteral("tracer-window"), QSize(900, 420), tracerWindow);
const ScreenCatalogue::Registration tracerSearchScreen(
    QStringLiteral("tracer-window-search"), QSize(900, 420), [] { return tracerSearch(QStringLiteral("import")); });
const ScreenCatalogue::Registration tracerNoMatchScreen(
    QStringLiteral("tracer-window-no-match"), QSize(900, 420), [] { return tracerSearch(QStringLiteral("nowhere")); });

QVariantMap report(const QString& application, const QString& name, const QString& uuid,
    const QVariantList& items)
{
    return QVariantMap { { "application", application }, { "name", name }, { "uuid", uuid },
        { "version", "0.5.20060" }, { "path", "/usr/bin/" + application }, { "pid", 4242 },
        { "start-time", "2026-12-14T09:12:44" }, { "uptime-secs", 18342 }, { "items", items } };
}

QWidget* statusReports()
{
    // Port 0: the screen shows reports handed to it, not ones from the network.
    auto* viewer = new StatusReportViewer(0);
    viewer->setWindowTitle(QStringLiteral("Status reports"));
    const QVariantMap source = report("Source", "study-mac", "{3f2a9c1e-5b7d-4e08-9a61-0c4d2b8e7f15}",
        { QVariantMap { { "label", "SourceManager" }, { "libraries", 2 }, { "state", "idle" } },
            QVariantMap { { "label", "Library" }, { "name", "Music" }, { "tracks", 1284 } },
            QVariantMap { { "label", "Discovery" }, { "master", "Living room" } } });
    const QVariantMap player = report("pellor", "Living room", "{8c1e4f20-7a3b-4d59-b6e2-19f0a5c73d48}",
        { QVariantMap { { "label", "Pellor" }, { "master", true } } });
    for (const QVariantMap& one : { source, player })
        QMetaObject::invokeMethod(viewer, "onGotReport", Q_ARG(QVariant, one));
    // The desktop source's tree open down to its first item.
    auto* tree = viewer->findChild<QTreeWidget*>();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    tree->expandItem(top);
    const QList<QTreeWidgetItem*> items = tree->findItems(
        QStringLiteral("items"), Qt::MatchExactly | Qt::MatchRecursive);
    if (!items.isEmpty()) {
        tree->expandItem(items.first());
        tree->expandItem(items.first()->child(0));
    }
    tree->setColumnWidth(0, 260);
    return viewer;
}

const ScreenCatalogue::Registration statusReportsScreen(
    QStringLiteral("tracer-status-reports"), QSize(560, 580), statusReports);

}
