#pragma once

#include "FolderArtwork.h"
#include "ITunesArtwork.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>

class ITMLHandOff;

// Follows the structure of an iTunes library file (an XML property list),
// element by element as the reader meets them: reads the keys of its tracks
// and playlists, resolves each track's file, leaves out what the players
// can't play, finds the track's artwork, and hands every track and playlist
// it keeps to the hand-off. Keeps only the current track and playlist, never
// the document. Every callback answers whether the parse should go on.
class ITMLSAXHandler
{
public:
    ITMLSAXHandler(ITMLHandOff* handOff, QString const& libraryPath, QString const& libraryId,
                   bool filterHighDefinition);
    ~ITMLSAXHandler();

    bool startElement(QStringRef const& qName);
    bool endElement(QStringRef const& qName);
    bool characters(QStringRef const& chars);

    // Reports the failure to the hand-off and ends the parse.
    void fail(QString const& msg);
    // Ends the parse without a failure; may be called from another thread.
    void abort();
    bool isAborted() const;
    bool isOk() const;

    QVariantList filteredTracks() const;
    int missingCount() const;

    // A key's or a value's text may be no longer than this.
    static const int MAX_TEXT_LENGTH = 1024 * 1024;

private:
    void startDict();
    void endDict();
    void setKeyValue(QByteArray const& key, QVariant const& value);
    void setRootValue(QByteArray const& key, QVariant const& value);
    void setTrackValue(QByteArray const& key, QVariant const& value);
    void setPlaylistValue(QByteArray const& key, QVariant const& value);
    void setPlaylistItemValue(QByteArray const& key, QVariant const& value);
    void startTrack();
    void endTrack();
    void startPlaylist();
    void endPlaylist();
    bool resolvePath(QString& path);
    bool shouldFilterTrack(QString const& path);
    void addFilteredFile(QString const& path);
    bool goOn() const;

    ITMLHandOff* handOff;
    bool ok = true;
    std::atomic<bool> aborted {false};
    bool filterHighDefinition;
    int missing = 0;
    QDir libraryFolder;
    int elementState = 0;
    // The element that starts now is the value of the last key.
    bool valueFollowsKey = false;
    int docState = 0;
    QString libraryId;
    bool libraryIdIsPersistentId;
    ITunesArtwork itunesArtwork;
    QByteArray key;
    QString text;
    int trackNumber = 0;
    bool leaveOut = false;

    // The current track's values; a key missing from its dict leaves the
    // empty or zero value.
    struct Track
    {
        QString name;
        QString artist;
        QString albumArtist;
        QString composer;
        QString conductor;
        QString album;
        QString genre;
        int totalTime = 0;
        int trackNumber = 0;
        QString location;
        QString persistentId;
        bool compilation = false;
        QString trackType;
        int bitRate = 0;
        int sampleRate = 0;
        bool isProtected = false;
        QString kind;
    } track;

    // Looked up once per playlist entry: a hash, where a map walked its
    // tree for every one.
    QHash<int, int> trackMap;
    QString playlistName;
    QString playlistPersistentId;
    QVariantList items;
    bool visible = true;
    bool special = false;
    bool smart = false;
    FolderArtwork folderArtwork;
    QVariantList filtered;
};
