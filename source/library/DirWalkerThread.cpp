#include "DirWalkerThread.h"

#include "AlacDescription.h"
#include "AudioFile.h"
#include "AuthenticationFunctor.h"
#include "BoundedFileStream.h"
#include "EmbeddedArtwork.h"
#include "FileModCache.h"
#include "LogQuote.h"
#include "Mp4MoovAtom.h"
#include "MusicFolderSourceDb.h"
#include "TrackFileIdentity.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <memory>

#include <cerrno>
#include <cxxabi.h>
#include <cstring>
#include <dirent.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace {

// A folder image larger than any cover is not read into memory.
const qint64 MAX_FOLDER_IMAGE = 16 * 1024 * 1024;

std::function<void(QString const&)>& readHookForTests()
{
    static std::function<void(QString const&)> hook;
    return hook;
}

QString fromTagLib(TagLib::String const& text)
{
    return QString::fromUtf8(text.toCString(true));
}

// A name that is not valid UTF-8 reaches us with replacement characters and
// names no file any more: it must not be opened or cached under that name.
bool isMangledName(QDir const& dir, QString const& name)
{
    if (!name.contains(QChar::ReplacementCharacter))
        return false;
    return !QFileInfo(dir.filePath(name)).exists() && !QFileInfo(dir.filePath(name)).isSymLink();
}

// Lists a folder as the file system names its entries: QDir leaves out
// every name that does not decode, so those are gathered here (folders
// apart). False, with the reason, when the folder can't be listed at all.
bool listUndecodable(QString const& path, QStringList& files, QStringList& folders,
                     QString& reason)
{
    DIR* listing = ::opendir(QFile::encodeName(path).constData());
    if (!listing) {
        reason = QString::fromLocal8Bit(::strerror(errno));
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw)
            (entry->d_type == DT_DIR ? folders : files) << name;
    }
    ::closedir(listing);
    return true;
}

// Whether the file can still be read: a file TagLib could not read may only
// be unreadable for now (permissions, an I/O error, gone).
bool isReadable(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char byte;
    return file.size() == 0 || file.read(&byte, 1) == 1;
}

}

const char* const DirWalkerThread::STOPPED_READING = "stopped-reading";

void DirWalkerThread::setReadHookForTests(std::function<void(QString const&)> hook)
{
    readHookForTests() = std::move(hook);
}

DirWalkerThread::DirWalkerThread(MusicFolderSourceDb* database, FileModCache* cache,
                                 AuthenticationFunctor* authentication)
    : database(database)
    , libraryPath(database->libraryPath())
    , cache(cache)
    , unsupportedSuffixes {"ape", "xml", "ipa", "wmv", "m4v", "mov", "m4p", "wma"}
    , artworkSuffixes {"gif", "jpeg", "jpg", "png"}
    , filterHidef(database->getDbProperty("filter-hidef").toBool())
    , authentication(authentication)
    , reading(MusicFolderSourceDb::databasePath(database->fileName() + ".reading"))
    , leftAlone(MusicFolderSourceDb::databasePath(database->fileName() + ".left-alone"))
{
    qRegisterMetaType<PreparedImage>("PreparedImage");
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<QVariantList>("QVariantList");
}

DirWalkerThread::~DirWalkerThread()
{
    delete authentication;
}

void DirWalkerThread::quitImport()
{
    QMutexLocker locker(&mutex);
    stopFlag.storeRelease(1);
    // A walk waiting for a hand-off returns without it: the main thread that
    // would complete it is the one stopping the walk.
    handOff.wakeAll();
}

QVariantList DirWalkerThread::filteredFiles() const
{
    return filtered;
}

void DirWalkerThread::run()
{
    walkSucceeded = false;
    walkFailed = false;
    pastFailure = 0;
    if (authentication && !authentication->authenticate())
        qWarning() << "DirWalker::run: failed to authenticate:"
                   << LogQuote::bounded(authentication->details());
    // Kept apart from the import, which a failure rolls back: a file that
    // ended the program is left alone at every start while it is the same.
    leftAlone.load();
    const QString leftOver = reading.takeLeftOver();
    if (!leftOver.isEmpty()) {
        qWarning() << "DirWalker: the program ended while reading this file, left alone:"
                   << LogQuote::bounded(leftOver);
        leftAlone.add(leftOver);
    }
    canonicalRoot = QFileInfo(libraryPath).canonicalFilePath();
    walkedFolders.clear();
    if (!canonicalRoot.isEmpty())
        walkedFolders.insert(canonicalRoot);
    walkedFiles.clear();
    linkedFiles.clear();
    unchangedFiles.clear();
    walkSucceeded = expandDir(QDir(libraryPath), QString(), QByteArray()) && expandLinkedFiles()
        && flushUnchangedFiles() && !walkFailed;
}

void DirWalkerThread::failWalk()
{
    // Nothing of this import is kept. The rest of the folder is still
    // walked, without reading or handing over anything, to tell how many
    // of its files the library lacks: a figure that does not depend on
    // where the walk was when it failed.
    walkFailed = true;
    unchangedFiles.clear();
}

bool DirWalkerThread::insideLibrary(QString const& canonicalPath) const
{
    if (canonicalPath.isEmpty() || canonicalRoot.isEmpty())
        return false;
    return canonicalPath == canonicalRoot || AudioFile::isInside(canonicalPath, canonicalRoot);
}

bool DirWalkerThread::expandDir(QDir const& dir, QString const& parentName, QByteArray artwork)
{
    if (stopping())
        return true;
    const QString dirName = dir.dirName();
    // A folder that can't be listed looks empty: say so, rather than pass
    // over its files without a word.
    QString reason;
    QStringList badFiles;
    QStringList badFolders;
    if (!listUndecodable(dir.path(), badFiles, badFolders, reason)) {
        qWarning() << "DirWalker: can't read folder, passed over:" << LogQuote::bounded(dir.path())
                   << reason;
        addFilteredFile("unreadable", 0, 0, false, dir.path());
        return true;
    }
    for (const QString& name : qAsConst(badFiles)) {
        qWarning() << "DirWalker: file name is not valid UTF-8, passed over:"
                   << LogQuote::bounded(dir.filePath(name));
        addFilteredFile("unknown", 0, 0, false, dir.filePath(name));
    }
    for (const QString& name : qAsConst(badFolders)) {
        qWarning() << "DirWalker: folder name is not valid UTF-8, passed over:"
                   << LogQuote::bounded(dir.filePath(name));
        addFilteredFile("unknown", 0, 0, false, dir.filePath(name));
    }

    canonicalFolder = QFileInfo(dir.path()).canonicalFilePath();
    QStringList candidates;
    QStringList images;
    const QStringList files =
        dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : files) {
        if (name == QLatin1String("cddbinfo.txt"))
            continue;
        const QString path = dir.filePath(name);
        if (isMangledName(dir, name)) {
            qWarning() << "DirWalker: file name is not valid UTF-8, passed over:"
                       << LogQuote::bounded(path);
            continue;
        }
        const int dot = name.lastIndexOf('.');
        const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        if (unsupportedSuffixes.contains(suffix)) {
            if (suffix == QLatin1String("wma"))
                addFilteredFile("wma", 0, 0, false, path);
            else if (suffix == QLatin1String("m4p"))
                addFilteredFile("aac", 0, 0, true, path);
        } else if (artworkSuffixes.contains(suffix)) {
            images << path;
        } else if (!cache->isPathSkipped(path)) {
            candidates << name;
        } else {
            skippedMet.insert(path);
            // Refused as it is now: no link makes a track of it either.
            if (!canonicalFolder.isEmpty())
                walkedFiles.insert(canonicalFolder + QLatin1Char('/') + name);
        }
    }

    if (!candidates.isEmpty() && !images.isEmpty() && !walkFailed) {
        QFile image(images.first());
        if (!image.open(QIODevice::ReadOnly)) {
            qWarning() << "...[ARTWORK] MusicFolderSource::expandDir(): folder artwork [file open "
                          "failure ->"
                       << LogQuote::bounded(images.first()) << "]";
        } else if (image.size() > MAX_FOLDER_IMAGE) {
            qWarning() << "...[ARTWORK] MusicFolderSource::expandDir(): folder artwork too large, "
                          "not read:"
                       << LogQuote::bounded(images.first()) << image.size();
        } else {
            artwork = image.readAll();
        }
    }

    for (const QString& name : qAsConst(candidates)) {
        if (!expandFile(dir, name, dirName, parentName, artwork))
            return false;
    }

    const QStringList folders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : folders) {
        if (name.endsWith(QLatin1String(".itlp")))
            continue;
        if (isMangledName(dir, name)) {
            qWarning() << "DirWalker: folder name is not valid UTF-8, passed over:"
                       << LogQuote::bounded(dir.filePath(name));
            continue;
        }
        // Links may lead out of the library (whose files are all that is
        // served) or back into the walked tree (which would never end).
        const QString canonical = QFileInfo(dir.filePath(name)).canonicalFilePath();
        if (!insideLibrary(canonical)) {
            qWarning() << "DirWalker: folder leads out of the library, passed over:"
                       << LogQuote::bounded(dir.filePath(name));
            continue;
        }
        if (walkedFolders.contains(canonical))
            continue;
        walkedFolders.insert(canonical);
        if (!expandDir(QDir(dir.filePath(name)), dirName, artwork))
            return false;
    }
    return true;
}

bool DirWalkerThread::expandFile(QDir const& dir, QString const& fileName,
                                 QString const& albumFallback, QString const& albumArtistFallback,
                                 QByteArray const& folderArtwork)
{
    if (stopping())
        return true;
    const QString path = dir.filePath(fileName);

    const QFileInfo info(path);
    if (info.isSymLink()) {
        if (!insideLibrary(info.canonicalFilePath())) {
            qWarning() << "DirWalker: file leads out of the library, passed over:"
                       << LogQuote::bounded(path);
            return true;
        }
        // Met once the walk knows every file that is no link.
        linkedFiles.append({dir, fileName, albumFallback, albumArtistFallback, folderArtwork});
        return true;
    }
    // No link: the file's canonical path is its folder's and its name.
    examinedCanonical = canonicalFolder.isEmpty()
        ? QString()
        : canonicalFolder + QLatin1Char('/') + fileName;
    if (!examinedCanonical.isEmpty())
        walkedFiles.insert(examinedCanonical);
    return examineFile(dir, fileName, albumFallback, albumArtistFallback, folderArtwork);
}

bool DirWalkerThread::expandLinkedFiles()
{
    const QList<LinkedFile> links = std::move(linkedFiles);
    linkedFiles.clear();
    for (const LinkedFile& link : links) {
        if (stopping())
            return true;
        const QString path = link.dir.filePath(link.fileName);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // Gone meanwhile, or another name of a file met: no track of its own.
        if (canonical.isEmpty() || walkedFiles.contains(canonical)) {
            qDebug() << "DirWalker: file link to a file of the library, passed over:"
                     << LogQuote::bounded(path);
            continue;
        }
        walkedFiles.insert(canonical);
        examinedCanonical = canonical;
        if (!examineFile(link.dir, link.fileName, link.albumFallback, link.albumArtistFallback,
                         link.folderArtwork))
            return false;
    }
    return true;
}

bool DirWalkerThread::examineFile(QDir const& dir, QString const& fileName,
                                  QString const& albumFallback,
                                  QString const& albumArtistFallback,
                                  QByteArray const& folderArtwork)
{
    const QString path = dir.filePath(fileName);
    if (walkFailed) {
        int id = -1;
        if (!AudioFile::hasAudioExtension(fileName) || cache->isPathCached(path, id))
            return true;
        if (leftAlone.holds(path))
            addFilteredFile(STOPPED_READING, 0, 0, false, path);
        else
            ++pastFailure;
        return true;
    }
    // Only audio files are tracks: whatever else the tag reader would open
    // is never handed to the network.
    if (!AudioFile::hasAudioExtension(fileName)) {
        cache->setPathSkipped(path);
        return true;
    }

    int cachedId = -1;
    if (cache->isPathCached(path, cachedId)) {
        // Unchanged by its time, and still the file its track was read
        // from (the database compares): else it is read again.
        const TrackFileIdentity identity = examinedCanonical.isEmpty()
            ? TrackFileIdentity::ofPath(path)
            : TrackFileIdentity::ofCanonicalPath(examinedCanonical);
        if (identity.isValid()) {
            unchangedFiles.append({dir, fileName, albumFallback, albumArtistFallback,
                                   folderArtwork, cachedId, identity.toList()});
            return unchangedFiles.size() < UNCHANGED_BATCH || flushUnchangedFiles();
        }
    }
    // A changed file's id still keeps its track should the file not read now.
    return importFile(dir, fileName, albumFallback, albumArtistFallback, folderArtwork, cachedId);
}

bool DirWalkerThread::flushUnchangedFiles()
{
    if (unchangedFiles.isEmpty() || walkFailed)
        return true;
    const QList<UnchangedFile> files = std::move(unchangedFiles);
    unchangedFiles.clear();
    QList<int> ids;
    QVariantList identities;
    ids.reserve(files.size());
    for (const UnchangedFile& file : files) {
        ids << file.trackId;
        identities << QVariant(file.identity);
    }
    const QList<int> gone = refreshTracks(ids, identities);
    for (const UnchangedFile& file : files) {
        if (walkFailed) {
            // Their tracks are gone: the library lacks them.
            pastFailure += gone.contains(file.trackId) ? 1 : 0;
            continue;
        }
        if (gone.contains(file.trackId)
            && !importFile(file.dir, file.fileName, file.albumFallback, file.albumArtistFallback,
                           file.folderArtwork, file.trackId))
            return false;
    }
    return true;
}

bool DirWalkerThread::importFile(QDir const& dir, QString const& fileName,
                                 QString const& albumFallback, QString const& albumArtistFallback,
                                 QByteArray const& folderArtwork, int cachedId)
{
    if (!flushUnchangedFiles())
        return false;
    if (stopping() || walkFailed)
        return true;
    const QString path = dir.filePath(fileName);
    // What is read must be the file stored: compared before and after.
    const TrackFileIdentity identity = TrackFileIdentity::ofPath(path);
    if (leftAlone.holds(path, identity)) {
        addFilteredFile(STOPPED_READING, 0, 0, false, path);
        // As a file whose reader throws: the track it had stays, as it
        // was, until the file changes and is read again.
        if (cachedId > 0)
            refreshTracks({cachedId}, {QVariant(QVariantList())});
        return true;
    }
    QVariantMap data;
    PreparedImage cover;
    bool read = false;
    bool threw = false;
    QString thrown;
    // The note goes only when the read returns: should the program end
    // inside it by any means, the note is there for the next start.
    reading.begin(path, identity);
    try {
        read = readFile(path, fileName, albumFallback, albumArtistFallback, folderArtwork,
                        cachedId, identity, data, cover);
    } catch (abi::__forced_unwind&) {
        // The thread is being cancelled, not the program ended by the file.
        reading.end();
        throw;
    } catch (std::exception const& error) {
        threw = true;
        thrown = QString::fromLocal8Bit(error.what());
    } catch (...) {
        threw = true;
    }
    // What follows is the database's.
    reading.end();
    if (threw)
        readerFailed(path, cachedId, thrown);
    if (!read)
        return true;
    int id = -1;
    if (!importTrack(data, cover, id)) {
        failWalk();
        return true;
    }
    if (id > 0) {
        cache->updatePath(path, id);
        return true;
    }
    qWarning() << "......MusicFolderSource::expandFile(): File import failed -> "
               << LogQuote::bounded(path);
    failWalk();
    return true;
}

bool DirWalkerThread::readFile(QString const& path, QString const& fileName,
                               QString const& albumFallback, QString const& albumArtistFallback,
                               QByteArray const& folderArtwork, int cachedId,
                               TrackFileIdentity const& identity, QVariantMap& data,
                               PreparedImage& cover)
{
    if (readHookForTests())
        readHookForTests()(path);
    // Read through a bounded stream: a file that is not what its name says
    // is given up within seconds whatever its size, and a stop ends the read.
    BoundedFileStream stream(path, [this] { return stopping(); });
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Average);
    if (readWasCut(stream, path))
        return false;
    TagLib::AudioProperties* properties = ref.isNull() ? nullptr : ref.audioProperties();
    // An empty file of a known suffix opens with properties of nothing: no
    // rate and no length is no audio.
    if (properties && properties->sampleRate() <= 0 && properties->lengthInMilliseconds() <= 0)
        properties = nullptr;
    if (!properties) {
        // Only a file that was read is judged: one that can't be read now
        // waits for the next scan, and its track stays.
        if (!isReadable(path)) {
            qWarning() << "DirWalker: can't read, will try again next scan:"
                       << LogQuote::bounded(path);
            addFilteredFile("unreadable", 0, 0, false, path);
            if (cachedId > 0)
                refreshTracks({cachedId}, {QVariant(QVariantList())});
            return false;
        }
        refuseFile(path);
        return false;
    }
    const bool filteredOut = shouldFilterTrack(ref.file(), path);
    if (readWasCut(stream, path))
        return false;
    if (filteredOut) {
        cache->setPathSkipped(path);
        return false;
    }

    data["path"] = path.toUtf8();
    QString title;
    QString performer;
    QString album;
    int position = 0;
    TagLib::Tag* tag = ref.tag();
    if (tag && !tag->isEmpty()) {
        title = fromTagLib(tag->title());
        position = int(tag->track());
        performer = fromTagLib(tag->artist());
        album = fromTagLib(tag->album());
        data["genre"] = fromTagLib(tag->genre());
    } else if (!tag) {
        qDebug() << "expandFile"
                 << "......[TAGS] tags not found in file";
    } else {
        qDebug() << "expandFile"
                 << "......[TAGS] tags found but reported as empty";
    }
    if (title.isEmpty() || position < 1)
        inferTitleAndPosFromFileName(fileName, title, position);

    QString albumArtist;
    if (!albumArtistFallback.isEmpty())
        albumArtist = albumArtistFallback;
    else if (!performer.isEmpty())
        albumArtist = performer;
    else
        albumArtist = "Unknown Artist";
    if (performer.isEmpty())
        performer = albumArtist;
    if (album.isEmpty())
        album = albumFallback.isEmpty() ? QString("Unknown Album") : albumFallback;
    if (position < 1)
        position = 1;
    if (title.isEmpty())
        title = "Unknown Title";

    data["albumArtist"] = albumArtist;
    data["performer"] = performer;
    data["album"] = album;
    data["position"] = position;
    data["title"] = title;
    data["duration"] = properties->lengthInSeconds() * 1000;
    data["bitrate"] = properties->bitrate();

    // A picture larger than any real cover is not read (the bound keeps the
    // reader's memory in check); the track is stored without it, and the
    // user is told why.
    if (stream.pictureLeftOut() > 0)
        qWarning() << "DirWalker: the file's picture is larger than any kept, left out:"
                   << LogQuote::bounded(path) << stream.pictureLeftOut() << "bytes";

    // The file is read once: its cover comes from the same parse as its tags.
    QByteArray artwork = extractEmbeddedArtwork(ref.file());
    if (artwork.isEmpty())
        artwork = folderArtwork;

    if (!identity.isValid() || TrackFileIdentity::ofPath(path) != identity) {
        qWarning() << "DirWalker: file changed while it was read, will try again next scan:"
                   << LogQuote::bounded(path);
        if (cachedId > 0)
            refreshTracks({cachedId}, {QVariant(QVariantList())});
        return false;
    }
    data["fileIdentity"] = identity.toList();

    cover = covers.prepare(artwork);
    return true;
}

void DirWalkerThread::readerFailed(QString const& path, int cachedId, QString const& thrown)
{
    QDebug warning = qWarning();
    warning << "DirWalker: the tag reader failed on this file, left out:" << LogQuote::bounded(path);
    if (!thrown.isEmpty())
        warning << thrown;
    // Costs that file only, as any file that could not be read: it is
    // tried again next scan (memory may have been short for a while), and a
    // track it had stays.
    addFilteredFile("unreadable", 0, 0, false, path);
    if (cachedId > 0)
        refreshTracks({cachedId}, {QVariant(QVariantList())});
}

void DirWalkerThread::inferTitleAndPosFromFileName(QString const& fileName, QString& title,
                                                   int& pos)
{
    const int dot = fileName.lastIndexOf('.');
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    if (title.isEmpty()) {
        title = base;
        qDebug() << ".........inferred title" << title << "from" << fileName;
    }
    if (!base.isEmpty() && base.at(0).isDigit()) {
        static const QRegularExpression number("(\\d+)\\s*\\-?");
        const QRegularExpressionMatch match = number.match(base);
        if (!match.hasMatch() || match.capturedStart() != 0) {
            qDebug() << ".........regexp failed on:" << base;
        } else if (pos <= 0) {
            bool ok = false;
            const int value = match.captured(1).toInt(&ok);
            pos = ok ? value : 0;
            qDebug() << ".........inferred position" << pos << "from" << base;
        }
    }
}

bool DirWalkerThread::shouldFilterTrack(TagLib::File* file, QString const& path)
{
    TagLib::AudioProperties* properties = file ? file->audioProperties() : nullptr;
    if (!properties)
        return false;
    if (auto* vorbis = dynamic_cast<TagLib::Vorbis::Properties*>(properties)) {
        addFilteredFile("Vorbis", vorbis->sampleRate(), 0, false, path);
        return true;
    }
    auto* mp4 = dynamic_cast<TagLib::MP4::Properties*>(properties);
    auto* mp4File = dynamic_cast<TagLib::MP4::File*>(file);
    TagLib::MP4::Atom* stsd = nullptr;
    std::unique_ptr<TagLib::MP4::Atom> moov;
    if (mp4 && mp4File) {
        moov = readMoovAtom(mp4File);
        TagLib::MP4::Atom* trak = moov ? moov->find("trak") : nullptr;
        if (!trak) {
            qWarning() << "missing trak atom in" << LogQuote::bounded(path);
            return true;
        }
        stsd = trak->find("mdia", "minf", "stbl", "stsd");
        if (stsd && stsd->find("drms")) {
            addFilteredFile("aac", mp4->sampleRate(), mp4->bitsPerSample(), true, path);
            return true;
        }
    }
    if (!filterHidef)
        return false;
    if (auto* flac = dynamic_cast<TagLib::FLAC::Properties*>(properties)) {
        if (flac->sampleRate() > 96000 || flac->bitsPerSample() >= 25) {
            addFilteredFile("flac", flac->sampleRate(), flac->bitsPerSample(), false, path);
            return true;
        }
        return false;
    }
    if (mp4 && mp4File) {
        // Only a description of a real file's size is read: the size comes
        // from the file, which may say anything.
        if (!stsd || stsd->length < AlacDescription::MIN_SIZE
            || stsd->length > AlacDescription::MAX_SIZE)
            return false;
        mp4File->seek(stsd->offset);
        const TagLib::ByteVector bytes = mp4File->readBlock(size_t(stsd->length));
        int bitDepth = 0;
        quint32 sampleRate = 0;
        if (!AlacDescription::read(QByteArray(bytes.data(), int(bytes.size())), bitDepth,
                                   sampleRate))
            return false;
        if (sampleRate >= 44101 && bitDepth != 16) {
            addFilteredFile("alac", mp4->sampleRate(), mp4->bitsPerSample(), false, path);
            return true;
        }
        return false;
    }
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::Properties*>(properties)) {
        if (aiff->sampleRate() > 96000 || aiff->bitsPerSample() >= 25) {
            addFilteredFile("AIFF", aiff->sampleRate(), aiff->bitsPerSample(), false, path);
            return true;
        }
        return false;
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::Properties*>(properties)) {
        if (wav->sampleRate() > 96000 || wav->bitsPerSample() >= 25) {
            addFilteredFile("wav", wav->sampleRate(), wav->bitsPerSample(), false, path);
            return true;
        }
        return false;
    }
    return false;
}

bool DirWalkerThread::readWasCut(BoundedFileStream const& stream, QString const& path)
{
    // A stopping walk leaves the file as it was: it is read again next time.
    if (stream.stopped())
        return true;
    if (!stream.spent())
        return false;
    if (stream.overgrown())
        qWarning() << "DirWalker: file's tags are larger than any kept, reading it given up:"
                   << LogQuote::bounded(path);
    else
        qWarning() << "DirWalker: file is not what its name says, reading it given up:"
                   << LogQuote::bounded(path);
    refuseFile(path);
    return true;
}

void DirWalkerThread::refuseFile(QString const& path)
{
    // An audio name on what is no audio: reported, and not read again
    // until another file stands at its path or it is written to.
    addFilteredFile("unknown", 0, 0, false, path);
    cache->setPathSkipped(path);
}

void DirWalkerThread::addFilteredFile(QString const& format, int sampleRate, int bitDepth,
                                      bool isProtected, QString const& path)
{
    filtered.append(QVariant(QVariantList {format, sampleRate, bitDepth, isProtected, path}));
}

bool DirWalkerThread::importTrack(QVariantMap const& data, PreparedImage const& artwork, int& id)
{
    QMutexLocker locker(&mutex);
    if (stopping())
        return false;
    handOffDone = false;
    if (!QMetaObject::invokeMethod(this, "doTrackImport", Qt::QueuedConnection,
                                   Q_ARG(QVariantMap, data), Q_ARG(PreparedImage, artwork))) {
        qWarning() << "cross-thread invoke of doTrackImport failed";
        return false;
    }
    if (!waitForHandOff())
        return false;
    id = importResult;
    return id >= 0;
}

QList<int> DirWalkerThread::refreshTracks(QList<int> const& sids,
                                          QVariantList const& identities)
{
    QMutexLocker locker(&mutex);
    // A stopping walk imports nothing more: the answer does not matter.
    if (stopping())
        return {};
    handOffDone = false;
    if (!QMetaObject::invokeMethod(this, "doRefreshTracks", Qt::QueuedConnection,
                                   Q_ARG(QList<int>, sids),
                                   Q_ARG(QVariantList, identities))) {
        qWarning() << "cross-thread invoke of doRefreshTracks failed";
        return {};
    }
    if (!waitForHandOff())
        return {};
    return goneTracks;
}

bool DirWalkerThread::waitForHandOff()
{
    while (!handOffDone && !stopping())
        handOff.wait(&mutex);
    return handOffDone;
}

void DirWalkerThread::doTrackImport(QVariantMap data, PreparedImage artwork)
{
    // A walk told to stop no longer waits for this track.
    const int id = stopping() ? -1 : database->importTrack(data, artwork);
    QMutexLocker locker(&mutex);
    importResult = id;
    handOffDone = true;
    handOff.wakeOne();
}

void DirWalkerThread::doRefreshTracks(QList<int> sids, QVariantList identities)
{
    QList<int> gone;
    for (int i = 0; i < sids.size(); ++i) {
        const TrackFileIdentity identity
            = TrackFileIdentity::fromList(identities.value(i).toList());
        if (!database->refreshTrack(sids.at(i), identity))
            gone << sids.at(i);
    }
    QMutexLocker locker(&mutex);
    goneTracks = gone;
    handOffDone = true;
    handOff.wakeOne();
}
