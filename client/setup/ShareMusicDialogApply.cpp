// The music library sharing page: adding, removing and applying libraries.

#include "ShareMusicDialog.h"

#include "ClientDb.h"
#include "DCController.h"
#include "ITunesLibrary.h"
#include "LibraryPeers.h"
#include "LocalSourceControl.h"
#include "MusicLibraryWidget.h"
#include "NetworkShareStep.h"
#include "PendingMusicLibrary.h"
#include "Platform.h"
#include "ShellPieces.h"
#include "Ui_ShareMusic.h"
#include "UsernamePassword.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {
// Wait between a library's applyingChanged signal and the check that may start the next row.
const int SHARE_MUSIC_NEXT_APPLY_MS = 2000;
// A row still pending after this many starts in one run (the source refused
// it each time) waits for the next Apply: a source that keeps refusing must
// not hold the page, and the wizard with it, at "Importing" for good. Only
// the first refusal of a run shows its warning.
const int SHARE_MUSIC_STARTS_PER_RUN = 3;
}

// Depends on sender(), so it has to be called while onAdd runs as a slot. A sender with another
// object name, or none, gets the user's Music folder.
QString ShareMusicDialog::addStartFolder() const
{
    // Mounted shares live under /media/<login name> when the desktop mounts
    // them, else under /mnt.
    if (sender() && sender()->objectName() == QLatin1String("addNetButton")) {
        const QString media = QStringLiteral("/media/") + userName();
        return QFileInfo(media).isDir() ? media : QStringLiteral("/mnt");
    }
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

void ShareMusicDialog::onAdd()
{
    if (!isLocalSourceRunning()) {
        ShellPieces::instance()->warning(this, tr("No Orvane Source found"),
            tr("Couldn't find or start the Orvane music source."));
        qWarning() << "ShareMusicDialog::onAdd: no local source running";
        return;
    }
    // Both stay disabled while the user chooses a folder and enters credentials. The cancelled and
    // the completed path both end in updateUi, which sets them again from the current state.
    ui->addButton->setEnabled(false);
    ui->addNetButton->setEnabled(false);
    const QString folder = ShellPieces::instance()->existingDirectory(
        this, tr("Choose a Directory"), addStartFolder());
    QVariantMap map;
    if (folder.isEmpty() || !newLibraryDescription(folder, &map)) {
        updateUi();
        return;
    }

    auto* library = new PendingMusicLibrary(discovery, map, this);
    MusicLibraryWidget* row = addLibrary(library);
    // The new row has no final position until the layout has run; without this,
    // ensureWidgetVisible would scroll by outdated geometry.
    rowsLayout->invalidate();
    rowsLayout->activate();
    ui->libraryScroll->ensureWidgetVisible(row, 0, 0);
    // Counted by hand so that the limit holds before the master's next list replaces the number:
    // with a limit of 5 and 4 listed, this makes 5 and the updateUi below disables adding. The
    // updateUi inside addLibrary still saw 4.
    ++libraryCount;
    updateUi();
}

// Fills the map for one of three kinds: a network share, a folder with an iTunes library, or a
// plain folder. A cancelled credentials step returns before anything is inserted.
bool ShareMusicDialog::newLibraryDescription(const QString& folder, QVariantMap* map)
{
    UsernamePassword credentials;
    QString path = folder;
    QString name;
    if (NetworkShareStep::isSharePath(folder)) {
        if (!shareStep->credentialsFor(folder, controller ? controller->database() : nullptr,
                controller ? controller->currentUser() : 0, &credentials))
            return false;
        // A share is known by its upper-case path and named after the part behind the last
        // backslash: \\nas\music becomes \\NAS\MUSIC with the name MUSIC.
        path = folder.toUpper();
        name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    } else {
        // For an iTunes library the path becomes the library file, and the name is that of the
        // directory holding it. The type set here makes the later musicfolder block pass over it,
        // so it gets no manual-sync entry.
        const QString iTunesFile = detectITunesLibrary(folder);
        if (!iTunesFile.isEmpty()) {
            map->insert(QStringLiteral("type"), QStringLiteral("itunes"));
            map->insert(QStringLiteral("name"), QFileInfo(iTunesFile).absoluteDir().dirName());
            map->insert(QStringLiteral("persistentId"), itmlPersistentId(iTunesFile));
            path = iTunesFile;
        }
        name = QDir(folder).dirName();
    }
    if (!map->contains(QStringLiteral("type"))) {
        // desktop/autosync-new-libraries does not decide it: a new folder is
        // synchronised by hand until the user says otherwise.
        map->insert(QStringLiteral("type"), QStringLiteral("musicfolder"));
        map->insert(QStringLiteral("name"), name);
        map->insert(QStringLiteral("manual-sync"), true);
    }
    map->insert(QStringLiteral("do-add"), true);
    map->insert(QStringLiteral("path"), path);
    map->insert(QStringLiteral("can-be-deleted"), true);
    map->insert(QStringLiteral("uuid"), QUuid::createUuid().toString());
    if (!credentials.isEmpty()) {
        map->insert(QStringLiteral("properties"),
            QVariantMap {{QStringLiteral("username"), credentials.username},
                {QStringLiteral("password"), credentials.password},
                {QStringLiteral("path"), credentials.path}});
    }
    return true;
}

void ShareMusicDialog::onRemove()
{
    if (selectedRow && selectedRow->askAndDelete()) {
        // Lowers the count at once, so a page that was at the limit can add again without waiting
        // for the master's list.
        --libraryCount;
        updateUi();
    }
}

// --- applying --------------------------------------------------------------

void ShareMusicDialog::apply()
{
    if (applying) {
        cancelApplying();
        return;
    }
    const QMessageBox::StandardButton answer = ShellPieces::instance()->question(this,
        tr("Pause playback?"),
        tr("Importing new libraries requires all Rooms to pause playback.\n"
           "Did you wish to continue with the import?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::No)
        return;
    LibraryPeers::instance()->callOnAllRooms(discovery, QStringLiteral("pause"), QVariantList());
    // Both flags and the cleared counts have to be in place before checkApplyNext, which starts no
    // row while applyStopped is set or a row's starts are used up.
    applying = true;
    applyStopped = false;
    startsThisRun.clear();
    checkApplyNext();
    updateUi();
}

void ShareMusicDialog::cancelApplying()
{
    const QMessageBox::StandardButton answer = ShellPieces::instance()->question(nullptr,
        tr("Cancel adding music"), tr("Are you sure you wish to cancel adding music to Orvane?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    // applyStopped is set before the rows are cancelled, so a check that their applyingChanged
    // signals schedule starts no further row. The loop uses a copy of rows, which stays intact if
    // a cancelled library's row is removed.
    applying = false;
    applyStopped = true;
    for (MusicLibraryWidget* row : QList<MusicLibraryWidget*>(rows)) {
        if (row && row->isApplying())
            row->musicLibrary()->cancelApply();
    }
    updateUi();
}

// Works out applying afresh from the rows and starts at most one row, only when none is running.
// If A is refused each time and B succeeds, successive checks start A, A, A, then B; the check
// after that finds nothing to start and applying turns false.
void ShareMusicDialog::checkApplyNext()
{
    const bool was = applying;
    applying = false;
    for (MusicLibraryWidget* row : rows)
        applying = applying || row->isApplying();
    if (!applying && !applyStopped) {
        for (MusicLibraryWidget* row : rows) {
            if (row->changesToApply() && startsThisRun.value(row) < SHARE_MUSIC_STARTS_PER_RUN) {
                // The first failure of a run is told; the tries after it
                // are quiet.
                if (auto* pending = qobject_cast<PendingMusicLibrary*>(row->musicLibrary()))
                    pending->setWarnsOnFailure(startsThisRun.value(row) == 0);
                ++startsThisRun[row];
                row->apply();
                applying = true;
                break;
            }
        }
    }
    // Compared with the value on entry, so moving straight from one row to the next sends no
    // signal.
    if (applying != was)
        emit applyingChanged();
    updateUi();
}

// Each change of a library's applying state schedules its own check. One that finds a row still
// applying starts nothing, so overlapping checks do not run two rows at once.
void ShareMusicDialog::libraryApplyingChanged()
{
    // Precise: a coarse timer may fire up to 5 % early.
    QTimer::singleShot(
        SHARE_MUSIC_NEXT_APPLY_MS, Qt::PreciseTimer, this, &ShareMusicDialog::checkApplyNext);
}
