#include "FailedToPlayDialog.h"

#include "ClientDb.h"
#include "DLNATrackId.h"
#include "MessageInbox.h"
#include "PlaybackInfo.h"
#include "TrackId.h"
#include "UPnPDevice.h"

#include <QAbstractButton>
#include <QDebug>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int FAILED_TO_PLAY_SHOW_DELAY_MS = 500;
constexpr int FAILED_TO_PLAY_STREAMING_ERROR = 400;
constexpr int FAILED_TO_PLAY_UNSUPPORTED_FORMAT = 401;

}

struct FailedToPlayDialog::FailedToPlayDialogPrivate
{
    ClientMessagePtr message;
    QPointer<MessageInbox> inbox;
    // The failed track's description; a child of the dialog.
    PlaybackInfo* track = nullptr;
    // The failed track, as the message names it.
    TrackId trackId;
    // The message left the inbox before the dialog came up: it never does.
    bool dropped = false;
    // The message is answered once, however "OK" is given.
    bool answered = false;
};

FailedToPlayDialog::FailedToPlayDialog(MessageInbox* inbox, ClientMessagePtr message)
    : QMessageBox(QMessageBox::Information, tr("Unable to play music"), QString(),
                  QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , d(new FailedToPlayDialogPrivate)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    d->inbox = inbox;
    if (inbox)
        connect(inbox, &MessageInbox::messageDeleted, this, &FailedToPlayDialog::onMessageDeleted);
    d->message = message;
    setStandardButtons(QMessageBox::Ok);
    // The box hides itself on a button's click without passing through
    // done().
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        if (standardButton(button) == QMessageBox::Ok)
            answer();
    });

    const QString track = message ? message->data(QStringLiteral("track")).toString() : QString();
    d->trackId = TrackId(track, false);
    d->track = PlaybackInfo::createForTrack(d->trackId);
    d->track->setParent(this);
    connect(d->track, &PlaybackInfo::changed, this, &FailedToPlayDialog::onTrackInfoChanged);
    updateUi();

    QTimer::singleShot(FAILED_TO_PLAY_SHOW_DELAY_MS, this, [this] {
        if (!d->dropped)
            exec();
    });
}

FailedToPlayDialog::~FailedToPlayDialog()
{
    delete d;
}

void FailedToPlayDialog::updateUi()
{
    const QString title = d->track->title();
    const TrackId& id = d->trackId;
    const QString protocol = id.protocol();
    QString text;
    if (protocol == QLatin1String("internal")) {
        ClientDb* db = ClientDb::instance();
        const QString library
            = db ? db->libraryNameForTrack(id.toInternal()) : tr("Unknown library");
        // One arg() for both: a title holding "%2" must not take the
        // library's name.
        text = tr("Unable to play track '%1' (from the library '%2')").arg(title, library);
    } else if (protocol == QLatin1String("we7")) {
        text = tr("Unable to play track '%1' from we7").arg(title);
    } else if (protocol == QLatin1String("TuneIn")) {
        text = tr("Unable to play radio station '%1'").arg(title);
    } else if (protocol == QLatin1String("DLNA")) {
        // The track id carries the server's UUID; the server is named as
        // discovery knows it.
        const UPnPDevice* server = UPnPDevice::findDeviceForUUID(dlnaExtractDeviceUUID(id.id()));
        const QString name = server && !server->friendlyName().isEmpty() ? server->friendlyName()
                                                                         : tr("Unknown media server");
        text = tr("Unable to play track '%1' from the media server '%2'").arg(title, name);
    } else if (protocol == QLatin1String("deezer")) {
        text = tr("Unable to play track '%1' from Deezer").arg(title);
    } else {
        text = tr("Unable to play track");
        qDebug() << "FailedToPlayDialog::updateUi: => unknown Track protocol:" << protocol;
    }

    QString informative;
    const int code = d->message ? d->message->code() : 0;
    if (code == FAILED_TO_PLAY_UNSUPPORTED_FORMAT)
        informative = tr("Unsupported bit-rate or sample-depth");
    else if (code == FAILED_TO_PLAY_STREAMING_ERROR)
        informative = tr("Streaming error: %1").arg(d->message->body());
    else
        qDebug() << "FailedToPlayDialog::updateUi: => unhandled OV error code:" << code;

    setText(text);
    setInformativeText(informative);
}

void FailedToPlayDialog::answer()
{
    if (d->answered)
        return;
    d->answered = true;
    if (d->inbox && d->message)
        d->inbox->accept(d->message->uuid(), QStringLiteral("yes"));
}

void FailedToPlayDialog::done(int result)
{
    if (result == QMessageBox::Ok)
        answer();
    QMessageBox::done(result);
}

void FailedToPlayDialog::accept()
{
    answer();
    QDialog::accept();
}

// Escape closes the dialog as its window's close control does: the message
// stays unanswered (the message box would press its only button instead).
void FailedToPlayDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        reject();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void FailedToPlayDialog::onTrackInfoChanged()
{
    updateUi();
}

void FailedToPlayDialog::onMessageDeleted(ClientMessagePtr message)
{
    if (!message || message != d->message)
        return;
    if (isVisible()) {
        reject();
        return;
    }
    // Not shown yet: it never comes up for a message that is gone.
    d->dropped = true;
    deleteLater();
}
