#pragma once

#include "RPCRequest.h"

#include <QList>
#include <QString>
#include <QUrl>

// What the Deezer client's requests are built from and read with.
namespace Deezer {

// One query parameter.
struct Parameter
{
    QString name;
    QString value;
};

// "name=value" pieces joined by "&" in list order, nothing encoded.
QString join(const QList<Parameter>& parameters);

// What every reading call's query starts with: output=json.
QList<Parameter> requiredParameters();

// The API's base address, "http://<host>/2.0", the host (it may carry
// ":port") from the setting services/deezer-host.
QString apiBase();

// Whether a "next" address the API answered is one to follow: http(s) on
// the API's own host and port. It is fetched as given, and the caller's
// access token is in it.
bool isApiUrl(const QUrl& url, const QUrl& api);

// The parsed JSON of an answer, its text prepared by QDeezerString.
class JSONProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// {"id": the track id as given, "data": the parsed answer}
class TrackInfoProcessor : public RPCRequest::Processor
{
public:
    explicit TrackInfoProcessor(const QString& trackId);
    QVariant process(const QString& body) override;

private:
    QString m_trackId;
};

// {"tracks": tracks/data}
class PlaylistProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// {"cover": cover, "tracks": tracks/data}
class AlbumProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// {"tracks": tracks/data, "albums": albums/data, "artists": artists/data}
class ChartsProcessor : public RPCRequest::Processor
{
public:
    QVariant process(const QString& body) override;
};

// A track's stream address: the answer's "url", hexadecimal AES-256-ECB
// cipher text under the secret key, deciphered and read up to its first
// zero byte. Gives {"id": trackId, "url": address}.
class StreamUrlProcessor : public RPCRequest::Processor
{
public:
    StreamUrlProcessor(int trackId, const QString& secretKey);
    QVariant process(const QString& body) override;

    static QString decipher(const QByteArray& cipherHex, const QString& secretKey);

private:
    int m_trackId;
    QString m_secretKey;
};

}
