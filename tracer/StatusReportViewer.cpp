/*
 * Turns status reports into a two-column tree, with names or list indexes on the left and plain
 * values on the right. The collector receives reports on the given port and hands them to
 * onGotReport(), which drops nodes already seen and has itemFromVariant() build the rest
 * recursively. The window shows itself and deletes itself on close, so it has to be created with
 * new.
 */
#include "StatusReportViewer.h"

#include <QDebug>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The item for one value under parent (none: a top-level item): a map's
// members and a list's elements become children, anything else shows in
// column 1.
QTreeWidgetItem* itemFromVariant(QTreeWidgetItem* parent, const QVariant& value)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
    if (value.type() == QVariant::Map) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The child is named here because the recursive call fills only column 1 and the
            // children below it.
            QTreeWidgetItem* child = itemFromVariant(item, it.value());
            child->setData(0, Qt::DisplayRole, it.key());
        }
    } else if (value.type() == QVariant::List) {
        const QVariantList list = value.toList();
        for (int i = 0; i < list.size(); ++i) {
            const QVariant& element = list.at(i);
            QTreeWidgetItem* child = itemFromVariant(item, element);
            if (element.type() == QVariant::Map) {
                // Element 0 with the label "disk" shows as "0 - disk"; an element that is not a
                // map shows just its index, with its value in column 1 unless it is a list.
                child->setData(0, Qt::DisplayRole,
                    QStringLiteral("%1 - %2")
                        .arg(i)
                        .arg(element.toMap().value(QStringLiteral("label")).toString()));
            } else {
                child->setData(0, Qt::DisplayRole, i);
            }
        }
    } else {
        item->setData(1, Qt::DisplayRole, value);
    }
    return item;
}

}

StatusReportViewer::StatusReportViewer(quint16 port)
{
    setAttribute(Qt::WA_DeleteOnClose);
    tree = new QTreeWidget;
    tree->setColumnCount(2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree);

    collector = new StatusReport::ReportCollector(port, this);
    // Another viewer (or any program) holding the port means no reports at
    // all: say so rather than stay empty without a word.
    if (!collector->isListening()) {
        qWarning().noquote()
            << QStringLiteral("StatusReportViewer: cannot receive status reports on port %1: %2")
                   .arg(port)
                   .arg(collector->errorString());
    }
    connect(collector, &StatusReport::ReportCollector::gotReport, this,
        &StatusReportViewer::onGotReport);
    show();
}

StatusReportViewer::~StatusReportViewer()
{
    qDebug() << "destroyed";
}

void StatusReportViewer::onGotReport(QVariant report)
{
    const QVariantMap map = report.toMap();
    const QString uuid = map.value(QStringLiteral("uuid")).toString();
    // Only the first report of a uuid is shown; reports without one all count as the same node.
    if (seenNodes.contains(uuid))
        return;
    seenNodes.insert(uuid);
    const QString name = map.value(QStringLiteral("name")).toString();
    const QString application = map.value(QStringLiteral("application")).toString();

    QTreeWidgetItem* top = itemFromVariant(nullptr, report);
    // Both values go into one arg() call, so a "%2" inside the application name is not taken for a
    // placeholder.
    top->setText(0, QStringLiteral("%1 - %2").arg(application, name));
    tree->addTopLevelItem(top);
}
