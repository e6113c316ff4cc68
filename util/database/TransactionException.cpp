/*
 * The constructor builds the prefixed text once, so what() only returns a pointer into bytes the
 * exception owns.
 */
#include "TransactionException.h"

TransactionException::TransactionException(const QString& message)
    : m_message(message)
    , m_what(QStringLiteral("TransactionException: %1").arg(message).toLocal8Bit())
{
}

TransactionException::~TransactionException() = default;

const char* TransactionException::what() const noexcept
{
    return m_what.constData();
}
