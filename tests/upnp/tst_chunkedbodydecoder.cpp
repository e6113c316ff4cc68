/*
 * Checks the chunked body decoder against a table of wire texts, each with an optional cap on the
 * decoded size. The test function feeds every wire to a fresh decoder three times, in different
 * piece sizes, and plays the caller's part: it appends what arrives, lets decode() advance a
 * position, and drops the bytes consumed. Status, decoded bytes and byte count must match in each
 * run, and after a finished body the unread bytes must match too.
 */
#include "ChunkedBodyDecoder.h"
#include "TestMain.h"

#include <QtTest>

using Status = ChunkedBodyDecoder::Status;
// Lets Status travel in a QVariant, which the data column and QFETCH below need.
Q_DECLARE_METATYPE(ChunkedBodyDecoder::Status)

class TestChunkedBodyDecoder : public QObject
{
    Q_OBJECT
private slots:
    void decodesInAnyPieces_data()
    {
        QTest::addColumn<QByteArray>("wire");
        // -1 stands for no cap in these rows.
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<Status>("status");
        // What has been decoded by the time the status is reached, so failing and unfinished rows
        // can have a body too.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("after"); // bytes left unread past the body

        // Done comes with the line "0\r\n", so the empty line that closes the message is left for
        // the caller.
        QTest::newRow("two chunks") << QByteArray("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n") << qint64(-1)
                                    << Status::Done << QByteArray("hello world") << QByteArray("\r\n");
        // The size A is hexadecimal for the ten letters that follow, and ";name=x" does not count
        // towards it.
        QTest::newRow("bare LF, upper hex, extension")
            << QByteArray("A;name=x\nabcdefghij\n0\n") << qint64(-1) << Status::Done
            << QByteArray("abcdefghij") << QByteArray();
        QTest::newRow("bytes after the last chunk stay")
            << QByteArray("1\r\nx\r\n0\r\nTrailer: y\r\n") << qint64(-1) << Status::Done << QByteArray("x")
            << QByteArray("Trailer: y\r\n");
        QTest::newRow("not hex") << QByteArray("zz\r\n") << qint64(-1) << Status::Malformed << QByteArray()
                                 << QByteArray();
        // A number parser that accepts a sign would read this as -1; a size line may not have one.
        QTest::newRow("negative") << QByteArray("-1\r\n") << qint64(-1) << Status::Malformed << QByteArray()
                                  << QByteArray();
        // Two bytes, "ab", are taken; the "c" then stands where the line end must be. What was
        // decoded before the error stays in the output.
        QTest::newRow("data longer than its size")
            << QByteArray("2\r\nabc\r\n0\r\n\r\n") << qint64(-1) << Status::Malformed << QByteArray("ab")
            << QByteArray();
        // No line end ever comes. The decoder has to give up at its line limit instead of asking
        // for more bytes without end.
        QTest::newRow("endless size line")
            << QByteArray(ChunkedBodyDecoder::MaxLineBytes + 2, '0') << qint64(-1) << Status::Malformed
            << QByteArray() << QByteArray();
        // The cap is on the sum of the chunks: 4 + 5 = 9 exceeds 8. None of the second chunk's
        // bytes are handed out, even when they arrive one at a time.
        QTest::newRow("over the cap") << QByteArray("4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n") << qint64(8)
                                      << Status::Malformed << QByteArray("abcd") << QByteArray();
        // 4 + 4 = 8 just fits, so the cap itself is still allowed.
        QTest::newRow("at the cap") << QByteArray("4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n") << qint64(8)
                                    << Status::Done << QByteArray("abcdefgh") << QByteArray("\r\n");
        // Data is handed out as it comes: three of the five bytes are decoded while the chunk is
        // still open.
        QTest::newRow("cut short") << QByteArray("5\r\nhel") << qint64(-1) << Status::NeedMore
                                   << QByteArray("hel") << QByteArray();
    }

    // The same result whether the wire arrives whole or byte by byte, with
    // the caller keeping what was not consumed.
    void decodesInAnyPieces()
    {
        QFETCH(QByteArray, wire);
        QFETCH(qint64, cap);
        QFETCH(Status, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, after);
        // A piece longer than the wire sends it whole in one round; 1 and 3 split size lines, data
        // and line ends at different places.
        for (const int piece : {wire.size() + 1, 1, 3}) {
            ChunkedBodyDecoder decoder;
            QByteArray buffer;
            QByteArray decoded;
            Status got = Status::NeedMore;
            for (int sent = 0; sent < wire.size() && got == Status::NeedMore; sent += piece) {
                buffer.append(wire.mid(sent, piece));
                int pos = 0;
                got = decoder.decode(buffer, pos, decoded, cap);
                // Only consumed bytes go. A partly received size line that decode() left unread
                // stays at the front and is completed by the next append.
                buffer.remove(0, pos);
                // Pieces not sent yet are added, so the leftover is the same tail for every piece
                // size.
                if (got == Status::Done)
                    buffer.append(wire.mid(sent + piece)); // the rest of the wire
            }
            QCOMPARE(int(got), int(status));
            QCOMPARE(decoded, body);
            // The decoder's own count has to agree with the output on failing rows too, such as 2
            // for "ab".
            QCOMPARE(decoder.decodedBytes(), qint64(body.size()));
            // What remains in the buffer is compared for finished bodies only; the other rows make
            // no statement about it.
            if (status == Status::Done)
                QCOMPARE(buffer, after);
        }
    }
};

ORVANE_TEST_MAIN(TestChunkedBodyDecoder)
#include "tst_chunkedbodydecoder.moc"
