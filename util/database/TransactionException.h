#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Thrown when a database batch cannot begin: the one exception of the
// program. It must never cross Qt's event loop: whoever calls
// DBase::beginBatch catches it right there and treats the batch as not begun.
class TransactionException : public std::exception
{
public:
    explicit TransactionException(const QString& message);
    ~TransactionException() override;

    // "TransactionException: " and the database's error text, in the local
    // 8-bit encoding; valid while the exception lives.
    const char* what() const noexcept override;

    QString message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_what;
};
