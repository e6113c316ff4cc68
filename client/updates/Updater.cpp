/*
 * Finds, downloads and opens new versions of the desktop software, and leads on to the firmware
 * updates. Control runs from checkForUpdates() through onAppcastFinished(), parseAppcast(),
 * askInstallUpdate() and download() to one of the installer slots. When the feed offers nothing
 * newer, PellorUpdater is asked instead and answers through onPellorUpdatesAvailable(), a
 * connection made in init(). The steps share the private object's running reply, download,
 * progress box, digest and silent flag; the flag decides which outcomes the user is shown.
 */
#include "Updater.h"

#include "AppcastUrl.h"
#include "PellorUpdater.h"
#include "PellorsUpdateDialog.h"
#include "UpdateFile.h"
#include "UpdatePrompter.h"
#include "UpdaterPrivate.h"
#include "util/Application.h"
#include "util/Platform.h"
#include "util/Settings.h"

#include <QDebug>
#include <QDomDocument>
#include <QRegularExpression>
#include <limits>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

Updater* Updater::instance()
{
    // Created on first use and never deleted, so it is not torn down among the static objects at
    // exit.
    static Updater* const updater = new Updater;
    return updater;
}

Updater::Updater()
    : d(new UpdaterPrivate)
{
    // The timer only sets how often onCheckAutoUpdate() looks; whether a check is due is decided
    // there.
    d->pollTimer.setInterval(POLL_INTERVAL_MSEC);
    connect(&d->pollTimer, &QTimer::timeout, this, &Updater::onCheckAutoUpdate);
}

Updater::~Updater()
{
    delete d;
}

QNetworkReply* Updater::get(const QNetworkRequest& request)
{
    if (!d->nam)
        d->nam = new QNetworkAccessManager(this);
    QNetworkRequest followed(request);
    // Qt follows no redirect by default; update hosts may move their files.
    if (!request.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid()) {
        // This policy allows a redirect from http to https but not back. A request that brings its
        // own policy keeps it.
        followed.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        followed.setMaximumRedirectsAllowed(MAX_REDIRECTS);
    }
    return d->nam->get(followed);
}

UpdateFile* Updater::downloadFile(QUrl url, QByteArray md5, QObject* parent)
{
    QNetworkReply* reply = nullptr;
    // A refused url or digest still yields an UpdateFile, made with a null reply. It reports
    // failure() from the event loop, so the caller has time to connect to it.
    if (UpdateFile::acceptsDownload(url, md5))
        reply = get(QNetworkRequest(url));
    return new UpdateFile(reply, md5, parent);
}

// True when a is older than b. Terms compare as numbers from the left: for 1.9 and 1.10, 1 equals
// 1 and then 9 < 10 gives true, where text order would say the opposite. Only terms that both have
// are compared, so 1.2 and 1.2.1 give false in either order. A term that is not a number gives
// false once it is reached, so it never makes a version newer.
bool Updater::compareVersions(QString a, QString b)
{
    const QStringList termsA = a.split(QLatin1Char('.'));
    const QStringList termsB = b.split(QLatin1Char('.'));
    const int common = qMin(termsA.size(), termsB.size());
    for (int i = 0; i < common; ++i) {
        bool okA = false;
        bool okB = false;
        const int numberA = termsA.at(i).toInt(&okA, 10);
        const int numberB = termsB.at(i).toInt(&okB, 10);
        if (!okA || !okB) {
            qWarning() << "version strings not convertible to int:" << a << b << "at term" << i;
            return false;
        }
        if (numberA != numberB)
            return numberA < numberB;
    }
    return false;
}

// The desktop software updater.

namespace {
const char* const updaterDesktopProductLine = "mac";

// desktop/auto-update-check as 0, 1 or another value; a stored boolean (the
// preferences keep a check box's state there, which INI reads back as
// text) counts as 1 or 0.
int updaterAutoUpdateCheck()
{
    const QVariant value
        = Settings::valueForKey(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK);
    // QVariant turns a boolean into "true" or "false", so stored booleans and INI text meet in one
    // form. Empty text or text that is no number ends as -1.
    const QString text = value.toString().trimmed().toLower();
    if (value.type() == QVariant::Bool || text == QLatin1String("true")
        || text == QLatin1String("false"))
        return text == QLatin1String("true") ? 1 : 0;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : -1;
}

// An MD5 digest as the feed writes it: exactly 32 hexadecimal digits.
bool updaterIsHexDigest(const QString& text)
{
    // The anchors bind the whole text; "$" would also accept a newline after the digits.
    static const QRegularExpression digest(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    return digest.match(text).hasMatch();
}
}

Updater::UpdaterPrivate::UpdaterPrivate()
    : appcastUrl(desktopAppcastUrl())
{
}

QUrl Updater::UpdaterPrivate::desktopAppcastUrl()
{
    // The leading "::" picks the free function; without it the name would mean the member of this
    // class.
    return ::appcastUrl(QString::fromLatin1(updaterDesktopProductLine));
}

QString Updater::UpdaterPrivate::failureMessage(FailureType kind)
{
    switch (kind) {
    case FeedFailure:
        return QStringLiteral("Unable to retrieve updates information at this time.");
    case DownloadFailure:
        return QStringLiteral("Unable to download the software update, please try again later.");
    case VerifyFailure:
        return QStringLiteral("The downloaded update could not be verified, and will be deleted.");
    default:
        return QStringLiteral("A problem occurred while attempting to update.");
    }
}

QString Updater::UpdaterPrivate::formatBytes(qint64 bytes)
{
    // The shifts round down: 900000 bytes become "878KB", 1572864 bytes (1536 KiB) become "1MB",
    // and fewer than 1024 bytes read "0KB".
    const qint64 kib = bytes >> 10;
    const qint64 mib = kib >> 10;
    return mib > 0 ? QStringLiteral("%1MB").arg(mib) : QStringLiteral("%1KB").arg(kib);
}

void Updater::UpdaterPrivate::doFailure(FailureType kind)
{
    // Only a feed failure is kept quiet. The other kinds follow the user's choice to install, so
    // they are shown even if the check itself was silent.
    if (silent && kind == FeedFailure)
        return;
    UpdatePrompter::instance()->warning(QStringLiteral("Update failure"), failureMessage(kind));
}

void Updater::init()
{
    const int autoCheck = updaterAutoUpdateCheck();
    if (autoCheck == 0) {
        d->pollTimer.stop();
    } else if (autoCheck == 1) {
        // Restoring the stored time keeps a restart from counting as a reason to check; an invalid
        // time makes the first tick check at once.
        d->lastCheck = Settings::getValue<QDateTime>(
            Settings::SECTION_DESKTOP + Settings::LAST_UPDATE_CHECK);
        d->pollTimer.start();
    } else {
        Settings::setValue<int>(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK, 1);
        checkForUpdates(false);
    }
    // The unique connection keeps a second init() from connecting again, which would show each
    // firmware offer twice.
    connect(PellorUpdater::instance(), &PellorUpdater::updatesAvailable, this,
        &Updater::onPellorUpdatesAvailable, Qt::UniqueConnection);
}

void Updater::onCheckAutoUpdate()
{
    // With no earlier time to measure from, the check is a visible one. It sets lastCheck, so
    // later ticks go by the interval.
    if (!d->lastCheck.isValid()) {
        checkForUpdates(false);
        return;
    }
    const int interval
        = Settings::getValue<int>(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_INTERVAL);
    // The interval is in seconds and must be exceeded: with 86400, a tick exactly one day later
    // still waits. A clock set back gives a negative difference and waits as well.
    if (d->lastCheck.secsTo(d->now()) > interval)
        checkForUpdates(true);
}

void Updater::checkForUpdates()
{
    checkForUpdates(false);
}

void Updater::checkForUpdates(bool quiet)
{
    if (d->appcastReply) {
        // One check at a time; a visible request makes the running one
        // visible, so that its outcome is shown.
        if (!quiet && d->silent) {
            d->silent = false;
            showCheckingBox();
        }
        return;
    }
    d->silent = quiet;
    // The time is stored when the check starts, not when it succeeds, so a failed check also waits
    // a full interval before the next automatic one.
    d->lastCheck = d->now();
    Settings::setValue<QDateTime>(
        Settings::SECTION_DESKTOP + Settings::LAST_UPDATE_CHECK, d->lastCheck);

    QNetworkReply* reply = get(QNetworkRequest(d->appcastUrl));
    d->appcastReply = reply;
    connect(reply, &QNetworkReply::finished, this, &Updater::onAppcastFinished);
    if (!quiet)
        showCheckingBox();
}

void Updater::showCheckingBox()
{
    auto* box = new QProgressDialog;
    box->setLabelText(QStringLiteral("Checking for updates"));
    // An empty range turns the bar into a busy indicator without a percentage.
    box->setRange(0, 0);
    box->setMinimumDuration(1000);
    box->setWindowModality(Qt::WindowModal);
    d->progressBox = box;
    box->show();
}

void Updater::onAppcastFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Requested early so that each return below is covered; the reply stays readable until control
    // is back in the event loop.
    reply->deleteLater();
    // Released before parsing: the offer box can hold parseAppcast() for a long time, and a check
    // started meanwhile would otherwise be turned away. A reply other than the current one must
    // not release it.
    if (reply == d->appcastReply)
        d->appcastReply = nullptr;
    if (d->progressBox) {
        d->progressBox->hide();
        d->progressBox->deleteLater();
        d->progressBox = nullptr;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "failed to download updates appcast"
                             << QStringLiteral("\"%1\"").arg(reply->errorString());
        d->doFailure(UpdaterPrivate::FeedFailure);
        return;
    }
    QDomDocument document;
    QString message;
    if (!document.setContent(reply->readAll(), true, &message)) {
        qWarning().noquote() << "XML parse failure on appcast:"
                             << QStringLiteral("\"%1\"").arg(message);
        d->doFailure(UpdaterPrivate::FeedFailure);
        return;
    }
    if (!parseAppcast(document.documentElement()))
        d->doFailure(UpdaterPrivate::FeedFailure);
}

// False only when the feed has no channel, which the caller reports as a failure. A feed without a
// newer version is a normal result: it returns true after passing the check on to PellorUpdater.
bool Updater::parseAppcast(QDomElement root)
{
    const QDomElement channel = appcastChannel(root);
    if (channel.isNull())
        return false;
    const QString ignored
        = Settings::getValue<QString>(Settings::SECTION_DESKTOP + Settings::UPDATE_IGNORED_VERSION);
    // A silent check measures from the ignored version, a visible one from the running version.
    // Running 3.1 with 3.2 ignored, a silent check offers nothing below 3.3, while a visible check
    // offers 3.2 again.
    const QString baseline = !ignored.isEmpty() && d->silent ? ignored : Application::version();
    qDebug() << "parseAppcast: current version is" << baseline;

    QString best = baseline;
    QDomElement chosen;
    for (QDomElement item = channel.firstChildElement(QStringLiteral("item")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("item"))) {
        const QDomElement enclosure = item.firstChildElement(QStringLiteral("enclosure"));
        if (enclosure.isNull() || !enclosure.hasAttribute(QStringLiteral("version"))) {
            qWarning() << "item has no enclosure / version";
            continue;
        }
        // Nothing is installed unchecked: an item without a usable digest
        // is never offered.
        if (!updaterIsHexDigest(enclosure.attribute(QStringLiteral("md5")))) {
            qWarning() << "item has no md5 digest of 32 hexadecimal digits, skipped:"
                       << enclosure.attribute(QStringLiteral("md5"));
            continue;
        }
        const QString version = enclosure.attribute(QStringLiteral("version"));
        // Only a strictly newer version replaces the choice, so the feed's order does not matter,
        // except that the first of equal versions wins. From 3.1, the items 3.3, 3.2 and 3.3 leave
        // the first one chosen.
        if (compareVersions(best, version)) {
            best = version;
            chosen = enclosure;
        }
    }

    if (!chosen.isNull() && compareVersions(baseline, best)) {
        qDebug() << "new version available!";
        const QString md5 = chosen.attribute(QStringLiteral("md5"));
        qDebug() << "md5 check:" << md5;
        // fromHex() skips characters that are not hexadecimal, so the digest check in the loop is
        // what ensures 32 digits and thus the 16 bytes UpdateFile demands.
        d->md5 = QByteArray::fromHex(md5.toLatin1());
        const QUrl url = appcastEnclosureUrl(d->appcastUrl, chosen.attribute(QStringLiteral("url")));
        askInstallUpdate(best, url);
    } else {
        qDebug() << "no local updates available, will check pellors";
        // Firmware is checked only when no desktop version is offered, so one check does not put
        // both offers to the user.
        PellorUpdater::instance()->checkForUpdates(d->silent);
    }
    return true;
}

void Updater::askInstallUpdate(QString version, QUrl url)
{
    qDebug() << "found new version " << version << "\turl is:" << url;
    const QMessageBox::StandardButton answer = UpdatePrompter::instance()->offer(
        QStringLiteral("Updates available - %1").arg(version),
        QStringLiteral("An updated version of the Orvane software is available. Do you want to "
                       "download and install it now?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
    // No stores nothing, so a later check offers the same version again; Ignore stores it as the
    // baseline of silent checks.
    if (answer == QMessageBox::Ignore)
        Settings::setValue<QString>(
            Settings::SECTION_DESKTOP + Settings::UPDATE_IGNORED_VERSION, version);
    else if (answer == QMessageBox::Yes)
        download(version, url);
}

QProgressDialog* Updater::makeDownloadBox(const QString& version)
{
    auto* box = new QProgressDialog;
    box->setLabelText(QStringLiteral("Downloading update to version %1").arg(version));
    return box;
}

void Updater::download(QString version, QUrl url)
{
    if (d->download)
        return; // one installer download at a time
    // Made without parent: endDownload() is what deletes it.
    d->download = downloadFile(url, d->md5, nullptr);
    connect(d->download, &UpdateFile::downloaded, this, &Updater::onInstallerDownloaded);
    connect(d->download, &UpdateFile::failure, this, &Updater::onInstallerDownloadFailed);
    // A refused download has no reply and so no progress; its failure() comes later and removes
    // the box made below.
    if (QNetworkReply* reply = d->download->reply())
        connect(reply, &QNetworkReply::downloadProgress, this, &Updater::onDownloadProgress);

    QProgressDialog* box = makeDownloadBox(version);
    d->progressBox = box;
    connect(box, &QProgressDialog::canceled, this, &Updater::onDownloadCancel);
    box->show();
}

void Updater::onDownloadProgress(qint64 aValue, qint64 aMax)
{
    // endDownload() disconnects the download and the box but not the reply, so a late progress
    // signal has to find a null box here.
    QProgressDialog* box = d->progressBox;
    if (!box)
        return;
    if (aMax <= 0) {
        // Size unknown (a chunked body) or empty: a busy box, label kept.
        box->setRange(0, 0);
        return;
    }
    // QProgressDialog counts in int: kibibytes keep large files in range.
    const bool scaled = aMax > std::numeric_limits<int>::max();
    // Range and value are scaled alike. A file of 3221225472 bytes exceeds the int limit of
    // 2147483647 and is counted as 3145728 KiB.
    box->setRange(0, int(scaled ? aMax >> 10 : aMax));
    box->setValue(int(scaled ? aValue >> 10 : aValue));
    // Taken from the unscaled 64-bit counts and rounded down: 999 of 1000 bytes show 99%. The
    // return above rules out a division by zero.
    const qint64 percent = aValue * 100 / aMax;
    box->setLabelText(QStringLiteral("Downloading update: %1% done. (%2 of %3)")
                          .arg(percent)
                          .arg(UpdaterPrivate::formatBytes(aValue), UpdaterPrivate::formatBytes(aMax)));
}

// The common end of a cancelled, failed or finished download. Signals are disconnected first, so
// that closing the box cannot come back as a cancel. Deletion is deferred because the caller may
// be running inside a signal of the object being dropped. Both pointers are cleared, so a second
// call does nothing.
void Updater::endDownload()
{
    if (d->download) {
        d->download->disconnect(this);
        d->download->deleteLater();
        d->download = nullptr;
    }
    if (d->progressBox) {
        d->progressBox->disconnect(this);
        d->progressBox->hide();
        d->progressBox->deleteLater();
        d->progressBox = nullptr;
    }
}

void Updater::onDownloadCancel()
{
    // abort() deletes the partial file and emits nothing, so no slot would clean up afterwards;
    // that is done directly below.
    if (d->download)
        d->download->abort();
    endDownload();
}

void Updater::onInstallerDownloadFailed()
{
    qWarning() << "installer download failed";
    // Cleaning up comes before the warning, whose modal box blocks: the progress box is gone by
    // then and a new download is possible.
    endDownload();
    d->doFailure(UpdaterPrivate::DownloadFailure);
}

void Updater::onInstallerDownloaded()
{
    // Only a file that passed its digest check is opened.
    bool opened = false;
    if (d->download && d->download->valid()) {
        // The path and the removal flag must be dealt with before endDownload(), which clears the
        // pointer and schedules the object's deletion.
        opened = installUpdate(d->download->fileName);
        // An opened package stays for the installer; one that no opener
        // took goes with the download.
        d->download->setRemoveOnDestroy(!opened);
        if (!opened)
            qWarning() << "installer could not be opened:" << d->download->fileName;
    } else {
        qWarning() << "installer download finished unchecked; not opened";
    }
    endDownload();
    // The user chose to install: a package that never opens must not pass
    // in silence.
    if (!opened)
        d->doFailure(UpdaterPrivate::GeneralFailure);
}

void Updater::onPellorUpdatesAvailable(bool quietCheck, bool avail)
{
    // A quiet firmware check ends here even when updates exist: no offer is made.
    if (quietCheck)
        return;
    if (!avail) {
        // The silent flag belongs to the last desktop check, so this message answers only a check
        // that was shown to the user.
        if (!d->silent)
            UpdatePrompter::instance()->information(QStringLiteral("No updates available"),
                QStringLiteral("Your Orvane Pellors are already up to date."));
        return;
    }
    const QMessageBox::StandardButton answer = UpdatePrompter::instance()->offer(
        QStringLiteral("Updates available."),
        QStringLiteral("Updated firmware is available for some of your Orvane devices."
                       "Do you want to download and install them now?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        qDebug() << "user chose not to apply update";
        return;
    }
    // Nothing keeps a pointer to the dialog; the attribute set below makes it delete itself when
    // closed.
    auto* dialog = new PellorsUpdateDialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Updater::askAutoUpdate()
{
    if (!Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::HAVE_FIRST_RUN))
        return;
    const QMessageBox::StandardButton answer = UpdatePrompter::instance()->question(
        QStringLiteral("Enable automatic update checks?"),
        QStringLiteral("Orvane can automatically check once a day for updates. Do you wish to "
                       "enable this feature? You can always check for updates manually form the "
                       "'Help' menu."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        // 1 is the value on which init() starts the poll timer.
        Settings::setValue<int>(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK, 1);
        checkForUpdates(false);
    } else {
        Settings::setValue<int>(Settings::SECTION_DESKTOP + Settings::AUTO_UPDATE_CHECK, -1);
    }
}

void Updater::setPollIntervalForTest(int msec)
{
    d->pollTimer.setInterval(msec);
}

void Updater::setClockForTest(std::function<QDateTime()> clock)
{
    d->clock = std::move(clock);
}

// Goes back to an idle state with a freshly made feed address; polling resumes only with another
// init(). A running check or download is not touched.
void Updater::reloadSettingsForTest()
{
    d->appcastUrl = UpdaterPrivate::desktopAppcastUrl();
    d->pollTimer.stop();
    d->lastCheck = QDateTime();
    d->silent = false;
}

bool Updater::isPolling() const
{
    return d->pollTimer.isActive();
}

// True from the request until onAppcastFinished() releases the reply, so an offer box still on
// screen no longer counts as checking.
bool Updater::isChecking() const
{
    return !d->appcastReply.isNull();
}

// One pointer serves both the checking box and the download box; null when neither is up.
QProgressDialog* Updater::progressBox() const
{
    return d->progressBox;
}
