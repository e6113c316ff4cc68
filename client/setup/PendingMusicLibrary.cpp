/*
 * Holds a library that is not yet added as a description map, which the user's edits change until
 * apply sends it to the desktop source on this computer. The "do-add" entry decides whether apply
 * does anything. The answer to addSource, or the time-out, ends the attempt: a uuid is put into
 * the map, while a refusal is logged and clears the applying flag. Both outcomes are announced
 * with applyingChanged.
 */
#include "PendingMusicLibrary.h"

#include "LibraryPeers.h"
#include "Node.h"
#include "Settings.h"
#include "ShellPieces.h"

#include <QDebug>

namespace {

// The description map for the log: a network share's password never goes
// out in clear (log lines reach the tracer over the network).
QVariantMap pendingLibraryForLog(QVariantMap info)
{
    // The nested map is a copy, so the masked one has to be put back; the caller's map stays
    // unchanged.
    QVariantMap properties = info.value(QStringLiteral("properties")).toMap();
    if (properties.contains(QStringLiteral("password"))) {
        properties.insert(QStringLiteral("password"), QStringLiteral("****"));
        info.insert(QStringLiteral("properties"), properties);
    }
    return info;
}

}

PendingMusicLibrary::PendingMusicLibrary(Discovery* discovery, QVariantMap info, QObject* parent)
    : BaseMusicLibrary(parent)
    , discovery(discovery)
    , info(info)
{
    addTimer.setSingleShot(true);
    connect(&addTimer, &QTimer::timeout, this, &PendingMusicLibrary::onAddTimeout);
}

PendingMusicLibrary::~PendingMusicLibrary() = default;

bool PendingMusicLibrary::isApplying() const
{
    return applying;
}

// Unless the given map has a uuid, this is empty until onSourceAdded stores the source's answer.
QString PendingMusicLibrary::libraryId() const
{
    return info.value(QStringLiteral("uuid")).toString();
}

bool PendingMusicLibrary::canBeDeleted() const
{
    return info.value(QStringLiteral("can-be-deleted")).toBool();
}

bool PendingMusicLibrary::askAndDelete()
{
    // The library exists only here: nothing to ask and nobody to tell.
    deleteLater();
    // deleteLater waits for the event loop, so the object still exists when the caller gets this
    // answer.
    return true;
}

bool PendingMusicLibrary::changesToApply() const
{
    // The same entry answers isAvailable: ticking the row's check box is what makes this library a
    // change to apply.
    return info.value(QStringLiteral("do-add")).toBool();
}

bool PendingMusicLibrary::canSetAvailable() const
{
    return true;
}

bool PendingMusicLibrary::isAvailable() const
{
    return info.value(QStringLiteral("do-add")).toBool();
}

QString PendingMusicLibrary::iconType() const
{
    return info.value(QStringLiteral("type")).toString();
}

QString PendingMusicLibrary::pathText() const
{
    return info.value(QStringLiteral("path")).toString();
}

QString PendingMusicLibrary::name() const
{
    return info.value(QStringLiteral("name")).toString();
}

QString PendingMusicLibrary::subtext() const
{
    return QString();
}

QString PendingMusicLibrary::statusDescription() const
{
    if (info.value(QStringLiteral("do-add")).toBool())
        return tr("This library is on your computer, and will be added to orvane when changes are "
                  "applied.");
    return tr("This library was found on your computer, but you have not chosen to add it to "
              "Orvane yet.");
}

bool PendingMusicLibrary::isAutoSync() const
{
    // The entry is stored the other way round, so a map without "manual-sync" means automatic
    // synchronisation.
    return !info.value(QStringLiteral("manual-sync")).toBool();
}

void PendingMusicLibrary::setAutoSync(bool on)
{
    info.insert(QStringLiteral("manual-sync"), !on);
}

QString PendingMusicLibrary::type()
{
    return QString();
}

int PendingMusicLibrary::sourceRevision() const
{
    const QSharedPointer<Node> local = LibraryPeers::instance()->localSource(discovery);
    // Without a local source the revision is 0.
    return local ? local->softwareRevision() : 0;
}

QVariantMap PendingMusicLibrary::description() const
{
    return info;
}

void PendingMusicLibrary::setWarnsOnFailure(bool warns)
{
    warnsOnFailure = warns;
}

void PendingMusicLibrary::setAvailable(bool avail)
{
    info.insert(QStringLiteral("do-add"), avail);
    // Tells that there may now be something to apply; the row refreshes itself after its call.
    emit canApplyChanged();
}

void PendingMusicLibrary::rename(QString newName)
{
    info.insert(QStringLiteral("name"), newName);
}

// Takes nothing back: an addSource call already sent still ends by its answer or the time-out.
void PendingMusicLibrary::cancelApply()
{
}

void PendingMusicLibrary::apply()
{
    if (!info.value(QStringLiteral("do-add")).toBool())
        return;
    const QString libraryName = name();
    QVariantMap properties = info.value(QStringLiteral("properties")).toMap();
    // Read at each apply, so the source gets the setting as it is now and not as it was when the
    // library was found.
    properties.insert(QStringLiteral("filter-hidef"),
                      Settings::getValue<bool>(Settings::SECTION_DEVELOPMENT + Settings::FILTER_HIDEF));
    info.insert(QStringLiteral("properties"), properties);

    const QSharedPointer<Node> local = LibraryPeers::instance()->localSource(discovery);
    // Leaves before applying is set, so no applyingChanged follows; "do-add" stays on and apply
    // can be called again.
    if (!local) {
        if (warnsOnFailure)
            ShellPieces::instance()->plainTextBox(QMessageBox::Warning, nullptr,
                tr("Adding music library failed"),
                tr("Unable to add library '%1', the Orvane source was not found on your computer")
                    .arg(libraryName),
                QMessageBox::Ok, QMessageBox::NoButton);
        qWarning() << "local source is not running";
        return;
    }
    applying = true;
    // A new attempt starts clean: its refusal must be reported even if an earlier one timed out.
    addGivenUp = false;
    local->callWithCallback(QStringLiteral("addSource"), {info}, this, "onSourceAdded");
    // An unanswered addition would hold the page at "Importing" for good: it
    // is given up as refused after the library call time-out.
    addTimer.start(libraryCallTimeout());
}

// An empty answer means refusal. A uuid is taken even after the time-out, so a late success still
// fills libraryId; a late refusal is only logged.
void PendingMusicLibrary::onSourceAdded(QVariant v)
{
    addTimer.stop();
    const QString uuid = v.toString();
    if (!uuid.isEmpty()) {
        info.insert(QStringLiteral("uuid"), uuid);
        // applying is still true here, whereas endRefused clears it before the same signal; a
        // listener can also tell success by the uuid.
        emit applyingChanged();
        return;
    }
    if (addGivenUp) {
        // Already reported when it was given up.
        qWarning() << "PendingMusicLibrary::onSourceAdded() => source failed to add library:"
                   << pendingLibraryForLog(info);
        return;
    }
    endRefused(QStringLiteral("PendingMusicLibrary::onSourceAdded() => source failed to add library:"));
}

void PendingMusicLibrary::onAddTimeout()
{
    // Set before the message box opens, since a late refusal could arrive while it is shown and
    // would otherwise bring up a second one.
    addGivenUp = true;
    endRefused(QStringLiteral("PendingMusicLibrary: no answer to addSource, giving up on library:"));
}

void PendingMusicLibrary::endRefused(const QString& why)
{
    if (warnsOnFailure)
        ShellPieces::instance()->plainTextBox(QMessageBox::Warning, nullptr,
            tr("Adding music library failed"), tr("Unable to add library '%1' at the moment").arg(name()),
            QMessageBox::Ok, QMessageBox::NoButton);
    // qPrintable keeps the quotation marks out of the log that Qt puts around a QString; the map
    // is logged with its password masked.
    qWarning() << qPrintable(why) << pendingLibraryForLog(info);
    // Announced, so that the page and the wizard stop waiting at "Importing".
    applying = false;
    // Comes after the flag is cleared, so a listener that asks isApplying gets false.
    emit applyingChanged();
}
