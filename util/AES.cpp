/*
 * Encrypts and decrypts whole blocks through OpenSSL, keeping one prepared cipher context per
 * direction so that repeated calls with the same key skip the setup. encrypt() and decrypt() both
 * go to AESPrivate::process, which fits the key, rebuilds that direction's schedule if the key
 * changed, fills the last block and runs the cipher. Setup failures log a warning and give an
 * empty array.
 */
#include "AES.h"

#include <QDebug>

#include <openssl/evp.h>

namespace {

const int BLOCK = 16;

const EVP_CIPHER* cipherForKeyBits(int keyBits)
{
    switch (keyBits) {
    case 128:
        return EVP_aes_128_ecb();
    case 192:
        return EVP_aes_192_ecb();
    case 256:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

}

// One direction's key schedule, held by an OpenSSL cipher context.
struct AESSchedule
{
    // Owned by this struct, hence the deleted copies: two owners would free it twice.
    EVP_CIPHER_CTX* context = nullptr;
    int rounds = -1;
    QByteArray key;

    AESSchedule() = default;
    AESSchedule(const AESSchedule&) = delete;
    AESSchedule& operator=(const AESSchedule&) = delete;
    ~AESSchedule() { clear(); }

    // A rounds value of -1 marks the schedule as unbuilt, which makes process() build it on the
    // next call. Freeing a null context does nothing.
    void clear()
    {
        EVP_CIPHER_CTX_free(context);
        context = nullptr;
        rounds = -1;
        key.clear();
    }

    bool build(const EVP_CIPHER* cipher, const QByteArray& newKey, bool encrypt)
    {
        clear();
        context = EVP_CIPHER_CTX_new();
        if (!context)
            return false;
        const auto* keyBytes = reinterpret_cast<const unsigned char*>(newKey.constData());
        // Padding is off because process() fills the blocks itself; left on, OpenSSL would hold
        // back the last block when decrypting.
        if (EVP_CipherInit_ex(context, cipher, nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1
            || EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
            clear();
            return false;
        }
        // Key sizes of 16, 24 and 32 bytes give 10, 12 and 14; process() only tests for a negative
        // value.
        rounds = 6 + newKey.size() / 4;
        key = newKey;
        return true;
    }

    QByteArray run(const QByteArray& blocks)
    {
        // The extra block is the room OpenSSL may ask for on an update.
        QByteArray out(blocks.size() + BLOCK, Qt::Uninitialized);
        int written = 0;
        // ECB carries nothing over between blocks, so the context can be reused without a final
        // call.
        if (EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                reinterpret_cast<const unsigned char*>(blocks.constData()), blocks.size())
                != 1
            || written != blocks.size())
            return QByteArray();
        out.truncate(written);
        return out;
    }
};

class AESPrivate
{
public:
    explicit AESPrivate(int bits)
        : keyBits(bits)
    {
    }

    QByteArray process(AESSchedule& schedule, const QByteArray& key, QByteArray data, char fill,
        bool encrypt, const char* where);

    int keyBits;
    AESSchedule encryption;
    AESSchedule decryption;
};

QByteArray AESPrivate::process(AESSchedule& schedule, const QByteArray& key, QByteArray data,
    char fill, bool encrypt, const char* where)
{
    const EVP_CIPHER* cipher = cipherForKeyBits(keyBits);
    if (!cipher) {
        qWarning() << where << "unsupported key size:" << keyBits;
        return QByteArray();
    }
    const QByteArray padded = AES::padToKeylength(key, keyBits);
    // A schedule is kept for the key it was built from only: a call with a
    // different key must not silently work with the previous one.
    if (schedule.rounds < 0 || schedule.key != padded) {
        if (!schedule.build(cipher, padded, encrypt)) {
            qWarning() << where << "could not set up the key";
            return QByteArray();
        }
    }
    if (data.isEmpty())
        return QByteArray();
    // 20 bytes leave a tail of 4, so 12 fill bytes make it 32; whole blocks get none.
    const int tail = data.size() % BLOCK;
    if (tail != 0)
        data.append(QByteArray(BLOCK - tail, fill));
    return schedule.run(data);
}

AES::AES(int keyBits)
    : d(new AESPrivate(keyBits))
{
}

AES::~AES()
{
    delete d;
}

QByteArray AES::encrypt(const QByteArray& key, const QByteArray& data)
{
    return d->process(d->encryption, key, data, ' ', true, "AES::encrypt:");
}

QByteArray AES::decrypt(const QByteArray& key, const QByteArray& data)
{
    return d->process(d->decryption, key, data, '\0', false, "AES::decrypt:");
}

void AES::reset()
{
    d->encryption.clear();
    d->decryption.clear();
}

// At 128 bits a 5-byte key gains 11 zero bytes and a 20-byte key loses its last 4.
QByteArray AES::padToKeylength(const QByteArray& key, int keyBits)
{
    const int length = keyBits / 8;
    if (key.size() == length)
        return key;
    if (key.size() > length)
        return key.left(length);
    return key + QByteArray(length - key.size(), '\0');
}
