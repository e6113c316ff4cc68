#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class Ui_TracerWindow;

// The tracer's main window. At start it asks the network whether another
// tracer runs and waits five seconds behind a splash screen; then it
// announces itself, so that every node sends it its syslog datagrams. Each
// datagram becomes a row of the table and a line of the day's log file on
// the desktop.
class Tracer : public QWidget
{
    Q_OBJECT
public:
    class TracerPrivate;
    using Clock = std::function<QDateTime()>;

    Tracer();
    ~Tracer() override;

    // Binds the log socket and starts the start phase; false (after the
    // "Network failure" box) when the socket cannot be bound.
    bool init();

    // The clock that dates the log file (the local time by default).
    void setClock(const Clock& clock);
    // The log socket's local port; 0 before init().
    quint16 logPort() const;
    // The path of the open log file; empty before the first check.
    QString logFilePath() const;

public slots:
    void onPendingDatagrams();
    void onBroadcastReceived(QVariant data, QHostAddress sender);
    void onStartTimeout();
    void onClear();
    void onInsertMark();
    void onFindNext();
    void onFindPrevious();
    void addMark(const QString& label);
    void onCheckLogFile();
    void onResetFilters();
    void onReport();

private:
    void scrollIfFollowing();

    TracerPrivate* d;
    Ui_TracerWindow* ui = nullptr;
};
