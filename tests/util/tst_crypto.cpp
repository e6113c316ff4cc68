/*
 * Compares the project's SHA-256, CRC-32, Rijndael and AES code with known answers and with
 * openssl and Python's zlib. The helper openssl() feeds a command through its standard input and
 * returns its output, while randomBytes() supplies data, keys and ciphertexts. The Rijndael case
 * works on single blocks with caller-owned key schedules; the AES cases go through the class that
 * adds padding, key fitting and a schedule kept between calls. Since both sides must see identical
 * bytes, the tests copy the AES class's padding by hand.
 */
#include "TestMain.h"

#include "AES.h"
#include "Crc32.h"
#include "Rijndael.h"
#include "SHA256.h"

#include <QRandomGenerator>

// Digests, checksums and ciphertexts are checked against the openssl command
// line tool and Python's zlib, run on the same random inputs.
class TestCrypto : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sha256Known();
    void sha256Pieces();
    void sha256AgainstOpenssl();
    void crc32Known();
    void crc32AgainstPython();
    void rijndaelBlocks_data();
    void rijndaelBlocks();
    void aesAgainstOpenssl_data();
    void aesAgainstOpenssl();
    void aesPadding();
    void aesKeyLength_data();
    void aesKeyLength();
    void aesKeyChangeRebuildsSchedule();
    void aesUnsupportedKeySize();

private:
    // The bytes differ from run to run and are not logged, so a failure on random data may not
    // repeat with the same input.
    static QByteArray randomBytes(int size);
    static QByteArray openssl(const QStringList& arguments, const QByteArray& input);
};

QByteArray TestCrypto::randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// A failed command is logged but its output is still returned, so the failure shows up as a
// mismatch in the caller's comparison.
QByteArray TestCrypto::openssl(const QStringList& arguments, const QByteArray& input)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run("openssl", arguments, input);
    if (result.exitCode != 0 || result.crashed)
        qWarning() << "openssl failed:" << arguments << result.err;
    return result.out;
}

// A skip here skips the entire test class, including the cases that do not need openssl.
void TestCrypto::initTestCase()
{
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        QSKIP("the openssl command line tool is not installed");
}

void TestCrypto::sha256Known()
{
    QCOMPARE(SHA256::hash(QByteArray()).toHex(),
        QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(SHA256::hash("abc").toHex(),
        QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

void TestCrypto::sha256Pieces()
{
    SHA256 sha;
    sha.addData("a");
    sha.addData(QByteArray());
    sha.addData("b");
    sha.addData("c");
    QCOMPARE(sha.result(), SHA256::hash("abc"));

    // Pieces that straddle the 64-byte blocks.
    const QByteArray data = randomBytes(1000);
    sha.reset();
    // The second piece covers bytes 37 to 73 and so crosses the block boundary at 64. Of the 1000
    // bytes, 27 full pieces take 999, and mid() cuts the last piece to 1 byte.
    for (int at = 0; at < data.size(); at += 37)
        sha.addData(data.mid(at, 37));
    QCOMPARE(sha.result(), SHA256::hash(data));
    sha.reset();
    QCOMPARE(sha.result(), SHA256::hash(QByteArray()));
}

void TestCrypto::sha256AgainstOpenssl()
{
    // Sizes around the padding limits: 55 bytes plus the marker byte and the 8-byte length fill
    // one 64-byte block exactly, while 56 need a second block. The last size is 64 full blocks and
    // 7 bytes.
    for (int size : { 1, 55, 56, 63, 64, 65, 4096 + 7 }) {
        const QByteArray data = randomBytes(size);
        QCOMPARE(SHA256::hash(data), openssl({ "dgst", "-sha256", "-binary" }, data));
    }
}

void TestCrypto::crc32Known()
{
    const QByteArray digits("123456789");
    QCOMPARE(crc32(0, digits.constData(), 0), 0ul);
    // With no data, the starting value comes back unchanged, which lets a caller chain over empty
    // pieces.
    QCOMPARE(crc32(0x1234, digits.constData(), 0), 0x1234ul);
    QCOMPARE(crc32(0, digits.constData(), 9), 0xCBF43926ul);
    // The checksum of "1234" is the starting value for "56789", and the result must equal that of
    // all nine digits at once.
    const unsigned long first = crc32(0, digits.constData(), 4);
    QCOMPARE(crc32(first, digits.constData() + 4, 5), 0xCBF43926ul);
}

void TestCrypto::crc32AgainstPython()
{
    const QByteArray data = randomBytes(3000);
    // Python prints three checksums on one line: the whole input, the input chained at byte 1000,
    // and its first byte. They are compared below in that order.
    const OrvaneTest::ProcessResult python = OrvaneTest::run(QStringLiteral(ORVANE_PYTHON3),
        { "-c",
            "import sys, zlib\n"
            "d = sys.stdin.buffer.read()\n"
            "print(zlib.crc32(d), zlib.crc32(d[1000:], zlib.crc32(d[:1000])), zlib.crc32(d[:1]))" },
        data);
    QCOMPARE(python.exitCode, 0);
    const QList<QByteArray> values = python.out.trimmed().split(' ');
    QCOMPARE(values.size(), 3);
    const unsigned long whole = crc32(0, data.constData(), unsigned(data.size()));
    // The cast fixes the width, as unsigned long is not equally wide on all platforms.
    QCOMPARE(QByteArray::number(quint64(whole)), values.at(0));
    const unsigned long chained
        = crc32(crc32(0, data.constData(), 1000), data.constData() + 1000, 2000);
    QCOMPARE(QByteArray::number(quint64(chained)), values.at(1));
    QCOMPARE(QByteArray::number(quint64(crc32(0, data.constData(), 1))), values.at(2));
}

// The rounds follow from the key size as bits / 32 + 6: 128 gives 10, 192 gives 12 and 256 gives
// 14.
void TestCrypto::rijndaelBlocks_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    QTest::addColumn<int>("rounds");
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QTest::newRow("128") << 128 << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f") << plain
                         << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a") << 10;
    QTest::newRow("192") << 192
                         << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617")
                         << plain << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191") << 12;
    QTest::newRow("256") << 256
                         << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"
                                                "101112131415161718191a1b1c1d1e1f")
                         << plain << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089") << 14;
}

void TestCrypto::rijndaelBlocks()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    QFETCH(int, rounds);

    // The setup functions write through a bare pointer, so the vectors need their full length
    // first. Encryption and decryption each have their own schedule for the same key.
    QVector<quint32> encryptSchedule(rijndaelKeyLength(bits));
    QVector<quint32> decryptSchedule(rijndaelKeyLength(bits));
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    QCOMPARE(rijndaelSetupEncrypt(encryptSchedule.data(), keyBytes, bits), rounds);
    QCOMPARE(rijndaelSetupDecrypt(decryptSchedule.data(), keyBytes, bits), rounds);

    unsigned char out[16];
    rijndaelEncrypt(encryptSchedule.constData(), rounds,
        reinterpret_cast<const unsigned char*>(plain.constData()), out);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 16).toHex(), cipher.toHex());
    unsigned char back[16];
    rijndaelDecrypt(decryptSchedule.constData(), rounds, out, back);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(back), 16), plain);

    // A return of 0 rounds is how the setup reports a key size it does not support.
    QCOMPARE(rijndaelSetupEncrypt(encryptSchedule.data(), keyBytes, 100), 0);
}

void TestCrypto::aesAgainstOpenssl_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("size");
    QTest::newRow("128, one block") << 128 << 16;
    QTest::newRow("128, 33 bytes") << 128 << 33;
    QTest::newRow("192, 100 bytes") << 192 << 100;
    QTest::newRow("256, 20 bytes") << 256 << 20;
    QTest::newRow("256, 1000 bytes") << 256 << 1000;
}

void TestCrypto::aesAgainstOpenssl()
{
    QFETCH(int, bits);
    QFETCH(int, size);
    const QByteArray key = randomBytes(bits / 8);
    const QByteArray data = randomBytes(size);
    // AES::encrypt() fills the last block with spaces, so the same is done here and -nopad keeps
    // openssl from adding its own padding. 33 bytes become 48, while 16 stay 16 with no extra
    // block.
    QByteArray padded = data;
    while (padded.size() % 16)
        padded.append(' ');
    const QString cipher = QString("-aes-%1-ecb").arg(bits);
    const QString hexKey = QString::fromLatin1(key.toHex());

    AES aes(bits);
    const QByteArray ours = aes.encrypt(key, data);
    QCOMPARE(ours.size(), padded.size());
    QCOMPARE(ours.toHex(), openssl({ "enc", cipher, "-nopad", "-K", hexKey }, padded).toHex());

    // Without padding to verify, any whole blocks can be decrypted, so random bytes test
    // decryption independently of our own encryption.
    const QByteArray theirs = randomBytes(padded.size());
    QCOMPARE(aes.decrypt(key, theirs).toHex(),
        openssl({ "enc", "-d", cipher, "-nopad", "-K", hexKey }, theirs).toHex());
}

void TestCrypto::aesPadding()
{
    const QByteArray key = randomBytes(32);
    const QByteArray text("twenty bytes of text");
    AES aes(256);
    const QByteArray encrypted = aes.encrypt(key, text);
    QCOMPARE(encrypted.size(), 32);
    // The padding is not removed: 20 bytes come back as 32 with 12 spaces at the end. A caller who
    // needs the exact length has to carry it separately.
    QCOMPARE(aes.decrypt(key, encrypted), text + QByteArray(12, ' '));

    // Electronic codebook: equal blocks give equal output.
    const QByteArray twice = aes.encrypt(key, QByteArray(32, 'x'));
    QCOMPARE(twice.left(16), twice.mid(16));
    QVERIFY(aes.encrypt(key, QByteArray()).isEmpty());

    // A short ciphertext is filled with zero bytes before decryption.
    const QByteArray block = aes.encrypt(key, "0123456789abcdef");
    QCOMPARE(aes.decrypt(key, block.left(10)), aes.decrypt(key, block.left(10) + QByteArray(6, 0)));
}

void TestCrypto::aesKeyLength_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("padded");
    QTest::newRow("short key is zero-extended")
        << 128 << QByteArray("0123456789") << QByteArray("0123456789") + QByteArray(6, 0);
    QTest::newRow("long key is cut") << 256 << QByteArray(40, 'k') << QByteArray(32, 'k');
    QTest::newRow("exact key is kept") << 192 << QByteArray(24, 'e') << QByteArray(24, 'e');
}

void TestCrypto::aesKeyLength()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, padded);
    QCOMPARE(AES::padToKeylength(key, bits), padded);
    // Two objects, so that a schedule kept from one key form can't serve the other.
    AES a(bits);
    AES b(bits);
    QCOMPARE(a.encrypt(key, "some text"), b.encrypt(padded, "some text"));
}

void TestCrypto::aesKeyChangeRebuildsSchedule()
{
    const QByteArray first = randomBytes(32);
    const QByteArray second = randomBytes(32);
    AES reference(256);
    const QByteArray underFirst = reference.encrypt(first, "secret");
    const QByteArray underSecond = reference.encrypt(second, "secret");
    // If the second key had been ignored in favour of the kept schedule, both ciphertexts would be
    // equal and the checks below would prove nothing.
    QVERIFY(underFirst != underSecond);

    AES aes(256);
    // The key changes with each of these four calls, in both directions, so a schedule left from
    // the call before would give a wrong result. The expected text is the 6 letters and 10 spaces
    // of padding.
    QCOMPARE(aes.decrypt(first, underFirst), QByteArray("secret          "));
    QCOMPARE(aes.decrypt(second, underSecond), QByteArray("secret          "));
    QCOMPARE(aes.encrypt(first, "secret"), underFirst);
    QCOMPARE(aes.encrypt(second, "secret"), underSecond);
    aes.reset();
    QCOMPARE(aes.encrypt(first, "secret"), underFirst);
}

void TestCrypto::aesUnsupportedKeySize()
{
    // An unsupported size is reported by each call, with a warning and an empty result. Empty
    // input also encrypts to an empty result, so emptiness alone does not mean failure.
    AES aes(100);
    QTest::ignoreMessage(QtWarningMsg, "AES::encrypt: unsupported key size: 100");
    QVERIFY(aes.encrypt("key", "data").isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "AES::decrypt: unsupported key size: 100");
    QVERIFY(aes.decrypt("key", QByteArray(16, 'x')).isEmpty());
}

ORVANE_TEST_MAIN(TestCrypto)
#include "tst_crypto.moc"
