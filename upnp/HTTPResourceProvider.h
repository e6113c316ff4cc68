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

    // The file below root that a request path names, or a null string when
    // the path would leave root (through "..", or a link that points
    // outside) or holds a NUL. Providers that map paths to files go through
    // here, since request paths keep their "..".
    static QString localPathInRoot(const QString& root, const QString& requestPath);

private:
    class HTTPResourceProviderPrivate;
    HTTPResourceProviderPrivate* d;

    HTTPResourceProvider(const HTTPResourceProvider&) = delete;
    HTTPResourceProvider& operator=(const HTTPResourceProvider&) = delete;
};
