/*
 * Opens a share's connection with the stored user and password on authenticate() and closes it in
 * the destructor, so the object must live as long as the share is in use.
 */
#include "UNCAuthenticationFunctor.h"

#include "LogQuote.h"
#include "Platform.h"

#include <QDebug>

UNCAuthenticationFunctor::UNCAuthenticationFunctor(QString const& path, QString const& user,
                                                   QString const& password)
    : path(path)
    , user(user)
    , password(password)
{
}

UNCAuthenticationFunctor::~UNCAuthenticationFunctor()
{
    // Runs even when authenticate() failed or was not called.
    closeNetConnection(path, true);
}

bool UNCAuthenticationFunctor::authenticate() const
{
    const bool ok = makeNetConnection(path, user, password, {}, false);
    // Passwords never go into the log.
    if (!ok)
        qWarning() << "UNCAuthenticationFunctor::authenticate: failed to start net connection:"
                   << LogQuote::bounded(path) << LogQuote::bounded(user) << "****";
    return ok;
}

QString UNCAuthenticationFunctor::details() const
{
    // One arg() call fills all the places at once, so a "%2" inside the path stays as it is.
    return QString("%1: %2, %3").arg(path, user, QStringLiteral("****"));
}
