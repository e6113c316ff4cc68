#pragma once

#include <QString>

class HTTPServerRequest;

// The interface of the objects that answer an HTTPServer's requests. The
// server asks canAccept() in its own thread right after the request line
// (so only the method, the path and the URL are known), and calls
// handleRequest() there once the request is complete.
class HTTPResourceProvider
{
public:
    HTTPResourceProvider();
    virtual ~HTTPResourceProvider();

    virtual bool canAccept(HTTPServerRequest* request) = 0;
    // Sets the status, headers and body and calls startResponse() once, at
    // once or later from the server's thread.
    virtual void handleRequest(HTTPServerRequest* request) = 0;

    // Calls handleRequest() once the request is complete.
    void processRequest(HTTPServerRequest* request);

    // A provider may answer some requests in the connection's own thread,
    // which spares each of them the trips to the server's thread and back.
    // Such a provider tells, from the request path alone and in any thread,
    // whether canAccept() would take the request: Yes or No, never logging.
    // Unknown (the default) leaves the choice to the server's thread. The
    // server walks its providers in registration order and answers in the
    // connection's thread only when a Yes comes before any Unknown.
    enum class Claim
    {
        Unknown,
        No,
        Yes
    };
    virtual Claim claimInAnyThread(const QString& path) const;
    // Called in the connection's thread, for a complete request that this
    // provider claimed with Yes; must be safe in any thread. Sets the
    // status, headers and body and returns true (the server then starts the
    // response: startResponse() is not called here), or returns false,
    // having set nothing, to leave the request to canAccept() and
    // handleRequest() in the server's thread.
    virtual bool answerInConnectionThread(HTTPServerRequest* request);

    // The existing file (or folder) below root that a request path names,
    // or a null string when there is none, or when the path would leave
    // root (through "..", or a link that points outside) or holds a NUL. Providers that map paths
    // to files go through here, since request paths keep their "..".
    static QString localPathInRoot(const QString& root, const QString& requestPath);

private:
    class HTTPResourceProviderPrivate;
    HTTPResourceProviderPrivate* d;

    HTTPResourceProvider(const HTTPResourceProvider&) = delete;
    HTTPResourceProvider& operator=(const HTTPResourceProvider&) = delete;
};
