/*
 * Sends SOAP control requests to a test service over real HTTP and checks the status, the XML of
 * the answer and the volume the service holds afterwards. A new Fixture with server and service is
 * made for each test and each data row, so the volume starts from 20 again. Most requests go out
 * through curl, and a Python script turns the answers into JSON that is compared with expected
 * name and value pairs. The remaining tests use raw sockets, a request object fed by hand, or the
 * UPnP client classes, to reach timings and code that curl cannot.
 */
#include "TestMain.h"

#include "ServiceTestSupport.h"

#include "source/server/SOAPRequest.h"
#include "upnp/HTTPServerRequestPrivate.h"
#include "upnp/UPnPAction.h"
#include "upnp/UPnPInvocation.h"
#include "util/Settings.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

using namespace ServiceTest;

namespace {

// The form in which xml.etree writes qualified names: the namespace in braces, then the local
// name.
const QString CONTROL_NS = QStringLiteral("{urn:schemas-upnp-org:control-1-0}");

// The arguments go in as raw XML without escaping, so a caller can send wrong order, surplus
// elements or entities. The action name fills both the opening and the closing tag. Passing
// "SetVolume" and "<DesiredVolume>33</DesiredVolume>" gives one u:SetVolume element in the
// service's namespace with that child inside.
QByteArray envelope(const QString& action, const QString& arguments)
{
    return QStringLiteral("<?xml version=\"1.0\"?>"
                          "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<s:Body><u:%1 xmlns:u=\"%2\">%3</u:%1></s:Body></s:Envelope>")
        .arg(action, SERVICE_URN, arguments)
        .toUtf8();
}

// Gives the service URN, a # and the action name, by default in double quotes. The unquoted form
// is there for the row that expects the server to accept it too.
QString actionHeader(const QString& action, bool quoted = true)
{
    const QString value = SERVICE_URN + QLatin1Char('#') + action;
    return quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

// The answer as Python's xml.etree reads it.
QJsonObject parseAnswer(const QByteArray& body)
{
    const auto result
        = OrvaneTest::runPython(QStringLiteral("source/server/soap_answer.py"), {}, body);
    // Output that is not JSON becomes an empty object, so the comparisons in the caller fail on
    // missing fields instead of crashing.
    return QJsonDocument::fromJson(result.out).object();
}

// Turns a flat list into the nested shape the script's JSON has: {"CurrentVolume", "20"} becomes
// [["CurrentVolume", "20"]]. An empty list gives an empty array, as expected for a setter's
// answer, and an odd last string is dropped.
QJsonArray pairs(const QStringList& flat)
{
    QJsonArray result;
    for (int i = 0; i + 1 < flat.size(); i += 2)
        result.append(QJsonArray {flat.at(i), flat.at(i + 1)});
    return result;
}

// Answers getters with no value at all.
class ForgetfulImplementation : public UPnPServiceImplementation
{
public:
    using UPnPServiceImplementation::UPnPServiceImplementation;
    // Returns 0 and leaves the output list as it came, which fewerOutValuesThanArguments() relies
    // on.
    int call(UPnPAction*, const QList<QVariant>&, QList<QVariant>&) override { return 0; }
};

}

// SOAP control of our service on the real HTTP server: curl as the
// control point, Python's xml.etree reading the answers, and our own
// UPnP client as a second peer.
class TestSOAPControl : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that a test can replace it with a fixture built around another
    // implementation.
    std::unique_ptr<Fixture> m_fixture;

    CurlAnswer post(const QString& soapAction, const QByteArray& body,
                    const QString& method = QStringLiteral("POST"))
    {
        QStringList args {QStringLiteral("-X"), method, QStringLiteral("-H"),
                          QStringLiteral("Content-Type: text/xml; charset=\"utf-8\"")};
        // Null and empty differ here: a null string leaves the header out altogether, while an
        // empty one would still add it to the arguments.
        if (!soapAction.isNull())
            args << QStringLiteral("-H") << QStringLiteral("SOAPACTION: ") + soapAction;
        // M-POST is a POST with a mandatory extension, which the MAN header has to declare. The
        // action itself still travels in the plain SOAPACTION header, without the ns prefix.
        if (method == QLatin1String("M-POST"))
            args << QStringLiteral("-H")
                 << QStringLiteral("MAN: \"http://schemas.xmlsoap.org/soap/envelope/\"; ns=01");
        args << m_fixture->url(QStringLiteral("/svc/control"));
        return curl(args, body);
    }

private slots:
    void initTestCase()
    {
        Settings::initWithIni(QDir::home().filePath(QStringLiteral("settings.ini")));
        // If curl is missing this fails, and Qt Test then runs none of the tests.
        QVERIFY(OrvaneTest::havePrograms({QStringLiteral("curl")}));
    }

    // Qt Test calls this before every data row too, so a row that sets the volume cannot affect
    // the next.
    void init() { m_fixture = std::make_unique<Fixture>(); }
    void cleanup() { m_fixture.reset(); }

    // An errorCode of 0 means that no UPnP fault is expected, and an empty element that the
    // answer's body is not looked at. children lists names and values in turn. volumeAfter is 20
    // wherever the request must not change anything.
    void control_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("soapAction");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("volumeAfter");

        const QString post = QStringLiteral("POST");
        const QString none;
        // Both arguments are present and in the declared order, so the request gets past the
        // argument checks and the row that uses it ends in 501, not 401.
        const QByteArray twoArgs = envelope(QStringLiteral("SetBalance"),
                                            QStringLiteral("<Left>1</Left><Right>2</Right>"));
        QTest::newRow("getter default")
            << post << actionHeader("GetVolume") << envelope("GetVolume", none) << 200 << 0
            << "GetVolumeResponse" << QStringList {"CurrentVolume", "20"} << "20";
        QTest::newRow("string getter default")
            << post << actionHeader("GetName") << envelope("GetName", none) << 200 << 0
            << "GetNameResponse" << QStringList {"CurrentName", "Kitchen"} << "20";
        // A variable without a value is no error: the output element is still there, only empty.
        QTest::newRow("argument-type getter has no value")
            << post << actionHeader("GetA_ARG_TYPE_Level") << envelope("GetA_ARG_TYPE_Level", none)
            << 200 << 0 << "GetA_ARG_TYPE_LevelResponse" << QStringList {"Level", ""} << "20";
        QTest::newRow("set, quoted action")
            << post << actionHeader("SetVolume")
            << envelope("SetVolume", "<DesiredVolume>33</DesiredVolume>") << 200 << 0
            << "SetVolumeResponse" << QStringList() << "33";
        QTest::newRow("set, unquoted action")
            << post << actionHeader("SetVolume", false)
            << envelope("SetVolume", "<DesiredVolume>34</DesiredVolume>") << 200 << 0
            << "SetVolumeResponse" << QStringList() << "34";
        QTest::newRow("M-POST") << "M-POST" << actionHeader("SetVolume")
                                << envelope("SetVolume", "<DesiredVolume>35</DesiredVolume>") << 200
                                << 0 << "SetVolumeResponse" << QStringList() << "35";
        QTest::newRow("surplus element ignored")
            << post << actionHeader("SetVolume")
            << envelope("SetVolume", "<DesiredVolume>36</DesiredVolume><Extra>1</Extra>") << 200
            << 0 << "SetVolumeResponse" << QStringList() << "36";
        // Only the header asks for version 2; the body keeps the right namespace. The refusal
        // therefore has to come from the header.
        QTest::newRow("other service version")
            << post << QString(SERVICE_URN).replace(":1", ":2") + "#SetVolume"
            << envelope("SetVolume", "<DesiredVolume>37</DesiredVolume>") << 500 << 401 << "Fault"
            << QStringList() << "20";
        QTest::newRow("unknown action")
            << post << actionHeader("GetBass") << envelope("GetBass", none) << 500 << 401 << "Fault"
            << QStringList() << "20";
        // The header holds the URN alone, with no # and no name after it, although the body names
        // a valid action.
        QTest::newRow("no action name") << post << SERVICE_URN << envelope("GetVolume", none) << 500
                                        << 401 << "Fault" << QStringList() << "20";
        QTest::newRow("no SOAPACTION") << post << QString() << envelope("GetVolume", none) << 500
                                       << 401 << "Fault" << QStringList() << "20";
        QTest::newRow("misordered arguments")
            << post << actionHeader("SetBalance")
            << envelope("SetBalance", "<Right>2</Right><Left>1</Left>") << 500 << 401 << "Fault"
            << QStringList() << "20";
        QTest::newRow("missing argument")
            << post << actionHeader("SetVolume") << envelope("SetVolume", none) << 500 << 401
            << "Fault" << QStringList() << "20";
        // Header and body name different actions. Each is valid alone, but the element for the
        // header's action is missing.
        QTest::newRow("no action element")
            << post << actionHeader("SetVolume") << envelope("GetVolume", none) << 500 << 401
            << "Fault" << QStringList() << "20";
        QTest::newRow("not XML") << post << actionHeader("GetVolume") << QByteArray("<s:Envelope")
                                 << 500 << 401 << "Fault" << QStringList() << "20";
        QTest::newRow("no envelope")
            << post << actionHeader("GetVolume") << QByteArray("<Body><GetVolume/></Body>") << 500
            << 401 << "Fault" << QStringList() << "20";
        // The argument is in its place but does not convert to its type, which gives 402; the rows
        // with wrong structure give 401.
        QTest::newRow("letters for ui2")
            << post << actionHeader("SetVolume")
            << envelope("SetVolume", "<DesiredVolume>loud</DesiredVolume>") << 500 << 402 << "Fault"
            << QStringList() << "20";
        QTest::newRow("neither getter nor setter")
            << post << actionHeader("SetBalance") << twoArgs << 500 << 501 << "Fault"
            << QStringList() << "20";
        // mid(21) cuts off the 21 characters of the envelope's own XML declaration, because a
        // declaration may stand only at the very start and the document type has to come between
        // it and the root element. If the entity were expanded, the volume would become 44, so the
        // expected 20 also shows that it was not.
        QTest::newRow("document type refused")
            << post << actionHeader("SetVolume")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY v \"44\">]>")
                + envelope("SetVolume", "<DesiredVolume>&v;</DesiredVolume>").mid(21)
            << 500 << 401 << "Fault" << QStringList() << "20";
        // The padding alone is 65 * 1024 = 66560 bytes. The refusal is a plain HTTP 413 without a
        // SOAP fault, hence the empty element and the errorCode of 0.
        QTest::newRow("65 KiB body") << post << actionHeader("SetVolume")
                                     << envelope("SetVolume",
                                                 "<DesiredVolume>38</DesiredVolume><Pad>"
                                                     + QString(65 * 1024, 'x') + "</Pad>")
                                     << 413 << 0 << QString() << QStringList() << "20";
    }

    void control()
    {
        QFETCH(QString, method);
        QFETCH(QString, soapAction);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, errorCode);
        QFETCH(QString, element);
        QFETCH(QStringList, children);
        QFETCH(QString, volumeAfter);

        const CurlAnswer answer = post(soapAction, body, method);
        QVERIFY(answer.ran);
        QCOMPARE(answer.status, status);
        if (!element.isEmpty()) {
            QCOMPARE(answer.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
            // UPnP requires an EXT header with no value in the answer. The header names are
            // compared in lower case here.
            QVERIFY(answer.headers.contains({QByteArray("ext"), QByteArray()}));
            const QJsonObject parsed = parseAnswer(answer.body);
            QCOMPARE(parsed.value("encodingStyle").toString(),
                     QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"));
            if (errorCode == 0) {
                QCOMPARE(parsed.value("element").toString(),
                         QLatin1Char('{') + SERVICE_URN + QLatin1Char('}') + element);
                QCOMPARE(parsed.value("children").toArray(), pairs(children));
            } else {
                QCOMPARE(parsed.value("element").toString(),
                         QStringLiteral("{http://schemas.xmlsoap.org/soap/envelope/}Fault"));
                QCOMPARE(parsed.value("faultcode").toString(), QStringLiteral("s:Client"));
                QCOMPARE(parsed.value("faultstring").toString(), QStringLiteral("UPnPError"));
                QCOMPARE(parsed.value("error").toString(), CONTROL_NS + "UPnPError");
                // The expected description comes from the server's own table, so this ties the
                // text to the code. The literal wording is checked for 501 in ourClient().
                QCOMPARE(parsed.value("errorFields").toArray(),
                         pairs({CONTROL_NS + "errorCode", QString::number(errorCode),
                                CONTROL_NS + "errorDescription",
                                SOAPRequest::controlErrorCodeToString(errorCode)}));
            }
        }
        // Read straight from the implementation first, then through a second request, which also
        // shows that the server still answers after a fault or a 413.
        QCOMPARE(m_fixture->implementation->stateValue(QStringLiteral("Volume")).toString(),
                 volumeAfter);
        // What a getter answers afterwards.
        const CurlAnswer get = post(actionHeader("GetVolume"), envelope("GetVolume", QString()));
        QCOMPARE(get.status, 200);
        QCOMPARE(parseAnswer(get.body).value("children").toArray(),
                 pairs({"CurrentVolume", volumeAfter}));
    }

    void notTakenBySOAPProvider()
    {
        // A GET on the control path is nobody's.
        const CurlAnswer get = curl({m_fixture->url(QStringLiteral("/svc/control"))});
        QCOMPARE(get.status, 404);
        const CurlAnswer elsewhere
            = post(actionHeader("GetVolume"), envelope("GetVolume", QString()));
        QCOMPARE(elsewhere.status, 200);
    }

    // An oversized body is refused on its head alone, before any of it
    // has been sent.
    void oversizedBodyRefusedUnread()
    {
        // Announces one byte more than the limit, the smallest size to be refused, and sends no
        // body at all. A server that waited for the body would not answer here.
        const QByteArray head = "POST /svc/control HTTP/1.1\r\nHost: x\r\nSOAPACTION: "
            + actionHeader("SetVolume").toUtf8() + "\r\nContent-Length: "
            + QByteArray::number(SOAPProvider::MaxBodyBytes + 1) + "\r\n\r\n";
        // Reading stops at the blank line that ends the answer's head, since the status line is
        // all that is checked.
        const auto exchange
            = HttpTest::exchange(m_fixture->server.port(), head,
                                 [](const QByteArray& r) { return r.contains("\r\n\r\n"); });
        QVERIFY2(exchange.received.startsWith("HTTP/1.1 413 "), exchange.received.constData());
        QCOMPARE(m_fixture->implementation->stateValue(QStringLiteral("Volume")), QVariant(20u));
    }

    void fewerOutValuesThanArguments()
    {
        // Dropped first so that the two fixtures do not exist side by side; the assignment alone
        // would build the new one before destroying the old.
        m_fixture.reset();
        m_fixture = std::make_unique<Fixture>(
            [](UPnPService* service) { return new ForgetfulImplementation(service); });
        const CurlAnswer answer = post(actionHeader("GetVolume"), envelope("GetVolume", QString()));
        QCOMPARE(answer.status, 500);
        // The first field is the error code, stored as a name and value pair, so at(1) is its
        // text. An output value that is missing turns into 501 even though call() returned 0.
        QCOMPARE(parseAnswer(answer.body).value("errorFields").toArray().at(0).toArray().at(1),
                 QJsonValue("501"));
    }

    // Requests whose connection goes at once: the server keeps answering
    // the next ones, and nothing is left behind (LeakSanitizer).
    void connectionGoneBeforeAnswer()
    {
        const QByteArray body = envelope("SetVolume", "<DesiredVolume>50</DesiredVolume>");
        const QByteArray head = "POST /svc/control HTTP/1.1\r\nHost: x\r\nSOAPACTION: "
            + actionHeader("SetVolume").toUtf8()
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        // One request is complete; the other stops after 20 bytes of a body whose full length was
        // announced, so the server is still waiting when the connection goes.
        for (const QByteArray& request : {head + body, head + body.left(20)}) {
            for (int i = 0; i < 10; ++i) {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, m_fixture->server.port());
                QVERIFY(socket.waitForConnected(5000));
                socket.write(request);
                // Gets the bytes out of the socket's own buffer first, because abort() throws away
                // what is still unwritten there.
                socket.waitForBytesWritten(5000);
                socket.abort();
            }
        }
        // Time for the server to notice the closed connections. Only the status is compared
        // afterwards, because a complete request may have set the volume to 50 before its
        // connection went.
        QTest::qWait(200);
        const CurlAnswer answer = post(actionHeader("GetVolume"), envelope("GetVolume", QString()));
        QCOMPARE(answer.status, 200);
    }

    // A request that goes while its SOAPRequest waits, before or after
    // its body was complete: the SOAPRequest goes too, untouched by it.
    void requestGoneFirst_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("body incomplete") << false;
        QTest::newRow("body complete, answer queued") << true;
    }

    void requestGoneFirst()
    {
        QFETCH(bool, complete);
        const QByteArray body = envelope("SetVolume", "<DesiredVolume>50</DesiredVolume>");
        // Feeding the request by hand fixes exactly how much has arrived: the head and either 10
        // bytes of the body or all of it. Over a socket that would depend on timing.
        auto* request = new HTTPServerRequestPrivate(nullptr, QThread::currentThread());
        HTTPServerRequest* pub = request->publicRequest();
        HTTPServerRequestPrivate::markDelivered(pub);
        request->startRequest();
        request->processStart("POST /svc/control HTTP/1.1");
        request->processHeader("SOAPACTION: " + actionHeader("SetVolume").toUtf8() + "\r\n");
        request->processHeader("Content-Length: " + QByteArray::number(body.size()) + "\r\n");
        request->processHeader("\r\n");
        request->appendBodyBytes(complete ? body : body.left(10));
        // Lets events queued by the feeding run before the SOAPRequest exists, so that it starts
        // from a settled request.
        QCoreApplication::processEvents();
        // The QPointer turns null once the SOAPRequest is destroyed. The test does not delete it
        // itself, so the wait below proves that it goes by its own doing after both request
        // objects are gone.
        QPointer<SOAPRequest> soap = new SOAPRequest(pub, m_fixture->implementation);
        delete pub;
        delete request;
        QTRY_VERIFY_WITH_TIMEOUT(soap.isNull(), 5000);
        // Holds for the complete body as well: the queued work for a request that has gone must
        // not set the volume to 50.
        QCOMPARE(m_fixture->implementation->stateValue(QStringLiteral("Volume")), QVariant(20u));
    }

    // Our own client as the control point.
    void ourClient()
    {
        QNetworkAccessManager net;
        // The setter is static while net is local to this test, so the pointer is set back to null
        // at the end, before net is destroyed.
        UPnPDevice::setNetworkAccessManager(&net);
        QNetworkReply* reply
            = net.get(QNetworkRequest(QUrl(m_fixture->url(QStringLiteral("/svc/desc.xml")))));
        // Connecting after get() is early enough, since the reply finishes only once the event
        // loop runs inside wait().
        QSignalSpy fetched(reply, &QNetworkReply::finished);
        QVERIFY(fetched.wait(10000));
        QDomDocument document;
        QVERIFY(document.setContent(reply->readAll(), true));
        delete reply;
        std::unique_ptr<UPnPDevice> device(UPnPDevice::parseDeviceDescription(
            document, QUrl(m_fixture->url(QStringLiteral("/svc/desc.xml"))), true));
        QVERIFY(device);
        UPnPService* service = device->services().value(0);
        QVERIFY(service);
        // The device description only points to the service's own one, which is fetched separately
        // and must be there before actions can be invoked.
        QTRY_VERIFY_WITH_TIMEOUT(service->hasDescription(), 10000);

        // Returns null if the call could not be started or had neither result nor fault within 10
        // seconds. A non-null result means only that an answer came, so callers still check the
        // values or the fault code.
        auto invoke = [service](const QString& action, const QVariantList& in) {
            std::unique_ptr<UPnPInvocation> call(service->invoke(action, in));
            if (!call)
                return call;
            QSignalSpy done(call.get(), &UPnPInvocation::done);
            QSignalSpy failure(call.get(), &UPnPInvocation::failure);
            if (!QTest::qWaitFor([&] { return done.count() + failure.count() == 1; }, 10000))
                return std::unique_ptr<UPnPInvocation>();
            return call;
        };
        auto get = invoke(QStringLiteral("GetVolume"), {});
        QVERIFY(get);
        QCOMPARE(get->outValue(QStringLiteral("CurrentVolume")), QVariant(20u));
        // Success is shown by the state on the server side in the next line, and then by a second
        // GetVolume through the client.
        QVERIFY(invoke(QStringLiteral("SetVolume"), {61u}));
        QCOMPARE(m_fixture->implementation->stateValue(QStringLiteral("Volume")), QVariant(61u));
        get = invoke(QStringLiteral("GetVolume"), {});
        QCOMPARE(get->outValue(QStringLiteral("CurrentVolume")), QVariant(61u));
        // The arguments are right but the service does not carry out this action, so the fault
        // must reach the client with its code and text.
        auto fault = invoke(QStringLiteral("SetBalance"), {1u, 2u});
        QVERIFY(fault);
        QCOMPARE(fault->faultCode(), 501);
        QCOMPARE(fault->faultDescription(), QStringLiteral("Action Failed"));
        UPnPDevice::setNetworkAccessManager(nullptr);
    }
};

ORVANE_TEST_MAIN(TestSOAPControl)
#include "tst_soapcontrol.moc"
