/*
 * Checks how DeviceText shortens text: cut() against a table of lengths, then name(), body() and
 * names() with text far beyond their bounds. Lengths count UTF-16 units, so a character outside
 * the basic plane takes two.
 */
#include "TestMain.h"

#include "DeviceText.h"

// Text from other devices cut to its bounds: never into a surrogate pair,
// only text members of a map.
class TestDeviceText : public QObject
{
    Q_OBJECT
private slots:
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");

        // U+1F3B5, a surrogate pair in UTF-16.
        const QString note = QString::fromUcs4(U"\U0001F3B5");
        QTest::newRow("empty") << QString() << 4 << QString();
        QTest::newRow("shorter") << "Den" << 4 << "Den";
        QTest::newRow("exact") << "Hall" << 4 << "Hall";
        QTest::newRow("longer") << "Kitchen" << 4 << "Kitc";
        // The pair takes units 3 and 4 of 5, so the whole text just fits.
        QTest::newRow("pair inside") << "ab" + note + "c" << 5 << "ab" + note + "c";
        QTest::newRow("pair at the end") << "abc" + note << 5 << "abc" + note;
        // A limit of 4 falls between the two halves of the pair. The first half is dropped as
        // well, which leaves 3 units, one less than allowed.
        QTest::newRow("pair split") << "abc" + note + "d" << 4 << "abc";
        QTest::newRow("only a pair, split") << note << 1 << QString("");
        QTest::newRow("zero") << "abc" << 0 << QString("");
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QTEST(DeviceText::cut(text, maxLength), "expected");
    }

    void boundsOfNamesAndBodies()
    {
        // 1048576 characters; the results must have exactly the maximum size, not merely stay
        // below it.
        const QString huge(1 << 20, QLatin1Char('n'));
        QCOMPARE(DeviceText::name(huge).size(), DeviceText::MAX_NAME_LENGTH);
        QCOMPARE(DeviceText::body(huge).size(), DeviceText::MAX_BODY_LENGTH);
        QVERIFY(DeviceText::MAX_NAME_LENGTH >= 256 && DeviceText::MAX_BODY_LENGTH > DeviceText::MAX_NAME_LENGTH);

        // One value of each kind: text too long, text short enough, a number, a list and a map.
        // The last two hold the long text themselves, to show that names() does not look inside
        // them.
        const QVariantMap info {{"name", huge}, {"version", "2.3.1"}, {"port", 50002},
                                {"flags", QStringList {huge}}, {"nested", QVariantMap {{"name", huge}}}};
        const QVariantMap bounded = DeviceText::names(info);
        QCOMPARE(bounded.value("name").toString(), huge.left(DeviceText::MAX_NAME_LENGTH));
        QCOMPARE(bounded.value("version"), info.value("version"));
        QCOMPARE(bounded.value("port"), info.value("port"));
        // Only text members: other values are no names and stay as they are.
        QCOMPARE(bounded.value("flags"), info.value("flags"));
        QCOMPARE(bounded.value("nested"), info.value("nested"));
    }
};

ORVANE_TEST_MAIN(TestDeviceText)
#include "tst_devicetext.moc"
