/*
 * Builds, once per process, the object that fuzz entry points drive, and turns raw bytes into
 * request objects for it. implementation() first silences Qt's log and creates the application
 * object, then reads the device and service descriptions from the checkout and wraps the first
 * service. request() feeds its parts through the same steps a parser takes, in wire order: start
 * line, headers, blank line, body.
 */
#pragma once

// What the fuzz entry points of source/server share: a quiet log, an
// application object, and the test service built once.

#include "source/server/UPnPServiceImplementation.h"
#include "upnp/HTTPServerRequest.h"
#include "upnp/HTTPServerRequestPrivate.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"
#include "cmake/CheckoutDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QThread>

namespace FuzzService {

inline void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

inline QByteArray file(const char* name)
{
    QFile f(QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/tests/source/server/")
            + QLatin1String(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The implementation of the test service, made on first use.
inline UPnPServiceImplementation* implementation()
{
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qInstallMessageHandler(quiet);
        return new QCoreApplication(argc, argv);
    }();
    Q_UNUSED(app);
    // Runs after the application object exists. The function-local static makes later calls return
    // the same implementation, so state set by one fuzz input stays for the next.
    static UPnPServiceImplementation* impl = [] {
        QBuffer description;
        description.setData(file("test_device.xml").replace("@UUID@", "fuzz"));
        description.open(QIODevice::ReadOnly);
        UPnPDevice* device = UPnPDevice::initFromDescription(&description, QStringLiteral("fuzz"));
        UPnPService* service = device->services().value(0);
        QDomDocument scpd;
        scpd.setContent(file("test_scpd.xml"), true);
        service->parseServiceDescription(scpd);
        return new UPnPServiceImplementation(service);
    }();
    return impl;
}

// A complete request as the connection worker would have parsed it.
inline HTTPServerRequestPrivate* request(const QByteArray& startLine,
                                         const QList<QPair<QByteArray, QByteArray>>& headers,
                                         const QByteArray& body)
{
    auto* request = new HTTPServerRequestPrivate(nullptr, QThread::currentThread());
    request->startRequest();
    request->processStart(startLine);
    for (const auto& header : headers)
        request->processHeader(header.first + ": " + header.second + "\r\n");
    // The length comes from the actual body and follows the caller's headers; the blank line after
    // it ends the header block, so it must precede the body bytes.
    request->processHeader("Content-Length: " + QByteArray::number(body.size()) + "\r\n");
    request->processHeader("\r\n");
    request->appendBodyBytes(body);
    return request;
}

}
