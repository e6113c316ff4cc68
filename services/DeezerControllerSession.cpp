// DeezerController's sign-in and session: login, logout and the access token.
#include "DeezerController.h"

#include "DeezerControllerHelpers.h"
#include "DeezerControllerPrivate.h"
#include "util/NetworkUtils.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
// Gives 32 lowercase hexadecimal digits, not the 16 raw bytes; sendLogin() feeds this text into
// its second hash.
QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
}

bool DeezerController::DeezerControllerPrivate::loggedIn() const
{
    return !accessToken.isEmpty();
}

// Works on local state alone and sends nothing. Without a token it returns early, so
// loggedin(false) is emitted here only when a session really ends.
void DeezerController::DeezerControllerPrivate::logout()
{
    if (!loggedIn())
        return;
    accessToken.clear();
    userName.clear();
    emit loggedin(false);
}

void DeezerController::DeezerControllerPrivate::sendLogin(const QString& user,
                                                          const QString& password)
{
    const QString passwordHash = md5Hex(password.toUtf8());
    // The pieces are joined without separators, so their order is part of the result. The name
    // goes in unencoded here, while the address carries it percent-encoded.
    const QString hash
        = md5Hex(appId.toUtf8() + user.toUtf8() + passwordHash.toLatin1() + secretKey.toUtf8());
    const QList<Deezer::Parameter> parameters {
        {QStringLiteral("app_id"), appId},
        {QStringLiteral("password"), passwordHash},
        {QStringLiteral("hash"), hash},
        {QStringLiteral("perms"), QStringLiteral("basic_access,manage_library")}};
    // The name goes last, encoded from its UTF-8 bytes (space as "%20").
    const QString text = QStringLiteral("http://") + signInHost
        + QStringLiteral("/oauth/user_auth.php?") + Deezer::join(parameters)
        + QStringLiteral("&login=") + Deezer::percentEncoded(user);
    QNetworkReply* reply = nam()->get(QNetworkRequest(QUrl(text, QUrl::TolerantMode)));
    auto* request = new RPCRequest(reply, new Deezer::JSONProcessor);
    // The limit holds for each attempt. RPCRequest sends a timed-out GET up to three more times,
    // so a silent server is given up after about 4 x 10 = 40 seconds.
    request->setTimeout(Deezer::REQUEST_TIMEOUT_SECONDS);
    connect(request, &RPCRequest::complete, this, &DeezerControllerPrivate::onLoginRequestComplete);
    connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onLoginError);
}

// Success needs both status 200 and a token: a 200 answer without "access_token" counts as a
// failed login, as does a missing request.
void DeezerController::DeezerControllerPrivate::onLoginRequestComplete(int code)
{
    RPCRequest* request = takeRequest();
    const QVariantMap answer = request ? request->data().toMap() : QVariantMap();
    accessToken = answer.value(QStringLiteral("access_token")).toString();
    const bool success = code == 200 && !accessToken.isEmpty();
    if (!success) {
        qWarning() << "DeezerControllerPrivate::onLoginRequestComplete: failed to login";
        // Drops a token that came with another status than 200, so that loggedIn() agrees with the
        // result reported below.
        logout();
    }
    emit q->loginRequestComplete(success);
    emit loggedin(success);
}

// A give-up ends a session held from before as well, and is reported through error() instead of
// loginRequestComplete().
void DeezerController::DeezerControllerPrivate::onLoginError()
{
    RPCRequest* request = takeRequest();
    qWarning() << "DeezerController::onLoginError:" << (request ? request->data() : QVariant());
    logout();
    emit error();
}

QString DeezerController::accessToken() const
{
    return d->accessToken;
}

// Since loggedIn() looks at the token alone, setting one here signs in and setting an empty one
// signs out, both without a signal. The user name stays as it was.
void DeezerController::setAccessToken(const QString& token)
{
    d->accessToken = token;
}

bool DeezerController::loggedIn() const
{
    return d->loggedIn();
}

QString DeezerController::lastError() const
{
    return QString();
}

void DeezerController::login(const QString& user, const QString& password)
{
    // For the same user the signals are emitted before login() returns, so callers must be
    // connected beforehand.
    if (d->loggedIn() && d->userName == user) {
        qDebug() << "already logged in";
        emit loginRequestComplete(true);
        emit loggedin(true);
        return;
    }
    d->userName = user;
    d->sendLogin(user, password);
}

void DeezerController::logout()
{
    d->logout();
}
