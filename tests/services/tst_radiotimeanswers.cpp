/*
 * Checks how TuneIn answers are turned into status, fault and item data, and when they are
 * rejected. The OPML tests read fixture files straight into RadioTimeOutlineParser, without a
 * network. The JSON tests store an answer in a local web server, start a request with fetch() and
 * let outcome() run the event loop until the response has finished or failed. Time comes from
 * m_now through ServiceClock, so a test can move the clock without waiting.
 */
#include "TestMain.h"

#include "ServiceTestSupport.h"
#include "services/RadioTimeOutlineParser.h"
#include "services/RadioTimeResponse.h"
#include "services/ServiceClock.h"
#include "services/ServiceSettings.h"

#include <QDir>
#include <QSignalSpy>

// TuneIn's two answer forms: OPML documents (checked for well-formedness
// against xmllint) and JSON answers read by RadioTimeResponse from the web
// stand-in.
class TestRadioTimeAnswers : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ServiceTest::WebStandIn* m_web = nullptr;
    QNetworkAccessManager m_net;
    // The clock function installed in initTestCase() reads this at each call, so assigning a new
    // value moves the time for responses that already exist.
    QDateTime m_now;

    QString fixture(const QString& name) const
    {
        return OrvaneTest::testsPath("services/opml/" + name);
    }

    // Returns before the answer is in, because network replies make progress only while the event
    // loop runs. Tests use that gap to look at a pending response.
    QSharedPointer<RadioTimeResponse> fetch(const QString& path)
    {
        return QSharedPointer<RadioTimeResponse>(
            new RadioTimeResponse(m_net.get(QNetworkRequest(m_web->url(path)))));
    }

    // Waits for the response's one outcome; true for finished().
    bool outcome(const QSharedPointer<RadioTimeResponse>& response)
    {
        // The spies are attached after the request was started, which works as long as no event
        // loop has run since fetch(). For the same reason a second call on one response would see
        // no signal and time out.
        QSignalSpy finished(response.data(), &RadioTimeResponse::finished);
        QSignalSpy failed(response.data(), &RadioTimeResponse::failed);
        // Wrapped in a lambda because the macro returns without a value, which a function
        // returning bool does not allow.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 20000); }();
        QTest::qWait(50);
        [&] { QCOMPARE(finished.count() + failed.count(), 1); }();
        return finished.count() == 1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_web = new ServiceTest::WebStandIn;
        QVERIFY(m_web->isRunning());
        m_now = QDateTime(QDate(2026, 12, 13), QTime(23, 59, 58), Qt::UTC);
        ServiceClock::setNow([this] { return m_now; });
    }

    void cleanupTestCase()
    {
        // Takes out the function that captured this, so the clock no longer refers to the test
        // object.
        ServiceClock::setNow({});
        delete m_web;
    }

    // Uses xmllint as the reference, so the program has to be installed. A new .opml fixture is
    // picked up by itself; one that is well-formed but must be refused also needs an entry in
    // badStatus.
    void wellFormedAgreesWithXmllint()
    {
        const QStringList files
            = QDir(OrvaneTest::testsPath("services/opml")).entryList({ "*.opml" }, QDir::Files);
        // Without a minimum, a wrong path would give an empty list and the loop would pass without
        // checking a file.
        QVERIFY(files.size() >= 10);
        // Well-formed, but their status is not a number.
        const QStringList badStatus { "status_not_number.opml" };
        for (const QString& name : files) {
            // With --noout xmllint prints no document, and its exit code is 0 for well-formed
            // input.
            const OrvaneTest::ProcessResult lint
                = OrvaneTest::run("xmllint", { "--noout", fixture(name) });
            QFile file(fixture(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            RadioTimeOutlineParser parser;
            const bool expected = lint.exitCode == 0 && !badStatus.contains(name);
            QVERIFY2(parser.parse(file.readAll()) == expected, qPrintable(name));
        }
    }

    void heads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("faultCode");
        QTest::addColumn<int>("outlines");

        QTest::newRow("status in head") << "status_in_head.opml" << 200 << "" << "" << 1;
        QTest::newRow("fault and code in head")
            << "fault_in_head.opml" << 400 << "Device not associated"
            << "validation.deviceNotAssociated" << 0;
        // A status or fault counts only inside head. Elsewhere it is ignored without failing the
        // parse, and the status stays at 0.
        QTest::newRow("status and fault outside head")
            << "status_outside_head.opml" << 0 << "" << "" << 1;
        // Spaces around the number are tolerated, whereas text that is no number makes parse()
        // fail, as secondParseStartsAfresh() shows.
        QTest::newRow("status with spaces") << "status_with_spaces.opml" << 200 << "" << "" << 0;
        QTest::newRow("nested outlines, flattened") << "nested_outlines.opml" << 200 << "" << ""
                                                    << 5;
        QTest::newRow("entity references")
            << "entities_and_cdata.opml" << 200 << "a & b" << "" << 1;
    }

    void heads()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, fault);
        QFETCH(QString, faultCode);
        QFETCH(int, outlines);
        QFile input(fixture(file));
        QVERIFY(input.open(QIODevice::ReadOnly));
        RadioTimeOutlineParser parser;
        QVERIFY(parser.parse(input.readAll()));
        QCOMPARE(parser.status(), status);
        QCOMPARE(parser.fault(), fault);
        QCOMPARE(parser.faultCode(), faultCode);
        QCOMPARE(parser.parsedOutlines().size(), outlines);
    }

    // An outline is a map with the same 13 keys whatever the element carried: a missing attribute
    // is present as an empty string, and an unknown one such as colour is left out. Callers
    // therefore cannot use contains() to tell whether an attribute was there.
    void outlineKeys()
    {
        QFile input(fixture("status_in_head.opml"));
        QVERIFY(input.open(QIODevice::ReadOnly));
        RadioTimeOutlineParser parser;
        QVERIFY(parser.parse(input.readAll()));
        const QMap<QString, QString> outline = parser.parsedOutlines().value(0);
        QCOMPARE(outline.size(), 13);
        QCOMPARE(outline.value("text"), QStringLiteral("Radio One"));
        QCOMPARE(outline.value("guide_id"), QStringLiteral("s1234"));
        QVERIFY(!outline.contains("colour"));
        for (const QString& key : RadioTimeOutlineParser::outlineKeys()) {
            QVERIFY(outline.contains(key));
            if (key != "text" && key != "guide_id")
                QVERIFY(outline.value(key).isEmpty());
        }

        QFile nested(fixture("nested_outlines.opml"));
        QVERIFY(nested.open(QIODevice::ReadOnly));
        // The parser from above is used again, and its earlier outline must not show up in the new
        // list.
        QVERIFY(parser.parse(nested.readAll()));
        const auto all = parser.parsedOutlines();
        QStringList texts;
        for (const auto& o : all)
            texts << o.value("text");
        // Compared as a list, so the order in which nested outlines are flattened matters as well
        // as their number.
        QCOMPARE(texts, QStringList({ "Genres", "Jazz FM", "Deeper", "Deepest", "Last" }));
        // XML allows no bare & in an attribute value, so the file must hold it as a reference;
        // this compares the decoded text.
        QCOMPARE(all[0].value("URL"), QStringLiteral("http://example.invalid/Browse.ashx?c=music&x=1"));
        // Paired with outlineKeys() by position. Reordering or inserting a key there means
        // changing this list in step.
        const QStringList values { "audio", "Jazz FM", "u1", "128", "99", "s1", "sub", "g1",
            "mp3", "station", "i.png", "n1", "p1" };
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(all[1].value(RadioTimeOutlineParser::outlineKeys()[i]), values[i]);
        QCOMPARE(all[1].size(), 13);

        QFile entities(fixture("entities_and_cdata.opml"));
        QVERIFY(entities.open(QIODevice::ReadOnly));
        QVERIFY(parser.parse(entities.readAll()));
        QCOMPARE(parser.parsedOutlines().value(0).value("text"), QStringLiteral("Café <1>"));
        QCOMPARE(parser.parsedOutlines().value(0).value("guide_id"), QStringLiteral("s1"));
    }

    // Each parse() must clear what the last one left: status 400 and its fault give way to 0 and
    // empty strings. An absent or empty status reads as 0 and is accepted, while "x" is refused.
    // The parser can be used again after such a refusal.
    void secondParseStartsAfresh()
    {
        RadioTimeOutlineParser parser;
        QFile first(fixture("fault_in_head.opml"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(parser.parse(first.readAll()));
        QCOMPARE(parser.status(), 400);
        QVERIFY(parser.parse("<opml><body><outline text=\"x\"/></body></opml>"));
        QCOMPARE(parser.status(), 0);
        QVERIFY(parser.fault().isEmpty());
        QVERIFY(parser.faultCode().isEmpty());
        QCOMPARE(parser.parsedOutlines().size(), 1);
        QVERIFY(!parser.parse("<opml><head><status>x</status></head></opml>"));
        QVERIFY(parser.parse("<opml><head><status></status></head></opml>"));
        QCOMPARE(parser.status(), 0);
        QCOMPARE(parser.parsedOutlines().size(), 0);
    }

    // To complete, an answer must be a JSON object with both head and body, though both may be
    // empty. The other rows lack one of them or are no object at all.
    void responses_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<int>("items");

        QTest::newRow("empty head and body") << QByteArray("{\"head\":{},\"body\":[]}") << true
                                             << 0;
        QTest::newRow("two items") << QByteArray("{\"head\":{\"status\":\"200\"},\"body\":"
                                                 "[{\"name\":\"A\"},{\"text\":\"B\"}]}")
                                   << true << 2;
        QTest::newRow("body without head") << QByteArray("{\"body\":[]}") << false << 0;
        QTest::newRow("head without body") << QByteArray("{\"head\":{}}") << false << 0;
        QTest::newRow("not JSON") << QByteArray("<html>nope</html>") << false << 0;
        QTest::newRow("a list") << QByteArray("[1,2]") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
        // Reading stops at the NUL, so the 21 bytes of JSON before it are complete. The length is
        // passed because QByteArray would otherwise end there itself: 21 + 1 + 7 for "garbage" +
        // the literal's closing NUL = 30.
        QTest::newRow("cut at a NUL") << QByteArray("{\"head\":{},\"body\":[]}\0garbage", 30)
                                      << true << 0;
    }

    void responses()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, completes);
        QFETCH(int, items);
        // Gives each row its own address, for example "two items" becomes /json/two_items.
        const QString path = "/json/" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        m_web->set(path, answer);
        auto response = fetch(path);
        // No event loop has run yet, so the response is still pending and must give an invalid
        // value.
        QVERIFY(!response->bodyValue(0, "name").isValid());
        QCOMPARE(outcome(response), completes);
        QCOMPARE(response->isComplete(), completes);
        QCOMPARE(response->body().size(), items);
        if (completes)
            QVERIFY(response->head().isEmpty() == (items == 0));
        else
            QVERIFY(response->head().isEmpty());
    }

    // An error status leads to failed(), and a response that failed reports an age of 0.
    void httpErrorFails()
    {
        auto response = fetch("/status/500/json");
        QVERIFY(!outcome(response));
        QCOMPARE(response->ageSeconds(), 0);
    }

    void oversizeFails()
    {
        Settings::setValue<int>(Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES, 1000);
        auto response = fetch("/big/200000");
        QVERIFY(!outcome(response));
        // Settings are not reset between tests in this class, so the small limit would otherwise
        // apply to the requests that follow.
        Settings::setValue<int>(
            Settings::SECTION_SERVICES + Settings::REQUEST_MAX_BYTES, 16 * 1024 * 1024);
    }

    // While the answer is pending, even a bad index is passed over silently. Once it is in, an
    // index outside the body gives an invalid value and one log line, and negative numbers are
    // covered too.
    void bodyValues()
    {
        m_web->set("/json/values",
            "{\"head\":{},\"body\":[{\"name\":\"Jazz\",\"logo\":\"l.png\"}]}");
        auto response = fetch("/json/values");
        ServiceTest::LogCapture pendingCapture;
        QVERIFY(!response->bodyValue(5, "name").isValid());
        QVERIFY(pendingCapture.all().isEmpty());
        QVERIFY(outcome(response));
        QCOMPARE(response->bodyValue(0, "name").toString(), QStringLiteral("Jazz"));
        QVERIFY(!response->bodyValue(0, "slogan").isValid());
        // Starts after the valid lookups, so the exact comparison below sees just the two bad
        // indexes.
        ServiceTest::LogCapture capture;
        QVERIFY(!response->bodyValue(1, "name").isValid());
        QVERIFY(!response->bodyValue(-1, "name").isValid());
        QCOMPARE(capture.all(),
            QStringList({ "RadioTimeResponse::bodyValue: bad index: 1",
                "RadioTimeResponse::bodyValue: bad index: -1" }));
    }

    // Age counts from completion and is 0 until then. From 23:59:58 to 00:00:03 is 2 + 3 = 5
    // seconds, and to 00:04:01 it is 2 + 241 = 243. Subtracting times of day without the date
    // would go negative here.
    void ageAcrossMidnight()
    {
        m_web->set("/json/age", "{\"head\":{},\"body\":[]}");
        m_now = QDateTime(QDate(2026, 12, 13), QTime(23, 59, 58), Qt::UTC);
        auto response = fetch("/json/age");
        QCOMPARE(response->ageSeconds(), 0);
        QVERIFY(outcome(response));
        QCOMPARE(response->ageSeconds(), 0);
        m_now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 3), Qt::UTC);
        QCOMPARE(response->ageSeconds(), 5);
        m_now = QDateTime(QDate(2026, 12, 14), QTime(0, 4, 1), Qt::UTC);
        QCOMPARE(response->ageSeconds(), 243);
    }
};

// As the class with Q_OBJECT is defined in this .cpp file, moc's output has to be included after
// it.
ORVANE_TEST_MAIN(TestRadioTimeAnswers)
#include "tst_radiotimeanswers.moc"
