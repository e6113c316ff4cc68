#pragma once

#include "RPCRequest.h"

// The we7 client's readers of answers: each turns an answer body into the
// data its completion slot takes apart.
namespace We7 {

// A processor that keeps the id, name or ident its request was made for.
class IdProcessor : public RPCRequest::Processor
{
public:
    explicit IdProcessor(const QString& id);
    QString id() const { return m_id; }

protected:
    QString m_id;
};

// {"id": id, "data": the parsed answer}
class StationProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// {"id": id, "url": the answer's "streamLocation" as text}
class TrackUrlProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// {"id": id, "data": the first element of the answer list}
class TrackInfoProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// {"id": id, "data": the answer's "playlists"}
class ChartInfoProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// {"id": id, "data": the answer's "tracks"}
class TracksInfoProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// {"id": id, "data": the first element of the answer list}
class PlaylistProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// {"id": id}; the body is not read.
class AddToPlaylistProcessor : public IdProcessor
{
public:
    using IdProcessor::IdProcessor;
    QVariant process(const QString& body) override;
};

// The parsed answer as a map.
class SearchProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// The parsed answer as it is.
class JSONProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// {"albums": the answer's "albums"}
class AlbumInfoProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// The parsed answer as a map.
class ArtistProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// {"radioStation": the answer's "radioStations"}
class RadioInfoProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// The "playlistId" of the first element of the answer list, bare.
class CreatePlaylistProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// {"data": the first element of the answer list}
class AlbumProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// The answer comes wrapped in one outer pair of brackets: the text inside
// them is parsed; {"data": its "albums" as a list}.
class ArtistsInfoProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

}
