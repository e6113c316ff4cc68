// DeezerController's frame: construction, cancel(), and the request
// plumbing every call goes through (queries, GET, POST and DELETE, the
// finished request, give-ups). The rest of the class is defined by concern in
// DeezerControllerSession.cpp, DeezerControllerCatalogue.cpp (the reading
// calls), DeezerControllerAnswers.cpp (their completions),
// DeezerControllerSearch.cpp and DeezerControllerEdits.cpp.
#include "DeezerController.h"

#include "DeezerControllerHelpers.h"
#include "DeezerControllerPrivate.h"
#include "ServiceSettings.h"
#include "util/NetworkUtils.h"
#include "util/SignalProxy.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

// The object is a QObject child of q, so it is destroyed with the controller, and the destructor
// below needs no delete of d. The settings are read once here, so a later change of them does not
// reach an existing controller.
DeezerController::DeezerControllerPrivate::DeezerControllerPrivate(DeezerController* q)
    : QObject(q)
    , q(q)
{
    baseHost = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_HOST);
    baseUrl = Deezer::apiBase();
    signInHost
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SIGNIN_HOST);
    appId = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_APP_ID);
    secretKey
        = Settings::getValue<QString>(Settings::SECTION_SERVICES + Settings::DEEZER_SECRET_KEY);
    connect(nam(), &QNetworkAccessManager::sslErrors, this, &DeezerControllerPrivate::onSslErrors);
}

DeezerController* DeezerController::instance()
{
    // Built on the first call and never deleted, so its destructor does not run at exit and the
    // returned pointer stays valid until the process ends.
    static DeezerController* static_controller = new DeezerController;
    return static_controller;
}

DeezerController::DeezerController()
    : d(new DeezerControllerPrivate(this))
{
    // Some signals are emitted on the private object itself instead of on q, such as error() and
    // urlForTrack(), so the two objects have to be tied together here.
    proxySignals(d, this);
}

DeezerController::~DeezerController() = default;

QList<Deezer::Parameter> DeezerController::DeezerControllerPrivate::requiredParameters() const
{
    return Deezer::requiredParameters();
}

void DeezerController::DeezerControllerPrivate::onSslErrors(QNetworkReply* reply,
                                                            const QList<QSslError>& errors)
{
    // Certificates are checked: the reply fails on its errors. Only the
    // host is named, never the query (it carries the access token).
    QStringList texts;
    for (const QSslError& error : errors)
        texts << error.errorString();
    qWarning() << "DeezerControllerPrivate::onSslErrors:" << reply->url().host() << texts;
}

// Starts a GET and wires both of its outcomes to this object. A null processor means plain JSON.
// Callers that want only their latest answer store the returned pointer, and the matching
// completion compares it with its sender.
RPCRequest* DeezerController::DeezerControllerPrivate::get(
    const QString& address, void (DeezerControllerPrivate::*slot)(int),
    RPCRequest::Processor* processor, bool defaultTimeout)
{
    QNetworkReply* reply = nam()->get(QNetworkRequest(QUrl(address, QUrl::TolerantMode)));
    auto* request = new RPCRequest(reply, processor ? processor : new Deezer::JSONProcessor);
    // With defaultTimeout true the request keeps the time-out RPCRequest sets for itself.
    if (!defaultTimeout)
        request->setTimeout(Deezer::REQUEST_TIMEOUT_SECONDS);
    connect(request, &RPCRequest::complete, this, slot);
    connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onError);
    return request;
}

// Works only inside a slot invoked by a request's signal, because it finds the request through
// sender(); called in another way it returns null. Each completion has to call it, even when it
// ignores the answer, or the finished request is never released.
RPCRequest* DeezerController::DeezerControllerPrivate::takeRequest()
{
    auto* request = qobject_cast<RPCRequest*>(sender());
    if (request)
        request->deleteLater();
    return request;
}

// The shared failure path of get() and change(). The signal has no argument, so listeners cannot
// tell which call failed, and no comparison with the kept requests is made here.
void DeezerController::DeezerControllerPrivate::onError()
{
    RPCRequest* request = takeRequest();
    qWarning() << "DeezerController::onError:" << (request ? request->data() : QVariant());
    emit error();
}

// Sends a DELETE when remove is true and a form POST otherwise. A DELETE leaves body unused, so
// its callers put the item's id in the address.
RPCRequest*
DeezerController::DeezerControllerPrivate::change(const QString& address, const QByteArray& body,
                                                  void (DeezerControllerPrivate::*slot)(int),
                                                  bool remove)
{
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    QNetworkReply* reply;
    if (remove) {
        reply = nam()->deleteResource(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = nam()->post(request, body);
    }
    auto* rpc = new RPCRequest(reply, new Deezer::JSONProcessor);
    rpc->setTimeout(Deezer::REQUEST_TIMEOUT_SECONDS);
    connect(rpc, &RPCRequest::complete, this, slot);
    connect(rpc, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onError);
    return rpc;
}

// Adds the token only when there is one: signed out, this gives the same text as plainQuery().
QString DeezerController::DeezerControllerPrivate::readQuery() const
{
    QList<Deezer::Parameter> parameters = requiredParameters();
    if (!accessToken.isEmpty())
        parameters.append({QStringLiteral("access_token"), Deezer::percentEncoded(accessToken)});
    return Deezer::join(parameters);
}

// Adds the token item even when the token is empty, unlike readQuery(), for addresses that concern
// the signed-in user.
QString DeezerController::DeezerControllerPrivate::userQuery() const
{
    QList<Deezer::Parameter> parameters = requiredParameters();
    parameters.append({QStringLiteral("access_token"), Deezer::percentEncoded(accessToken)});
    return Deezer::join(parameters);
}

QString DeezerController::DeezerControllerPrivate::plainQuery() const
{
    return Deezer::join(requiredParameters());
}

// The token alone, without the required parameters; the POST and DELETE addresses use it.
QString DeezerController::DeezerControllerPrivate::tokenQuery() const
{
    return Deezer::join({{QStringLiteral("access_token"), Deezer::percentEncoded(accessToken)}});
}

// Nothing is aborted on the network. A cancelled request still completes, and its completion
// releases it, finds that it differs from the null kept here, and returns without a signal. Calls
// that keep no request are not affected.
void DeezerController::cancel()
{
    d->albumInformationRequest = nullptr;
    d->albumRequest = nullptr;
    d->albumCommentsRequest = nullptr;
    d->artistInformationRequest = nullptr;
    d->artistTopTracksRequest = nullptr;
    d->artistRelatedRequest = nullptr;
    d->artistFansRequest = nullptr;
    d->artistAlbumsRequest = nullptr;
    d->artistCommentsRequest = nullptr;
}
