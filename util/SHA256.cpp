/*
 * Feeds byte arrays into a QCryptographicHash hidden behind a private class, which keeps that
 * header out of SHA256.h. The static hash() works without an instance.
 */
#include "SHA256.h"

#include <QCryptographicHash>

class SHA256Private
{
public:
    QCryptographicHash hash { QCryptographicHash::Sha256 };
};

SHA256::SHA256()
    : d(new SHA256Private)
{
}

SHA256::~SHA256()
{
    delete d;
}

void SHA256::addData(const QByteArray& data)
{
    if (!data.isEmpty())
        d->hash.addData(data);
}

QByteArray SHA256::result() const
{
    return d->hash.result();
}

void SHA256::reset()
{
    d->hash.reset();
}

QByteArray SHA256::hash(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}
