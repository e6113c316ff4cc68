#include "ITMLSAXHandler.h"

#include "AudioFile.h"
#include "ITMLHandOff.h"
#include "ITunesSourceDb.h"
#include "LogQuote.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

namespace {

enum ElementState { OUTSIDE = 0, IN_KEY = 1, IN_VALUE = 2 };

// Where the parse stands in the property list.
enum DocState {
    BEFORE_ROOT = 0,
    IN_ROOT = 1,
    IN_TRACKS = 2,
    IN_TRACK = 3,
    IN_PLAYLISTS = 4,
    IN_PLAYLIST = 5,
    IN_ITEMS = 6,
    IN_ITEM = 7,
};

int integerValue(QString const& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The local path a track's location names, or a null string when it names
// no local file: only "file://localhost/", "file:///" and absolute paths.
// Locations are percent-encoded UTF-8; the decoded path must be absolute
// and plain (no "." or ".." segment, no NUL).
QString localPath(QString const& location)
{
    QString rest;
    if (location.startsWith(QLatin1String("file://localhost/")))
        rest = location.mid(16);
    else if (location.startsWith(QLatin1String("file:///")))
        rest = location.mid(7);
    else if (location.startsWith('/'))
        rest = location;
    else
        return QString();
    // A NUL would cut the path short where the file system reads it.
    const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toUtf8());
    if (bytes.contains('\0'))
        return QString();
    const QString path = QString::fromUtf8(bytes.constData(), bytes.size());
    if (!path.startsWith('/'))
        return QString();
    const QStringList segments = path.split('/');
    for (const QString& segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return QString();
    }
    return path;
}

}

ITMLSAXHandler::ITMLSAXHandler(ITMLHandOff* handOff, QString const& libraryPath,
                               QString const& libraryId, bool filterHighDefinition)
    : handOff(handOff)
    , filterHighDefinition(filterHighDefinition)
    , libraryFolder(QFileInfo(libraryPath).absolutePath())
    , libraryId(libraryId)
    , libraryIdIsPersistentId(ITunesSourceDb::isPersistentId(libraryId))
    , itunesArtwork(libraryPath, libraryId)
{
}

ITMLSAXHandler::~ITMLSAXHandler() = default;

bool ITMLSAXHandler::goOn() const
{
    return ok && !aborted.load();
}

void ITMLSAXHandler::fail(QString const& msg)
{
    handOff->importFailed(msg);
    ok = false;
}

void ITMLSAXHandler::abort()
{
    aborted.store(true);
}

bool ITMLSAXHandler::isAborted() const
{
    return aborted.load();
}

bool ITMLSAXHandler::isOk() const
{
    return ok;
}

QVariantList ITMLSAXHandler::filteredTracks() const
{
    return filtered;
}

int ITMLSAXHandler::missingCount() const
{
    return missing;
}

bool ITMLSAXHandler::startElement(QStringRef const& qName)
{
    const bool valueOfKey = valueFollowsKey;
    valueFollowsKey = false;
    if (qName == QLatin1String("key")) {
        elementState = IN_KEY;
        key.clear();
    } else if (qName == QLatin1String("dict")) {
        startDict();
    } else if (qName == QLatin1String("array")) {
        if (key == "Playlists")
            docState = IN_PLAYLISTS;
        else if (key == "Playlist Items")
            docState = IN_ITEMS;
    } else if (qName == QLatin1String("plist")) {
    } else {
        text.clear();
        elementState = IN_VALUE;
    }
    // A smart playlist's rules come as <data> (or any other element): the
    // key alone makes it smart, whatever carries its value.
    if (valueOfKey && docState == IN_PLAYLIST && (key == "Smart Info" || key == "Smart Criteria"))
        smart = true;
    return goOn();
}

bool ITMLSAXHandler::characters(QStringRef const& chars)
{
    // A library holds no text this long; reading on would only hold the
    // memory of a broken or hostile file.
    if (elementState == IN_KEY) {
        if (key.size() + chars.size() > MAX_TEXT_LENGTH) {
            fail("iTunes library XML key too long");
            return false;
        }
        key += chars.toLatin1();
    } else if (elementState == IN_VALUE) {
        if (text.size() + chars.size() > MAX_TEXT_LENGTH) {
            fail("iTunes library XML value too long");
            return false;
        }
        text += chars;
    }
    return goOn();
}

bool ITMLSAXHandler::endElement(QStringRef const& qName)
{
    if (qName == QLatin1String("key")) {
        elementState = OUTSIDE;
        valueFollowsKey = true;
    } else if (qName == QLatin1String("dict")) {
        endDict();
    } else if (qName == QLatin1String("array")) {
        if (docState == IN_ITEMS)
            docState = IN_PLAYLIST;
        else if (docState == IN_PLAYLISTS)
            docState = IN_ROOT;
    } else if (qName == QLatin1String("integer")) {
        setKeyValue(key, integerValue(text));
    } else if (qName == QLatin1String("string")) {
        setKeyValue(key, text);
    } else if (qName == QLatin1String("date")) {
        setKeyValue(key, QDateTime::fromString(text, Qt::ISODate));
    } else if (qName == QLatin1String("true")) {
        setKeyValue(key, true);
    } else if (qName == QLatin1String("false")) {
        setKeyValue(key, false);
    }
    return goOn();
}

void ITMLSAXHandler::startDict()
{
    switch (docState) {
    case BEFORE_ROOT:
        docState = IN_ROOT;
        break;
    case IN_ROOT:
        if (key == "Tracks")
            docState = IN_TRACKS;
        else
            qWarning() << "unknown top-level dict:" << LogQuote::bounded(QString::fromLatin1(key));
        break;
    case IN_TRACKS:
        startTrack();
        break;
    case IN_PLAYLISTS:
        docState = IN_PLAYLIST;
        startPlaylist();
        break;
    case IN_ITEMS:
        docState = IN_ITEM;
        break;
    case IN_TRACK:
    case IN_PLAYLIST:
        break;
    default:
        qWarning() << "startDict" << " bad docState:" << docState;
        break;
    }
}

void ITMLSAXHandler::endDict()
{
    switch (docState) {
    case IN_TRACKS:
        docState = IN_ROOT;
        break;
    case IN_TRACK:
        endTrack();
        break;
    case IN_PLAYLIST:
        endPlaylist();
        docState = IN_PLAYLISTS;
        break;
    case IN_ITEM:
        docState = IN_ITEMS;
        break;
    default:
        break;
    }
}

void ITMLSAXHandler::setKeyValue(QByteArray const& key, QVariant const& value)
{
    switch (docState) {
    case IN_ROOT:
        setRootValue(key, value);
        break;
    case IN_TRACK:
        setTrackValue(key, value);
        break;
    case IN_PLAYLIST:
        setPlaylistValue(key, value);
        break;
    case IN_ITEM:
        setPlaylistItemValue(key, value);
        break;
    default:
        break;
    }
}

void ITMLSAXHandler::setRootValue(QByteArray const& key, QVariant const& value)
{
    if (key != "Library Persistent ID")
        return;
    const QString id = value.toString();
    if (!libraryId.isEmpty()) {
        if (libraryId != id)
            fail("library ID mismatch");
        return;
    }
    handOff->setLibraryId(id);
}

void ITMLSAXHandler::setTrackValue(QByteArray const& key, QVariant const& value)
{
    if (key == "Name")
        track.name = value.toString();
    else if (key == "Artist")
        track.artist = value.toString();
    else if (key == "Album Artist")
        track.albumArtist = value.toString();
    else if (key == "Composer")
        track.composer = value.toString();
    else if (key == "Conductor")
        track.conductor = value.toString();
    else if (key == "Album")
        track.album = value.toString();
    else if (key == "Genre")
        track.genre = value.toString();
    else if (key == "Total Time")
        track.totalTime = value.toInt();
    else if (key == "Track Number")
        track.trackNumber = value.toInt();
    else if (key == "Location")
        track.location = value.toString();
    else if (key == "Persistent ID")
        track.persistentId = value.toString();
    else if (key == "Podcast" || key == "TV Show" || key == "Has Video")
        leaveOut = true;
    else if (key == "Compilation")
        track.compilation = value.toBool();
    else if (key == "Track Type")
        track.trackType = value.toString();
    else if (key == "Bit Rate")
        track.bitRate = value.toInt();
    else if (key == "Sample Rate")
        track.sampleRate = value.toInt();
    else if (key == "Protected")
        track.isProtected = value.toBool();
    else if (key == "Kind")
        track.kind = value.toString();
}

void ITMLSAXHandler::setPlaylistValue(QByteArray const& key, QVariant const& value)
{
    if (key == "Name")
        playlistName = value.toString();
    else if (key == "Playlist Persistent ID")
        playlistPersistentId = value.toString();
    else if (key == "Visible")
        visible = value.toBool();
    else if (key == "Master" || key == "Distinguished Kind")
        special = true;
    else if (key == "Smart Info" || key == "Smart Criteria")
        smart = true;
}

void ITMLSAXHandler::setPlaylistItemValue(QByteArray const& key, QVariant const& value)
{
    if (key != "Track ID")
        return;
    const auto it = trackMap.constFind(value.toInt());
    if (it != trackMap.constEnd())
        items << it.value();
}

void ITMLSAXHandler::startTrack()
{
    trackNumber = integerValue(QString::fromLatin1(key));
    docState = IN_TRACK;
    track = Track();
    leaveOut = false;
}

bool ITMLSAXHandler::resolvePath(QString& path)
{
    path = localPath(track.location);
    if (path.isNull()) {
        qWarning() << "endTrack" << "skipping path:" << LogQuote::bounded(track.location);
        ++missing;
        return false;
    }
    // Whatever the library file names, only a regular audio file is a
    // track, kept by its canonical path: a link, a folder, a device or any
    // other file is not served to the network. The name it leads to stays
    // out of the log.
    const QString canonical = AudioFile::canonicalPath(path);
    if (!canonical.isNull()) {
        path = canonical;
        return true;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        qWarning() << "endTrack" << "not an audio file, skipping track:"
                   << LogQuote::bounded(track.persistentId);
        ++missing;
        return false;
    }
    // A library moved with its media folder: look for the file under the
    // folder of the library file, and only there, wherever links lead.
    int at = path.indexOf(QLatin1String("/iTunes Media/"));
    if (at < 0)
        at = path.indexOf(QLatin1String("/iTunes Music/"));
    if (at < 0) {
        qWarning() << "endTrack" << "skipping path:" << LogQuote::bounded(path);
        ++missing;
        return false;
    }
    const QString folder = QDir::cleanPath(libraryFolder.absolutePath());
    const QString moved = QDir::cleanPath(folder + '/' + path.mid(at + 1));
    const QString canonicalMoved = moved.startsWith(folder + '/')
        ? AudioFile::canonicalPath(moved)
        : QString();
    if (!AudioFile::isInside(canonicalMoved, QFileInfo(folder).canonicalFilePath())) {
        qWarning() << "endTrack" << "missing file at:" << LogQuote::bounded(moved);
        ++missing;
        return false;
    }
    path = canonicalMoved;
    return true;
}

void ITMLSAXHandler::endTrack()
{
    docState = IN_TRACKS;
    if (leaveOut)
        return;
    if (track.trackType == QLatin1String("URL"))
        return;
    if (track.trackType != QLatin1String("File")) {
        qWarning() << "ITMLImport: ignoring unknown trackType:"
                   << LogQuote::bounded(track.trackType);
        return;
    }
    QString path;
    if (!resolvePath(path))
        return;
    if (shouldFilterTrack(path))
        return;

    QByteArray cover = folderArtwork.get(path);
    // The ids name the artwork cache's files: only real ids are looked up.
    if (cover.isEmpty() && libraryIdIsPersistentId
        && ITunesSourceDb::isPersistentId(track.persistentId))
        cover = itunesArtwork.artworkForPersistentId(track.persistentId);

    QVariantMap data;
    data["title"] = track.name;
    data["duration"] = track.totalTime;
    data["position"] = track.trackNumber;
    data["performer"] = track.artist;
    data["composer"] = track.composer;
    data["conductor"] = track.conductor;
    data["compilation"] = track.compilation;
    data["albumArtist"] = track.albumArtist;
    data["album"] = track.album;
    data["path"] = path;
    data["genre"] = track.genre;
    data["bitrate"] = track.bitRate;

    const int id = handOff->importTrack(track.persistentId, data, cover);
    // A track that was not stored has no id a playlist could list.
    if (id >= 0)
        trackMap.insert(trackNumber, id);
}

bool ITMLSAXHandler::shouldFilterTrack(QString const& path)
{
    bool filter = false;
    if (track.isProtected)
        filter = true;
    else if (!filterHighDefinition)
        filter = false;
    else if (track.kind == QLatin1String("Apple Lossless audio file"))
        filter = track.sampleRate >= 44101;
    else if (track.kind == QLatin1String("AIFF audio file")
             || track.kind == QLatin1String("WAV audio file"))
        filter = track.sampleRate > 96000;
    if (filter)
        addFilteredFile(path);
    return filter;
}

void ITMLSAXHandler::addFilteredFile(QString const& path)
{
    QString format;
    if (track.kind == QLatin1String("Apple Lossless audio file"))
        format = "alac";
    else if (track.kind.contains(QLatin1String("AAC")))
        format = "aac";
    else if (track.kind == QLatin1String("MPEG audio file"))
        format = "mp3";
    else if (track.kind.contains(QLatin1String("AIFF")))
        format = "aiff";
    else if (track.kind.contains(QLatin1String("WAV")))
        format = "wav";
    else
        format = "unknown";
    filtered << QVariant(QVariantList {format, track.sampleRate, 0, track.isProtected, path});
}

void ITMLSAXHandler::startPlaylist()
{
    items.clear();
    playlistName.clear();
    playlistPersistentId.clear();
    visible = true;
    special = false;
    smart = false;
}

void ITMLSAXHandler::endPlaylist()
{
    if (special || !visible || smart)
        return;
    QVariantMap data;
    data["name"] = playlistName;
    data["tracks"] = items;
    data["tag"] = playlistPersistentId;
    handOff->importPlaylist(playlistPersistentId, data);
}
