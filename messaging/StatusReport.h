#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

// A program's description of itself on demand: who it is, how long it has
// run, and one item from every object that registered for it. A tracer asks
// for it by a broadcast status request; the answer travels back over TCP as
// one UTF-8 JSON text per connection.
namespace StatusReport {

// Adds the object (which offers an invokable `QVariant statusReport()`)
// once; deleted objects are skipped and their places pruned.
void registerReportable(QObject* object);

// The report as UTF-8 JSON text.
QByteArray generateReport();

// Delivers the report to host:port by a self-deleting ReportSender and
// returns at once. Port 0, a null host, and a host answered within the
// last REPLY_INTERVAL_MS are ignored.
void sendReport(const QHostAddress& host, quint16 port);

// A requester gets at most one report in this period, however many status
// requests it sends (each request is broadcast twice anyway).
constexpr int REPLY_INTERVAL_MS = 5000;

// How many live registered objects there are (for tests and diagnostics).
int reportableCount();

}
