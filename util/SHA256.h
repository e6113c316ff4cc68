#pragma once

#include <QByteArray>

class SHA256Private;

// SHA-256 over byte arrays, fed in as many pieces as convenient.
class SHA256
{
public:
    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void addData(const QByteArray& data);
    // The 32-byte digest of everything added since construction or reset().
    QByteArray result() const;
    void reset();

    static QByteArray hash(const QByteArray& data);

private:
    SHA256Private* d;
};
