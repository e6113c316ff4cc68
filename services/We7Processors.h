#pragma once

#include "RPCRequest.h"

// The we7 client's readers of answers: each turns an answer body into the
// data its completion slot takes apart. A processor is a reading function
// below; those of requests made for an id, name or ident keep it too.
namespace We7 {

// How each kind of answer is read (in We7Processors.cpp).
namespace Read {
// {"id": id, "data": the parsed answer}
QVariant parsedWithId(const QString& id, const QString& body);
// {"id": id, "url": the answer's "streamLocation" as text}
QVariant streamLocationWithId(const QString& id, const QString& body);
// {"id": id, "data": the first element of the answer list}
QVariant firstElementWithId(const QString& id, const QString& body);
// {"id": id, "data": the answer's "playlists"}
QVariant playlistsWithId(const QString& id, const QString& body);
// {"id": id, "data": the answer's "tracks"}
QVariant tracksWithId(const QString& id, const QString& body);
// {"id": id}; the body is not read.
QVariant idAlone(const QString& id, const QString& body);

// The parsed answer as it is.
QVariant parsed(const QString& body);
// The parsed answer as a map.
QVariant parsedMap(const QString& body);
// {"albums": the answer's "albums"}
QVariant albums(const QString& body);
// {"radioStation": the answer's "radioStations"}
QVariant radioStations(const QString& body);
// The "playlistId" of the first element of the answer list, bare.
QVariant firstPlaylistId(const QString& body);
// {"data": the first element of the answer list}
QVariant firstElement(const QString& body);
// The answer comes wrapped in one outer pair of brackets: the text inside
// them is parsed; {"data": its "albums" as a list}.
QVariant bracketedAlbums(const QString& body);
}

// A processor that keeps the id, name or ident its request was made for.
template<QVariant (*read)(const QString& id, const QString& body)>
class IdProcessor final : public RPCRequest::Processor
{
public:
    explicit IdProcessor(const QString& id)
        : m_id(id)
    {
    }
    QString id() const { return m_id; }
    QVariant process(const QString& body) override { return read(m_id, body); }

private:
    QString m_id;
};

// A processor that reads the body alone.
template<QVariant (*read)(const QString& body)>
class BodyProcessor final : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override { return read(body); }
};

using StationProcessor = IdProcessor<Read::parsedWithId>;
using TrackUrlProcessor = IdProcessor<Read::streamLocationWithId>;
using TrackInfoProcessor = IdProcessor<Read::firstElementWithId>;
using ChartInfoProcessor = IdProcessor<Read::playlistsWithId>;
using TracksInfoProcessor = IdProcessor<Read::tracksWithId>;
using PlaylistProcessor = IdProcessor<Read::firstElementWithId>;
using AddToPlaylistProcessor = IdProcessor<Read::idAlone>;

using SearchProcessor = BodyProcessor<Read::parsedMap>;
using JSONProcessor = BodyProcessor<Read::parsed>;
using AlbumInfoProcessor = BodyProcessor<Read::albums>;
using ArtistProcessor = BodyProcessor<Read::parsedMap>;
using RadioInfoProcessor = BodyProcessor<Read::radioStations>;
using CreatePlaylistProcessor = BodyProcessor<Read::firstPlaylistId>;
using AlbumProcessor = BodyProcessor<Read::firstElement>;
using ArtistsInfoProcessor = BodyProcessor<Read::bracketedAlbums>;

}
