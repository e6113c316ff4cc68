// The tracer's status report viewer with the reports of two nodes.

#include "ScreenCatalogue.h"

#include "StatusReportViewer.h"

#include <QTreeWidget>

namespace {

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
