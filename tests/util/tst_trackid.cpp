/*
 * Checks a track identifier made of a protocol and an id, built from text or from a row number.
 * Text is split at its first colon, and a bare number gets the protocol "internal". Malformed text
 * logs a warning and yields an identifier equal to a default-constructed one. The radio flag is
 * carried along but plays no part in equality.
 */
#include "TestMain.h"

#include "TrackId.h"

class TestTrackId : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void malformed_data();
    void malformed();
    void equality();
    void fromRowId();
    void toInternalOfText();
    void debugForm();
};

// The rowId column is what toInternal() should return: the number in the id, 0 for a valid id that
// is not a number, and -1 for an invalid identifier.
void TestTrackId::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<int>("rowId");
    QTest::addColumn<QString>("textForm");

    QTest::newRow("service") << "we7:12345"
                             << "we7"
                             << "12345" << true << false << 12345 << "we7:12345";
    QTest::newRow("bare number") << "42"
                                 << "internal"
                                 << "42" << true << true << 42 << "internal:42";
    QTest::newRow("negative bare number") << "-3"
                                          << "internal"
                                          << "-3" << true << true << -3 << "internal:-3";
    QTest::newRow("library") << "internal:42"
                             << "internal"
                             << "42" << true << true << 42 << "internal:42";
    // Later colons stay in the id, so the text form reproduces the input exactly.
    QTest::newRow("media server splits at the first colon")
        << "DLNA:uuid:4d696e69;0$1$12;http://10.0.0.5:8200/MediaItems/22.mp3"
        << "DLNA"
        << "uuid:4d696e69;0$1$12;http://10.0.0.5:8200/MediaItems/22.mp3" << true << false << 0
        << "DLNA:uuid:4d696e69;0$1$12;http://10.0.0.5:8200/MediaItems/22.mp3";
    // An empty id makes the identifier invalid, yet the protocol is kept and written back.
    QTest::newRow("empty id") << "we7:"
                              << "we7"
                              << "" << false << false << -1 << "we7:";
    // Only the exact lower-case "internal" counts as internal, but the number is still read as 5
    // because toInternal() ignores the protocol.
    QTest::newRow("protocol case matters") << "Internal:5"
                                           << "Internal"
                                           << "5" << true << false << 5 << "Internal:5";
    // The text form is a lone colon between an empty protocol and an empty id.
    QTest::newRow("empty text") << ""
                                << ""
                                << "" << false << false << -1 << ":";
}

void TestTrackId::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, protocol);
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QFETCH(bool, internal);
    QFETCH(int, rowId);
    QFETCH(QString, textForm);

    const TrackId trackId(text, true);
    QCOMPARE(trackId.protocol(), protocol);
    QCOMPARE(trackId.id(), id);
    QCOMPARE(trackId.isValid(), valid);
    QCOMPARE(trackId.isInternal(), internal);
    // The flag passed to the constructor survives even in the invalid "we7:", while empty text
    // drops it.
    QCOMPARE(trackId.isRadio(), !text.isEmpty());
    // A valid row with rowId 0 marks an id that is not a number. The expected warning must be
    // registered before toInternal() is called.
    if (valid && rowId == 0)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("^TrackId::toInternal: this doesn't look like an "
                               "internal ID: \"uuid:"));
    QCOMPARE(trackId.toInternal(), rowId);
    QCOMPARE(trackId.toString(), textForm);
    // Parsing the text form again must give an equal identifier. For empty text this goes through
    // ":", which is malformed and therefore equals the empty identifier.
    QCOMPARE(TrackId(trackId.toString()), trackId);
}

void TestTrackId::malformed_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("colon first") << ":42";
    QTest::newRow("no colon, not a number") << "abc";
    // Above 2147483647, the largest 32-bit int, so it does not pass as a bare number.
    QTest::newRow("number too large") << "99999999999";
}

void TestTrackId::malformed()
{
    QFETCH(QString, text);
    QTest::ignoreMessage(
        QtWarningMsg, qPrintable(QString("TrackId::CTOR: id is malformed: \"%1\"").arg(text)));
    // The radio flag is requested here, yet a malformed identifier must not report it.
    const TrackId trackId(text, true);
    QVERIFY(!trackId.isValid());
    QVERIFY(!trackId.isRadio());
    QCOMPARE(trackId.toString(), QString(":"));
    QCOMPARE(trackId.toInternal(), -1);
    QCOMPARE(trackId, TrackId());
}

void TestTrackId::equality()
{
    QCOMPARE(TrackId("internal:42"), TrackId("42"));
    // Two identifiers that differ only in the radio flag are equal, so a comparison cannot tell a
    // radio track from an ordinary one.
    QCOMPARE(TrackId("we7:1", true), TrackId("we7:1", false));
    QVERIFY(TrackId("we7:1") != TrackId("deezer:1"));
    QVERIFY(TrackId("we7:a") != TrackId("we7:A"));
    const TrackId copy = TrackId("TuneIn:s123", true);
    QVERIFY(copy.isRadio());
}

void TestTrackId::fromRowId()
{
    const TrackId trackId(7, true);
    QCOMPARE(trackId.toString(), QString("internal:7"));
    QVERIFY(trackId.isRadio());
    QVERIFY(trackId.isInternal());
    QCOMPARE(trackId.toInternal(), 7);
    QVERIFY(!TrackId().isValid());
    QVERIFY(!TrackId().isRadio());
}

void TestTrackId::toInternalOfText()
{
    // The protocol is not examined.
    QCOMPARE(TrackId("we7:123").toInternal(), 123);
    QTest::ignoreMessage(
        QtWarningMsg, "TrackId::toInternal: this doesn't look like an internal ID: \"abc\"");
    // A non-numeric id gives 0 with a warning, whereas an invalid identifier gives -1. Callers
    // have to tell the two apart.
    QCOMPARE(TrackId("deezer:abc").toInternal(), 0);
}

void TestTrackId::debugForm()
{
    QString text;
    // The id appears in quotes as a string would, and the trailing space is QDebug's automatic
    // spacing, which stays when the target is a QString.
    QDebug(&text) << TrackId("we7:5");
    QCOMPARE(text, QString("trackId: \"we7:5\" "));
}

ORVANE_TEST_MAIN(TestTrackId)
#include "tst_trackid.moc"
