/*
 * Runs a UPnP service over real HTTP inside the test process and queries it with curl as an
 * outside client. Fixture parses the device and service descriptions, builds the implementation,
 * registers its control and event providers with the server and starts it; its destructor undoes
 * this in a fixed order. curl() leaves the event loop running while it waits, since the server
 * answering it lives in the same process. It then rebuilds status, headers and body from files
 * curl wrote.
 */
#pragma once

// Shared by the service tests: our test service (tests/source/server/
// test_scpd.xml) implemented and published on a real HTTPServer on
// 127.0.0.1, a provider serving its static description to control points,
// and curl run while the event loop keeps serving.

#include "../../upnp/HttpTestSupport.h"

#include "source/server/EventProvider.h"
#include "source/server/SOAPProvider.h"
#include "source/server/UPnPServiceImplementation.h"
#include "upnp/HTTPServer.h"
#include "upnp/UPnPDevice.h"
#include "upnp/UPnPService.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace ServiceTest {

inline const QString SERVICE_URN = QStringLiteral("urn:orvane-net:service:TestRenderer:1");
inline const QString SERVER_UUID = QStringLiteral("5e7e0000-0000-4000-8000-000000000001");
inline const QString CLIENT_UUID = QStringLiteral("5e7e0000-0000-4000-8000-000000000002");

inline QByteArray testFile(const QString& name)
{
    QFile file(OrvaneTest::testsPath(QStringLiteral("source/server/") + name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline QByteArray deviceDescription(const QString& uuid)
{
    return testFile(QStringLiteral("test_device.xml")).replace("@UUID@", uuid.toLatin1());
}

// GET /svc/desc.xml and /svc/scpd: what a control point fetches first.
class DescriptionProvider : public HTTPResourceProvider
{
public:
    bool canAccept(HTTPServerRequest* request) override
    {
        const QString path = request->urn().path();
        // Only GET on these two exact paths is taken, which lets handleRequest() tell them apart
        // by the ending alone.
        return request->method() == "GET"
            && (path == QLatin1String("/svc/desc.xml") || path == QLatin1String("/svc/scpd"));
    }
    void handleRequest(HTTPServerRequest* request) override
    {
        request->setContentType("text/xml; charset=\"utf-8\"");
        // A path ending in "scpd" gets the service description, otherwise it was desc.xml. The
        // device description carries CLIENT_UUID, while Fixture's own device is built with
        // SERVER_UUID, so the two stay distinguishable.
        request->setResponseData(request->urn().path().endsWith(QLatin1String("scpd"))
                                     ? testFile(QStringLiteral("test_scpd.xml"))
                                     : deviceDescription(CLIENT_UUID));
        request->startResponse();
    }
};

using Factory = std::function<UPnPServiceImplementation*(UPnPService*)>;

// The server side: device, service, implementation and its providers.
class Fixture
{
public:
    // Without a factory the std::function is empty and tests false, so the plain implementation is
    // used. A factory lets a test supply a subclass; the fixture takes ownership of what it
    // returns and deletes it.
    explicit Fixture(const Factory& factory = Factory())
    {
        QBuffer description;
        description.setData(deviceDescription(SERVER_UUID));
        description.open(QIODevice::ReadOnly);
        device = UPnPDevice::initFromDescription(&description, SERVER_UUID);
        service = device->services().value(0);
        QDomDocument scpd;
        // The true switches on namespace processing, so elements get local names and namespace
        // URIs.
        scpd.setContent(testFile(QStringLiteral("test_scpd.xml")), true);
        service->parseServiceDescription(scpd);
        implementation = factory ? factory(service) : new UPnPServiceImplementation(service);
        soap.reset(implementation->createProviderForPath(QStringLiteral("/svc/control")));
        events.reset(implementation->createEventProviderForPath(QStringLiteral("/svc/event")));
        server.registerProvider(soap.get());
        server.registerProvider(events.get());
        server.registerProvider(&descriptions);
        server.start();
    }

    // The server stops and forgets the providers before anything they work with goes away. The
    // implementation is deleted before the device, because it was built on a service obtained from
    // that device. The last call carries out pending deleteLater() requests now, instead of
    // leaving them to a later event loop.
    ~Fixture()
    {
        server.stop();
        server.unregisterProvider(soap.get());
        server.unregisterProvider(events.get());
        server.unregisterProvider(&descriptions);
        delete implementation;
        delete device;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path);
    }

    // Port 0 lets the system choose a free port, so url() is meaningful only once the server has
    // started.
    HTTPServer server {QHostAddress::LocalHost, 0};
    UPnPDevice* device = nullptr;
    UPnPService* service = nullptr;
    UPnPServiceImplementation* implementation = nullptr;
    std::unique_ptr<SOAPProvider> soap;
    std::unique_ptr<EventProvider> events;
    DescriptionProvider descriptions;
};

struct CurlAnswer
{
    bool ran = false;
    // Stays 0 when curl wrote no status line, for example because the connection was refused.
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Names compare without regard to case, as HTTP requires. The first match wins when a header
    // is repeated; headers keeps them all.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.toLower() == name.toLower())
                return h.second;
        }
        return QByteArray();
    }
};

// Runs curl with the arguments; the answer's status, headers and body.
inline CurlAnswer curl(const QStringList& arguments, const QByteArray& body = QByteArray())
{
    QTemporaryDir dir;
    const QString headersFile = dir.filePath(QStringLiteral("headers"));
    const QString bodyFile = dir.filePath(QStringLiteral("body"));
    // An "Expect:" header with no value stops curl from adding "Expect: 100-continue" to larger
    // uploads and waiting for an interim answer.
    QStringList args {
        QStringLiteral("-s"), QStringLiteral("-D"),     headersFile, QStringLiteral("-o"), bodyFile,
        QStringLiteral("-H"), QStringLiteral("Expect:")};
    // Null and empty differ here: a default QByteArray() sends no body, while a non-null empty one
    // is still uploaded. With --data-binary curl uses POST unless the arguments name another
    // method, and sends the file's bytes unchanged, line breaks included.
    if (!body.isNull()) {
        const QString upload = dir.filePath(QStringLiteral("upload"));
        QFile file(upload);
        file.open(QIODevice::WriteOnly);
        file.write(body);
        file.close();
        args << QStringLiteral("--data-binary") << QLatin1Char('@') + upload;
    }
    const auto result = HttpTest::runAsync(QStringLiteral("curl"), args + arguments);
    CurlAnswer answer;
    answer.ran = !result.crashed;
    QFile headers(headersFile);
    if (headers.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = headers.readAll().split('\n');
        for (const QByteArray& raw : lines) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith("HTTP/")) {
                answer.status = line.split(' ').value(1).toInt();
                // curl dumps the header block of each response it receives. Starting afresh at
                // each status line keeps only the last block, so after "HTTP/1.1 100 Continue" and
                // "HTTP/1.1 200 OK" the status is 200 with only the second block's headers.
                answer.headers.clear();
            } else if (line.contains(':')) {
                const int colon = line.indexOf(':');
                answer.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
        }
    }
    QFile bodyIn(bodyFile);
    if (bodyIn.open(QIODevice::ReadOnly))
        answer.body = bodyIn.readAll();
    return answer;
}

}
