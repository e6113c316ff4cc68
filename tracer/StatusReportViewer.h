#pragma once

#include "ReportCollector.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

class QTreeWidget;

// A window that shows the status report of every node that answers a status
// request, one expandable tree per node. It deletes itself when closed.
class StatusReportViewer : public QWidget
{
    Q_OBJECT
public:
    // Reports arrive on the collector's port; tests may name another.
    explicit StatusReportViewer(
        quint16 port = StatusReport::ReportCollector::COLLECTOR_PORT);
    ~StatusReportViewer() override;

private slots:
    void onGotReport(QVariant report);

private:
    QTreeWidget* tree = nullptr;
    StatusReport::ReportCollector* collector = nullptr;
    QSet<QString> seenNodes;
};
