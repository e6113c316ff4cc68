/*
 * Checks how UPnPURN reads a URN from text, writes it back, matches an offered URN against a
 * wanted one and sorts as a map key. Qt Test runs the private slots as tests, and parse and
 * matches run once per row of the table filled by the slot of the same name ending in _data.
 * Columns are fetched by name and type, so a renamed column has to change in both slots. The
 * factories test builds URNs without parsing, and the ordering test relies on nothing but
 * operator<.
 */
#include "TestMain.h"

#include "upnp/UPnPURN.h"
#include "upnp/UPnPURNs.h"

#include <QMap>

// Q_OBJECT in a .cpp file needs the generated .moc included at the end of that same file, or the
// test slots are not linked in.
class TestUPnPURN : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("rendered");

        const QString mediaServer = QStringLiteral("urn:schemas-upnp-org:device:MediaServer:1");
        QTest::newRow("device") << mediaServer << false << "schemas-upnp-org"
                                << "MediaServer" << 1 << mediaServer;
        QTest::newRow("service") << "urn:schemas-upnp-org:service:ContentDirectory:2" << true
                                 << "schemas-upnp-org"
                                 << "ContentDirectory" << 2
                                 << "urn:schemas-upnp-org:service:ContentDirectory:2";
        // Rejected text is expected to leave the same state as a default-constructed URN: a
        // device, empty strings, version -1 and a null rendering. The prefix must be lower case
        // here.
        QTest::newRow("upper-case prefix")
            << "URN:schemas-upnp-org:device:MediaServer:1" << false << ""
            << "" << -1 << QString();
        // Both a missing and an extra field reject the whole text; nothing is filled in from the
        // fields that are there.
        QTest::newRow("four fields") << "urn:schemas-upnp-org:device:MediaServer" << false << ""
                                     << "" << -1 << QString();
        QTest::newRow("six fields") << "urn:schemas-upnp-org:device:MediaServer:1:2" << false << ""
                                    << "" << -1 << QString();
        QTest::newRow("uuid") << "uuid:4d696e69-444c-164e-9d41-b827eb54e939" << false << ""
                              << "" << -1 << QString();
        // The kind is compared with its case, so "Service" does not count as "service". The text
        // still parses, as a device, and the rendering therefore says "device" instead of
        // repeating the input.
        QTest::newRow("capital Service is a device")
            << "urn:schemas-upnp-org:Service:X:1" << false << "schemas-upnp-org"
            << "X" << 1 << "urn:schemas-upnp-org:device:X:1";
        // "1.0" is no integer and gives version 0, not -1: the text is accepted and its rendering
        // ends in ":0".
        QTest::newRow("non-integer version")
            << "urn:schemas-upnp-org:device:MediaServer:1.0" << false << "schemas-upnp-org"
            << "MediaServer" << 0 << "urn:schemas-upnp-org:device:MediaServer:0";
        QTest::newRow("empty domain") << "urn::device:T:1" << false << ""
                                      << "T" << 1 << "urn::device:T:1";
        // An empty domain still renders, but an empty type makes the rendering null, although the
        // kind, domain and version remain readable.
        QTest::newRow("empty type") << "urn:d:service::1" << true << "d"
                                    << "" << 1 << QString();
    }

    void parse()
    {
        QFETCH(QString, text);
        const UPnPURN urn(text);
        QTEST(urn.isService(), "service");
        QTEST(urn.domain(), "domain");
        QTEST(urn.type(), "type");
        QTEST(urn.version(), "version");
        QFETCH(QString, rendered);
        QCOMPARE(urn.toString(), rendered);
        // QString's comparison treats null and empty as equal, so the check above would accept
        // either; this one tells them apart.
        QCOMPARE(urn.toString().isNull(), rendered.isNull());
    }

    void factories()
    {
        // The form without a domain must fill in schemas-upnp-org.
        QCOMPARE(UPnPURN::service(QStringLiteral("ContentDirectory"), 1),
            UPnPURN::service(
                QStringLiteral("schemas-upnp-org"), QStringLiteral("ContentDirectory"), 1));
        QCOMPARE(UPNP_CONTENT_DIRECTORY_URN.toString(),
            QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1"));
        QCOMPARE(UPNP_MEDIA_SERVER_URN.toString(),
            QStringLiteral("urn:schemas-upnp-org:device:MediaServer:1"));
        QCOMPARE(UPNP_PELLOR_URN.toString(), QStringLiteral("urn:orvane-net:device:Pellor:1"));
        QCOMPARE(
            UPNP_SOURCE_SERVICE_URN.toString(), QStringLiteral("urn:orvane-net:service:Source:1"));
        const UPnPURN none;
        QCOMPARE(none.version(), -1);
        QVERIFY(!none.isService());
        QVERIFY(none.toString().isNull());
    }

    void matches_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("match");
        const QString cd1 = QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1");
        const QString cd2 = QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:2");
        QTest::newRow("same") << cd1 << cd1 << true;
        // The offered version may be higher than the wanted one, as 2 serves a request for 1, but
        // the next row shows that it may not be lower.
        QTest::newRow("newer offered") << cd2 << cd1 << true;
        QTest::newRow("older offered") << cd1 << cd2 << false;
        QTest::newRow("device for service")
            << "urn:schemas-upnp-org:device:ContentDirectory:1" << cd1 << false;
        QTest::newRow("domain case")
            << "urn:Schemas-UPnP-org:service:ContentDirectory:1" << cd1 << false;
        QTest::newRow("type case")
            << "urn:schemas-upnp-org:service:contentdirectory:1" << cd1 << false;
        // The wanted version reads as 0, as in parse_data. A plain "offered >= wanted" would
        // accept 1 against 0, so this row pins that version 0 matches nothing here.
        QTest::newRow("version 0 wanted")
            << cd1 << "urn:schemas-upnp-org:service:ContentDirectory:1.0" << false;
        QTest::newRow("incomplete wanted") << cd1 << "" << false;
    }

    void matches()
    {
        QFETCH(QString, offered);
        QFETCH(QString, wanted);
        QTEST(UPnPURN(offered).matches(UPnPURN(wanted)), "match");
    }

    void ordering()
    {
        // domain, then device before service, then type, then version
        QList<UPnPURN> sorted {
            UPnPURN::device(QStringLiteral("Schemas"), QStringLiteral("Z"), 1),
            UPnPURN::device(QStringLiteral("schemas"), QStringLiteral("Z"), 1),
            UPnPURN::device(QStringLiteral("schemas"), QStringLiteral("Z"), 2),
            UPnPURN::service(QStringLiteral("schemas"), QStringLiteral("A"), 1),
            UPnPURN::service(QStringLiteral("schemas"), QStringLiteral("B"), 1),
        };
        // Testing both directions of each neighbouring pair proves the order strict. Device Z
        // before service A shows that the kind outranks the type, and "Schemas" before "schemas"
        // that case counts.
        for (int i = 0; i + 1 < sorted.size(); ++i) {
            QVERIFY2(sorted.at(i) < sorted.at(i + 1), qPrintable(QString::number(i)));
            QVERIFY(!(sorted.at(i + 1) < sorted.at(i)));
        }
        QMap<UPnPURN, int> map;
        // Inserted from last to first, so that keys() can only equal the list if operator< put
        // them in order.
        for (int i = sorted.size() - 1; i >= 0; --i)
            map.insert(sorted.at(i), i);
        QCOMPARE(map.keys(), sorted);
        // Domains differing in case sort apart: two entries.
        QCOMPARE(map.size(), sorted.size());
    }
};

ORVANE_TEST_MAIN(TestUPnPURN)
#include "tst_upnpurn.moc"
