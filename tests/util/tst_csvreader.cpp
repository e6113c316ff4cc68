/*
 * Checks the records CSVReader makes of a byte stream: a table of inputs with their expected
 * records, the handling of an already open device, and a comparison with Python's csv module. The
 * tests read through readAll(), which collects records until the reader returns an empty one.
 * records() goes through each input twice, first from a closed buffer and then from one opened in
 * text mode.
 */
#include "TestMain.h"

#include "CSVReader.h"

#include <QBuffer>

using Records = QList<QStringList>;
Q_DECLARE_METATYPE(Records)

class TestCSVReader : public QObject
{
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void deviceHandling();
    void againstPythonCsv();
};

// Reads until a record without fields, which marks the end. A blank line does not stop the loop,
// since it comes back as one empty field, { "" }, and that list is not empty.
static Records readAll(QIODevice* device)
{
    CSVReader reader(device);
    Records records;
    for (QStringList record = reader.readNextRecord(); !record.isEmpty();
         record = reader.readNextRecord()) {
        records.append(record);
        // Bounds the loop should the reader never report the end: it stops with 1001 records, and
        // the comparison then fails instead of hanging.
        if (records.size() > 1000)
            break;
    }
    return records;
}

void TestCSVReader::records_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Records>("records");

    QTest::newRow("quoted fields")
        << QByteArray("a,\"b,c\",\"d\"\"e\"\n") << Records { { "a", "b,c", "d\"e" } };
    QTest::newRow("empty middle field") << QByteArray("a,,b\n") << Records { { "a", "", "b" } };
    QTest::newRow("CR LF ends one line")
        << QByteArray("a,b\r\nc\r\n") << Records { { "a", "b" }, { "c" } };
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\n") << Records { { "a" }, { "b" } };
    QTest::newRow("last line without line end")
        << QByteArray("a,b\nc,d") << Records { { "a", "b" }, { "c", "d" } };
    QTest::newRow("last field empty, no line end") << QByteArray("a,") << Records { { "a", "" } };
    QTest::newRow("empty line") << QByteArray("a\n\nb\n") << Records { { "a" }, { "" }, { "b" } };
    QTest::newRow("line ends inside quotes")
        << QByteArray("\"x\r\ny\",z\n") << Records { { "x\ny", "z" } };
    // A quote inside a field switches quoting on and off without being kept, so the comma between
    // the two quotes is text: ab"c,d"e is the single field abc,de.
    QTest::newRow("quote in mid field") << QByteArray("ab\"c,d\"e\n") << Records { { "abc,de" } };
    QTest::newRow("unterminated quote at the end")
        << QByteArray("a,\"bc") << Records { { "a", "bc" } };
    QTest::newRow("closing quote at the end")
        << QByteArray("a,\"bc\"") << Records { { "a", "bc" } };
    QTest::newRow("UTF-8") << QByteArray("K\xc3\xb6ln,\xe2\x82\xac\n")
                           << Records { { QString::fromUtf8("K\xc3\xb6ln"),
                                  QString::fromUtf8("\xe2\x82\xac") } };
    // The length 8 is needed: built from the literal alone, the array would end at the zero byte.
    // The rest of the field, cd, is dropped, but the field after the comma is still read.
    QTest::newRow("field ends at a zero byte")
        << QByteArray("ab\0cd,e\n", 8) << Records { { "ab", "e" } };
    QTest::newRow("nothing") << QByteArray() << Records {};
}

void TestCSVReader::records()
{
    QFETCH(QByteArray, data);
    QFETCH(Records, records);
    // Handed over closed, so the reader has to open it.
    QBuffer buffer(&data);
    QCOMPARE(readAll(&buffer), records);

    // Open in text mode beforehand: the same records, no warning. (Text mode
    // drops every carriage return, so a lone one ends no line there.)
    if (QByteArray(QTest::currentDataTag()) == "lone CR ends a line")
        return;
    QBuffer textBuffer(&data);
    QVERIFY(textBuffer.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(readAll(&textBuffer), records);
}

void TestCSVReader::deviceHandling()
{
    QByteArray data("a\n");
    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    {
        QTest::ignoreMessage(QtWarningMsg, "CSVReader: device open, not in text mode");
        CSVReader reader(&buffer);
        QCOMPARE(reader.readNextRecord(), QStringList { "a" });
        // Asked twice, as reading on after the end must keep giving an empty record.
        QVERIFY(reader.readNextRecord().isEmpty());
        QVERIFY(reader.readNextRecord().isEmpty());
    }
    // The reader is gone with the inner scope, and it has closed the device although the test had
    // opened it.
    QVERIFY(!buffer.isOpen());
}

// Python's csv module reads the same text to the same records.
void TestCSVReader::againstPythonCsv()
{
    const QByteArray data("id,title,artist\r\n"
                          "1,\"Hello, World\",\"The \"\"Band\"\"\"\r\n"
                          "2,\"two\nlines\",\r\n"
                          ",,\r\n"
                          "3,plain,last");
    // newline='' keeps Python from translating line ends before its csv module sees them.
    const OrvaneTest::ProcessResult python = OrvaneTest::run(QStringLiteral(ORVANE_PYTHON3),
        { "-c",
            "import csv, io, json, sys\n"
            "text = sys.stdin.buffer.read().decode('utf-8')\n"
            "print(json.dumps(list(csv.reader(io.StringIO(text, newline='')))))" },
        data);
    QCOMPARE(python.exitCode, 0);
    Records expected;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.out).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields.append(field.toString());
        expected.append(fields);
    }
    // Output that is no JSON array would leave the expected list empty; this catches it before the
    // comparison.
    QCOMPARE(expected.size(), 5);
    QByteArray copy = data;
    QBuffer buffer(&copy);
    QCOMPARE(readAll(&buffer), expected);
}

ORVANE_TEST_MAIN(TestCSVReader)
#include "tst_csvreader.moc"
