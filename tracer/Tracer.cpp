/*
 * Ties the log socket, the network broadcast and the window together. init() binds the socket,
 * asks for other tracers and builds the widgets, but shows only the splash; after the start phase
 * onStartTimeout() announces this tracer, opens the log file and begins receiving. From then on
 * arriving datagrams are drained in batches into the log model, which the view sees through the
 * filter proxy. If another tracer is heard during the start phase, the start is abandoned and the
 * application quits. init() has to succeed before the slots are used, because they dereference
 * objects it creates.
 */
#include "Tracer.h"

#include "Application.h"
#include "Broadcast.h"
#include "LogFilterProxyModel.h"
#include "LogFinder.h"
#include "LogModel.h"
#include "LogReceiver.h"
#include "LogView.h"
#include "StatusReportViewer.h"
#include "TracerPrivate.h"
#include "Ui_TracerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QToolButton>

// Outside any namespace, as Q_INIT_RESOURCE requires; the call also keeps
// the linker from dropping the splash of a static library.
static void initTracerResources()
{
    Q_INIT_RESOURCE(tracer);
}

namespace {

constexpr int START_PHASE_MS = 5000;
constexpr int LOG_FILE_CHECK_MS = 60000;

}

Tracer::Tracer()
    : QWidget(nullptr)
    , d(new TracerPrivate)
{
}

Tracer::~Tracer()
{
    // TracerPrivate does not delete the splash, so it goes here. ui only holds pointers: the
    // widgets are children of this window and go with it.
    delete d->splash;
    delete d;
    delete ui;
}

bool Tracer::init()
{
    d->receiver = new LogReceiver;
    d->logModel = new LogModel;
    d->proxyModel = new LogFilterProxyModel;
    d->proxyModel->setSourceModel(d->logModel);

    // The bind comes before anything is shown; on failure ui, splash and broadcast stay null,
    // which the deletes at destruction accept.
    if (!d->receiver->bind()) {
        qWarning() << "bind failed";
        QMessageBox::warning(nullptr, QStringLiteral("Network failure"),
            QStringLiteral("Failed to bind network port, logging won't work (%1)")
                .arg(d->receiver->errorString()),
            QMessageBox::Ok);
        return false;
    }

    initTracerResources();
    d->splash = new QSplashScreen(QPixmap(QStringLiteral(":splash")));
    d->splash->showMessage(
        QStringLiteral("Joining network..."), Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    d->splash->show();

    d->broadcast = new Broadcast;
    QVariantMap announcement;
    announcement.insert(QStringLiteral("type"), QStringLiteral("tracer"));
    announcement.insert(QStringLiteral("port"), d->receiver->port());
    d->broadcast->setBroadcastMessage(announcement);
    // Connected before the query goes out, so that no answer is missed.
    connect(d->broadcast, &Broadcast::received, this, &Tracer::onBroadcastReceived);
    d->broadcast->sendQuery();

    QTimer::singleShot(START_PHASE_MS, this, &Tracer::onStartTimeout);

    ui = new Ui_TracerWindow;
    ui->setupUi(this);
    // The model comes first: the header has no sections until then, and setSectionResizeMode()
    // below needs section 3 to exist. The font precedes sizeColumns(), which measures with it.
    ui->logView->setModel(d->proxyModel);
    ui->logView->setProxyModel(d->proxyModel);
    ui->logView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->logView->setFont(QFont(QStringLiteral("Arial"), 10));
    ui->logView->sizeColumns();
    ui->logView->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    d->finder = new LogFinder(ui->logView, ui->searchInput, this);
    connect(ui->findPrevious, &QToolButton::clicked, this, &Tracer::onFindPrevious);
    connect(ui->toolButton, &QToolButton::clicked, this, &Tracer::onFindNext);
    connect(ui->pushButton, &QPushButton::clicked, this, &Tracer::onResetFilters);
    connect(ui->markButton, &QPushButton::clicked, this, &Tracer::onInsertMark);
    connect(ui->clearButton, &QPushButton::clicked, this, &Tracer::onClear);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &Tracer::onReport);

    d->logFileTimer.setInterval(LOG_FILE_CHECK_MS);
    connect(&d->logFileTimer, &QTimer::timeout, this, &Tracer::onCheckLogFile);
    return true;
}

void Tracer::setClock(const Clock& clock)
{
    // The clock has to be callable, as an empty std::function throws when called; set it before
    // the start phase ends if it is to date the first log file.
    d->clock = clock;
}

quint16 Tracer::logPort() const
{
    return d->receiver ? d->receiver->port() : 0;
}

QString Tracer::logFilePath() const
{
    return d->receiver ? d->receiver->logFilePath() : QString();
}

void Tracer::onPendingDatagrams()
{
    // What has come goes into the table as one insert, and the view
    // scrolls once: per datagram, the filter model's re-mapping of the
    // whole table made a busy log slower with every row.
    const QVector<LogModel::Datagram> batch = d->receiver->takeDatagrams();
    // A queued signal can find its datagrams already taken, for instance by addMark().
    if (batch.isEmpty())
        return;
    d->logModel->addEntries(batch);
    scrollIfFollowing();
}

void Tracer::onBroadcastReceived(QVariant data, QHostAddress sender)
{
    if (d->heardOtherTracer)
        return;
    const QVariantMap map = data.toMap();
    // A message without an action is an announcement, whose "data" holds a map like the one init()
    // gives to setBroadcastMessage(). One that carries this application's own id is not another
    // tracer and is skipped.
    if (!map.contains(QStringLiteral("action"))) {
        const QString uuid = map.value(QStringLiteral("uuid")).toString();
        const QString type
            = map.value(QStringLiteral("data")).toMap().value(QStringLiteral("type")).toString();
        if (type != QLatin1String("tracer") || QUuid(uuid) == Application::id())
            return;
        qDebug() << map;
        // Set before the box opens, because the box runs an event loop: more answers or the start
        // timeout may come while it is up, and both check this flag.
        d->heardOtherTracer = true;
        QMessageBox::warning(nullptr, QStringLiteral("Duplicate Tracer"),
            QStringLiteral("Discovered another Orvane tracer on the network, running on %1. "
                           "This application will quit now.")
                .arg(map.value(QStringLiteral("ip")).toString()),
            QMessageBox::Ok);
        QCoreApplication::quit();
        return;
    }
    const QString action = map.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("query"))
        d->broadcast->replyTo(sender);
    else if (action != QLatin1String("byebye"))
        qDebug() << "unrecognized action:" << action;
}

void Tracer::onStartTimeout()
{
    if (d->heardOtherTracer) {
        qDebug() << "have heard from another!";
        return;
    }
    qDebug() << "starting broadcast";
    d->broadcast->start();

    // The file is opened before reception is started below, so that the first datagrams have a
    // file to go to; the timer then catches the change of day.
    d->logFileTimer.start();
    onCheckLogFile();

    d->splash->finish(this);
    show();

    connect(d->receiver, &LogReceiver::datagramsArrived, this, &Tracer::onPendingDatagrams,
            Qt::QueuedConnection);
    d->receiver->start();
    // Takes what has arrived by now without waiting for a queued signal.
    onPendingDatagrams();

    // These two go straight to the model; unlike addMark(), they do not call the receiver's
    // writeMark().
    d->logModel->addMark(QStringLiteral("Tracer Starting"));
    d->logModel->addNote(QStringLiteral("on port:%1").arg(d->receiver->port()));
}

void Tracer::onClear()
{
    d->logModel->clear();
}

void Tracer::onInsertMark()
{
    // A cancelled dialog gives an empty label, which is still a mark.
    const QString label = QInputDialog::getText(this, QStringLiteral("Enter mark label"),
        QStringLiteral("Enter a label for this marker:"), QLineEdit::Normal, QString());
    addMark(label);
}

void Tracer::onFindNext()
{
    // The row found stays in view while entries keep coming.
    ui->scrollsOnOutput->setChecked(false);
    d->finder->findNext();
}

void Tracer::onFindPrevious()
{
    ui->scrollsOnOutput->setChecked(false);
    d->finder->findPrevious();
}

void Tracer::addMark(const QString& label)
{
    // The rows of what came before the mark come before it.
    onPendingDatagrams();
    d->receiver->writeMark(label, d->clock());
    d->logModel->addMark(label);
    scrollIfFollowing();
}

void Tracer::onCheckLogFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // 14 December 2026 gives Orvane_14_12_26.log. A new day changes the path, and as the timer
    // runs once a minute, the switch can come up to about a minute after midnight.
    const QString path = folder + QStringLiteral("/Orvane_%1.log")
                                      .arg(d->clock().date().toString(QStringLiteral("dd_MM_yy")));
    if (d->receiver->logFilePath() == path)
        return;
    if (!d->receiver->logFilePath().isEmpty())
        qDebug() << "closing previous log file";
    qDebug() << "opening log file" << path;
    // Many Linux homes have no desktop folder: without it every line would
    // be lost without a word.
    QDir().mkpath(folder);
    if (!d->receiver->openLogFile(path))
        qWarning() << "cannot open the log file" << path << d->receiver->errorString();
}

void Tracer::onResetFilters()
{
    d->proxyModel->setFilteredMessages({});
    d->proxyModel->setFilteredProcesses({});
    d->proxyModel->setFilteredHosts({});
}

void Tracer::onReport()
{
    qDebug() << "on report";
    // Created first, so that its collector is listening before the nodes answer the request. The
    // pointer is not kept, as the viewer deletes itself when closed.
    new StatusReportViewer;
    d->broadcast->requestStatus();
}

void Tracer::scrollIfFollowing()
{
    if (ui->scrollsOnOutput->isChecked())
        ui->logView->scrollToBottom();
}
