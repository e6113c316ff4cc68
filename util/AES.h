#pragma once

#include <QByteArray>

class AESPrivate;

// AES in electronic-codebook mode over whole 16-byte blocks. The key is cut
// or zero-extended to the key size; encrypt() fills a short last block with
// spaces, decrypt() with zero bytes, and neither removes the filling.
class AES
{
public:
    explicit AES(int keyBits);
    ~AES();
    AES(const AES&) = delete;
    AES& operator=(const AES&) = delete;

    // Both give an empty array when the key size is not 128, 192 or 256.
    QByteArray encrypt(const QByteArray& key, const QByteArray& data);
    QByteArray decrypt(const QByteArray& key, const QByteArray& data);
    // Discards both key schedules.
    void reset();

    static QByteArray padToKeylength(const QByteArray& key, int keyBits);

private:
    AESPrivate* d;
};
