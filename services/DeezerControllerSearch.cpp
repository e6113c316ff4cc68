// DeezerController's search: the first page of a term in a category, and
// the pages after it the API names.
#include "DeezerController.h"

#include "DeezerControllerHelpers.h"
#include "DeezerControllerPrivate.h"
#include "ServiceUrls.h"
#include "util/NetworkUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

void DeezerController::getSearch(const QString& term, const QString& category) const
{
    // An empty term changes nothing, so the previous search and its next page stay usable.
    if (term.isEmpty())
        return;
    d->searchTerm = term;
    d->searchCategory = category;
    d->doSearch(false);
}

void DeezerController::searchMore() const
{
    d->doSearch(true);
}

void DeezerController::DeezerControllerPrivate::doSearch(bool more)
{
    if (searchTerm.isEmpty())
        return;
    RPCRequest* request;
    if (more) {
        if (nextSearchUrl.isEmpty())
            return;
        // The stored address already carries its whole query, so it is fetched as it stands.
        // onGetSearchComplete() has checked its host before keeping it.
        QNetworkReply* reply = nam()->get(QNetworkRequest(nextSearchUrl));
        request = new RPCRequest(reply, new Deezer::JSONProcessor);
        request->setTimeout(Deezer::REQUEST_TIMEOUT_SECONDS);
        connect(request, &RPCRequest::complete, this,
                &DeezerControllerPrivate::onGetSearchComplete);
        connect(request, &RPCRequest::timeoutOrError, this, &DeezerControllerPrivate::onError);
    } else {
        QString kind;
        if (searchCategory == QLatin1String("albums"))
            kind = QStringLiteral("/album");
        else if (searchCategory == QLatin1String("artists"))
            kind = QStringLiteral("/artist");
        QList<Deezer::Parameter> parameters = requiredParameters();
        parameters.append({QStringLiteral("q"), Deezer::percentEncoded(searchTerm)});
        if (!accessToken.isEmpty())
            parameters.append(
                {QStringLiteral("access_token"), Deezer::percentEncoded(accessToken)});
        // Both places are filled in one pass. The encoded term may hold text such as "%20", which
        // a second arg() call would take for a place marker. Term "a b" in "albums" gives
        // "/search/album?" with "q=a%20b" in the query.
        request = get(baseUrl + QStringLiteral("/search%2?%1").arg(Deezer::join(parameters), kind),
                      &DeezerControllerPrivate::onGetSearchComplete);
    }
    // The request carries its term and page kind, because the members may have changed by the time
    // the answer arrives.
    request->setProperty("searchTerm", searchTerm);
    request->setProperty("searchMore", more);
    emit q->searchCategoryChanged(searchCategory);
}

bool DeezerController::DeezerControllerPrivate::isApiUrl(const QUrl& url) const
{
    return Deezer::isApiUrl(url, QUrl(baseUrl));
}

void DeezerController::DeezerControllerPrivate::onGetSearchComplete(int)
{
    RPCRequest* request = takeRequest();
    // An answer to an earlier term is dropped here, before it can overwrite the next address of
    // the current search.
    if (!request || request->property("searchTerm").toString() != searchTerm)
        return;
    const bool more = request->property("searchMore").toBool();
    const QVariantMap answer = request->data().toMap();
    // Without a "next" member this becomes an empty address, which makes searchMore() do nothing
    // and reports a first page as the last one.
    nextSearchUrl = QUrl(answer.value(QStringLiteral("next")).toString());
    // The next page is fetched as given: only from the API itself, never
    // from another host or port or a local file.
    if (!nextSearchUrl.isEmpty() && !isApiUrl(nextSearchUrl)) {
        qWarning() << "DeezerControllerPrivate::onGetSearchComplete: not following a next page at"
                   << ServiceUrls::forLog(nextSearchUrl);
        nextSearchUrl.clear();
    }
    const QVariant value = answer.value(QStringLiteral("data"));
    if (more)
        emit q->moreSearch(value);
    else
        emit q->search(value, searchCategory, !nextSearchUrl.isEmpty());
}
