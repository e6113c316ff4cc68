#pragma once

// Settings of the streaming service clients, section "services". Joined
// with their section where read: SECTION_SERVICES + REQUEST_MAX_BYTES.

#include "util/Settings.h"

// clang-format off
namespace Settings {

inline const Key SECTION_SERVICES{QStringLiteral("services")};
// The largest answer body a web API request keeps; a longer one ends the
// request as failed, so a broken or hostile server can't fill the memory.
inline const Key REQUEST_MAX_BYTES{QStringLiteral("request-max-bytes"), QVariant(int(16 * 1024 * 1024))};
// Limits of fetching one stream playlist file: its bytes and the
// milliseconds it may take.
inline const Key PLAYLIST_MAX_BYTES{QStringLiteral("playlist-max-bytes"), QVariant(int(1024 * 1024))};
inline const Key PLAYLIST_TIMEOUT{QStringLiteral("playlist-timeout"), QVariant(int(10000))};

// TuneIn: the host of plain directory requests and the host of account and
// preset requests (either may carry ":port"), the partner id the service
// issued to this client, and the milliseconds one request may take.
inline const Key TUNEIN_HOST{QStringLiteral("tunein-host"), QVariant(QStringLiteral("opml.radiotime.com"))};
inline const Key TUNEIN_SECURE_HOST{QStringLiteral("tunein-secure-host"), QVariant(QStringLiteral("opml.radiotime.com"))};
inline const Key TUNEIN_PARTNER_ID{QStringLiteral("tunein-partner-id"), QVariant(QStringLiteral("Ov7dTq2!"))};
inline const Key TUNEIN_TIMEOUT{QStringLiteral("tunein-timeout"), QVariant(int(20000))};

// The address the streaming pages fetch with a plain GET to tell whether
// the internet can be reached at all (any address that answers serves).
inline const Key INTERNET_CHECK_URL{QStringLiteral("internet-check-url"), QVariant(QStringLiteral("http://opml.radiotime.com/"))};

// Deezer: the API host (requests go to "http://<host>/2.0"), the sign-in
// host (either may carry ":port"), and the application id and secret key
// the service issued to this client.
inline const Key DEEZER_HOST{QStringLiteral("deezer-host"), QVariant(QStringLiteral("api.deezer.com"))};
inline const Key DEEZER_SIGNIN_HOST{QStringLiteral("deezer-signin-host"), QVariant(QStringLiteral("connect.deezer.com"))};
inline const Key DEEZER_APP_ID{QStringLiteral("deezer-app-id"), QVariant(QStringLiteral("100000"))};
inline const Key DEEZER_SECRET_KEY{QStringLiteral("deezer-secret-key"), QVariant(QStringLiteral("0123456789abcdef0123456789abcdef"))};
// The host of Deezer's image server (it may carry ":port"): the artwork
// cache rewrites redirects to it for the size it needs.
inline const Key DEEZER_IMAGE_HOST{QStringLiteral("deezer-image-host"), QVariant(QStringLiteral("cdn-images.deezer.com"))};

// we7: the API host (plain HTTP) and the sign-in host (HTTPS), either with
// ":port"; no public documentation names the service's host. The API key
// (also the sign-in's client id), the streaming secret and the sign-in's
// client secret are the values the service issued to this client.
inline const Key WE7_HOST{QStringLiteral("we7-host"), QVariant(QStringLiteral("api.we7.invalid"))};
inline const Key WE7_SECURE_HOST{QStringLiteral("we7-secure-host"), QVariant(QStringLiteral("api.we7.invalid"))};
inline const Key WE7_API_KEY{QStringLiteral("we7-api-key"), QVariant(QStringLiteral("orvkey"))};
inline const Key WE7_STREAMING_SECRET{QStringLiteral("we7-streaming-secret"), QVariant(QStringLiteral("3b9f0c6e1d2a4f587c0e9b1a6d3f2e40"))};
inline const Key WE7_OAUTH_CLIENT_SECRET{QStringLiteral("we7-oauth-client-secret"), QVariant(QStringLiteral("k7Qm2xR9vT4p"))};

}
// clang-format on
