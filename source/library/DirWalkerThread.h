#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWaitCondition>

#include <functional>

#include "CoverPreparer.h"
#include "FilesLeftAlone.h"
#include "JoinableThread.h"
#include "PreparedImage.h"
#include "ReadingMarker.h"

class AuthenticationFunctor;
class BoundedFileStream;
class FileModCache;
class MusicFolderSourceDb;

namespace TagLib {
class File;
}

// The worker thread of one scan of a music folder (known to the source as
// MusicFolderSource::DirWalkerThread). It walks the library folder, reads
// each new or changed file's tags and audio properties with TagLib, leaves
// out what the players cannot play, and hands every track to the database
// on the main thread, one at a time, waiting until it is stored.
class DirWalkerThread : public JoinableThread
{
    Q_OBJECT
public:
    DirWalkerThread(MusicFolderSourceDb* database, FileModCache* cache,
                    AuthenticationFunctor* authentication);
    ~DirWalkerThread() override;

    void quitImport();
    QVariantList filteredFiles() const;
    // The paths of this walk that earlier scans left out and that have not
    // changed since (the cache's skipped paths): their report entries still
    // hold.
    QSet<QString> skippedPathsMet() const { return skippedMet; }
    bool succeeded() const { return walkSucceeded; }
    // After a failed hand-off the walk only counts: the new and changed
    // files it met past the failure, which it would have read and stored.
    // With the files it handed over (none stored), what the library lacks
    // because of the failure.
    int unstoredPastFailure() const { return pastFailure; }

    // The kind of a report entry of a file left alone because the program
    // ended while reading it.
    static const char* const STOPPED_READING;

    // Tests only: called with each file's path inside its reading, as the
    // tag reader would be, so that a reader's exception or fault can be
    // made there. Set before any walk starts.
    static void setReadHookForTests(std::function<void(QString const&)> hook);

    // Title and position from a file name such as "07 - Intro.mp3".
    static void inferTitleAndPosFromFileName(QString const& fileName, QString& title, int& pos);

public slots:
    void doTrackImport(QVariantMap data, PreparedImage artwork);
    // identities: one TrackFileIdentity list per id, as the walk found
    // the file; an empty one keeps the track whatever its file is now.
    void doRefreshTracks(QList<int> sids, QVariantList identities);

protected:
    void run() override;

private:
    bool expandDir(QDir const& dir, QString const& parentName, QByteArray artwork);
    bool expandFile(QDir const& dir, QString const& fileName, QString const& albumFallback,
                    QString const& albumArtistFallback, QByteArray const& folderArtwork);
    // The file links met by the walk, once every other file is known: a
    // link to a file the walk met is that file, not a second track of it.
    bool expandLinkedFiles();
    // A file that is no second name of another: unchanged, or imported.
    bool examineFile(QDir const& dir, QString const& fileName, QString const& albumFallback,
                     QString const& albumArtistFallback, QByteArray const& folderArtwork);
    bool shouldFilterTrack(TagLib::File* file, QString const& path);
    // Whether the tag reader's reading of the file was cut (a stop, or the
    // bound spent); a file given up is refused.
    bool readWasCut(BoundedFileStream const& stream, QString const& path);
    // A file with an audio name that holds no audio.
    void refuseFile(QString const& path);
    bool importTrack(QVariantMap const& data, PreparedImage const& artwork, int& id);

    // The tracks of unchanged files, told to the database at once; the ids
    // of those that are gone (their files are imported again).
    QList<int> refreshTracks(QList<int> const& sids, QVariantList const& identities);
    // The rest of expandFile, for a file that is not known unchanged.
    bool importFile(QDir const& dir, QString const& fileName, QString const& albumFallback,
                    QString const& albumArtistFallback, QByteArray const& folderArtwork,
                    int cachedId);
    // The file's tags, properties and cover read into the track to hand
    // over; false when the file is not to be handed over (left out, or
    // read again next scan).
    bool readFile(QString const& path, QString const& fileName, QString const& albumFallback,
                  QString const& albumArtistFallback, QByteArray const& folderArtwork,
                  int cachedId, TrackFileIdentity const& identity, QVariantMap& data,
                  PreparedImage& cover);
    // A reader that threw (what it threw, when it says): that file is left
    // out, the walk goes on.
    void readerFailed(QString const& path, int cachedId, QString const& thrown);
    // The walk failed at a hand-off: from here on it only counts.
    void failWalk();
    // Tells the database of the unchanged files met so far; imports those
    // whose tracks are gone. Done before any other file is imported, so that
    // files are stored in the order of the walk.
    bool flushUnchangedFiles();
    void addFilteredFile(QString const& format, int sampleRate, int bitDepth, bool isProtected,
                         QString const& path);
    bool stopping() const { return stopFlag.loadAcquire() != 0; }
    bool insideLibrary(QString const& canonicalPath) const;
    bool waitForHandOff();

    MusicFolderSourceDb* database;
    QString libraryPath;
    FileModCache* cache;
    QMutex mutex;
    // Written under the mutex, read by the walk without it.
    QAtomicInt stopFlag;
    QWaitCondition handOff;
    int importResult = -1;
    QList<int> goneTracks;
    bool handOffDone = false;
    QStringList unsupportedSuffixes;
    QStringList artworkSuffixes;
    bool filterHidef = false;
    QVariantList filtered;
    QSet<QString> skippedMet;
    AuthenticationFunctor* authentication;
    bool walkSucceeded = false;
    bool walkFailed = false;
    int pastFailure = 0;
    // The walk enters each real folder once and only folders inside the
    // library folder, whatever links lead to them.
    QString canonicalRoot;
    QSet<QString> walkedFolders;
    // The same for files: the canonical paths of the files met, and the
    // canonical path of the folder whose files are being met.
    QSet<QString> walkedFiles;
    QString canonicalFolder;
    // The canonical path of the file examineFile() is given.
    QString examinedCanonical;
    // Covers are decoded here, not by the main thread that stores them:
    // that thread also answers the network.
    CoverPreparer covers;
    // The file being read, noted for the next start should this one end in
    // the tag reader.
    ReadingMarker reading;
    // The files the program ended in, left alone while they stay the same.
    FilesLeftAlone leftAlone;
    // Files found unchanged whose tracks the database has not been told of:
    // one hand-off to the main thread for many files rather than one each.
    struct UnchangedFile
    {
        QDir dir;
        QString fileName;
        QString albumFallback;
        QString albumArtistFallback;
        QByteArray folderArtwork;
        int trackId;
        QVariantList identity;
    };
    QList<UnchangedFile> unchangedFiles;
    struct LinkedFile
    {
        QDir dir;
        QString fileName;
        QString albumFallback;
        QString albumArtistFallback;
        QByteArray folderArtwork;
    };
    QList<LinkedFile> linkedFiles;
    static constexpr int UNCHANGED_BATCH = 256;
};
